#include "Ice/QelStunModule.h"

#include "Crypto/QelCryptoModule.h"
#include "Ice/Private/QelStunLog.h"
#include "Net/QelNetModule.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

namespace {

QelInt useCount = 0;
QelInt stunCategory = -1;

QelBool RegisterCategory() {
  stunCategory = QelLogRegisterCategory("QelStun", "Session Traversal Utilities for NAT (STUN)");
  return stunCategory >= 0;
}

void ForgetCategory() { stunCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelCryptoInitialize, QelCryptoUninitialize},
    {RegisterCategory, ForgetCategory},
};

}  // namespace

namespace qel::stun {

QelInt StunCategory() { return stunCategory; }

}  // namespace qel::stun

QelBool QelStunInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelStunUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
