#include "Net/QelCsTlsModule.h"

#include "Net/QelCsUtils.h"
#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

namespace {

QelInt gUseCount = 0;
QelInt gLogCategory = -1;

constexpr QelModuleTableEntry kModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelCsUtilsInitialize, QelCsUtilsUninitialize},
};

}  // namespace

QelBool QelCsTlsInitialize(void) {
  if (!QelModuleInitialize(kModules, sizeof kModules / sizeof kModules[0], &gUseCount)) return false;
  gLogCategory = QelLogRegisterCategory("QelCsTls", "TLS Transport");
  return true;
}

void QelCsTlsUninitialize(void) { QelModuleUninitialize(kModules, sizeof kModules / sizeof kModules[0], &gUseCount); }

QelInt QelCsTlsGetLogCategory(void) { return gLogCategory; }
