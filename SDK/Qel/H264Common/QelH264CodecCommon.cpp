#include "H264Common/QelH264CodecCommon.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelProcessor.h"
#include "Os/QelUtilsModule.h"
#include "Video/QelVideoCommon.h"

#include <iterator>

namespace {

QelInt h264CodecCommonUseCount = 0;
QelInt h264CodecCommonLog = -1;

const QelModuleTableEntry kH264CodecCommonModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize}, {QelLogInitialize, QelLogUninitialize},
    {QelOsInitialize, QelOsUninitialize},       {QelVideoCommonInitialize, QelVideoCommonUninitialize},
    {QelH264CodecCommonModuleInit, nullptr},
};

}  // namespace

QelBool QelH264CodecCommonInitialize(void) {
  return QelModuleInitialize(kH264CodecCommonModules, std::size(kH264CodecCommonModules), &h264CodecCommonUseCount);
}

void QelH264CodecCommonUninitialize(void) {
  QelModuleUninitialize(kH264CodecCommonModules, std::size(kH264CodecCommonModules), &h264CodecCommonUseCount);
}

QelBool QelH264CodecCommonModuleInit(void) {
  // Registered at every start, not once per process: the log forgets its
  // categories when its last user stops, and a kept index would then name
  // another category or none. Registering a known name returns its index.
  h264CodecCommonLog = QelLogRegisterCategory("QelH264CodecCommon", "H264CodecCommon related log");
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo());
  return true;
}

QelInt QelH264CodecCommonLogCategory(void) { return h264CodecCommonLog; }
