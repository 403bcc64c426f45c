#include "Media/QelMediaPayloadModules.h"

#include "Media/Private/QelMediaLogCategories.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

const QelModuleTableEntry kVideoPayloadModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {qel::media::RegisterVideoPayloadCategories, qel::media::ForgetVideoPayloadCategories},
};

const QelModuleTableEntry kH264PayloadModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelVideoPayloadInitialize, QelVideoPayloadUninitialize},
    {qel::media::RegisterH264PayloadCategories, qel::media::ForgetH264PayloadCategories},
};

QelInt videoPayloadUseCount = 0;
QelInt h264PayloadUseCount = 0;

}  // namespace

QelBool QelVideoPayloadInitialize(void) {
  return QelModuleInitialize(kVideoPayloadModules, std::size(kVideoPayloadModules), &videoPayloadUseCount);
}

void QelVideoPayloadUninitialize(void) {
  QelModuleUninitialize(kVideoPayloadModules, std::size(kVideoPayloadModules), &videoPayloadUseCount);
}

QelBool QelH264PayloadInitialize(void) {
  return QelModuleInitialize(kH264PayloadModules, std::size(kH264PayloadModules), &h264PayloadUseCount);
}

void QelH264PayloadUninitialize(void) {
  QelModuleUninitialize(kH264PayloadModules, std::size(kH264PayloadModules), &h264PayloadUseCount);
}
