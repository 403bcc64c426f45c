#include "Video/QelVideoCommon.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelProcessor.h"
#include "Os/QelUtilsModule.h"
#include "Os/QelVersion.h"
#include "Video/Private/QelVideoLog.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Xml/QelXmlModule.h"

#include <cstdio>

namespace {

QelInt useCount = 0;

const QelModuleTableEntry kModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize}, {QelLogInitialize, QelLogUninitialize},
    {QelOsInitialize, QelOsUninitialize},       {QelXmlInitialize, QelXmlUninitialize},
    {QelVideoCommonModuleInit, nullptr},
};

}  // namespace

QelBool QelVideoCommonInitialize(void) {
  return QelModuleInitialize(kModules, sizeof kModules / sizeof kModules[0], &useCount);
}

void QelVideoCommonUninitialize(void) {
  QelModuleUninitialize(kModules, sizeof kModules / sizeof kModules[0], &useCount);
}

QelBool QelVideoCommonModuleInit(void) {
  qel::video::RegisterLogCategories();
  QelVideoCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo());
  return true;
}

QelString* QelVideoCommonAppendVersion(QelString* string) {
  const QelVersion version = QelVersionGetCurrent();
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(version >> 24),
                static_cast<int>(version >> 16 & 0xFF), static_cast<int>(version >> 8 & 0xFF),
                static_cast<int>(version & 0xFF));
  return QelStringAppendCStr(string, text);
}
