#include "Ice/QelIceModule.h"

#include "Ice/Private/QelIceLog.h"
#include "Ice/QelStunModule.h"
#include "Net/QelNetModule.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

namespace {

QelInt useCount = 0;
QelInt iceCategory = -1;

QelBool RegisterCategory() {
  iceCategory = QelLogRegisterCategory("QelIce", "Interactive Connectivity Establishment (ICE)");
  return iceCategory >= 0;
}

void ForgetCategory() { iceCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelStunInitialize, QelStunUninitialize},
    {RegisterCategory, ForgetCategory},
};

}  // namespace

namespace qel::ice {

QelInt IceCategory() { return iceCategory; }

}  // namespace qel::ice

QelBool QelIceInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelIceUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
