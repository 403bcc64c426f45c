#include "Ice/QelStunModule.h"

#include "Crypto/QelCryptoModule.h"
#include "Ice/Private/QelStunLog.h"
#include "Net/QelNetModule.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

namespace {

QelInt stunModuleUseCount = 0;
QelInt stunCategory = -1;

QelBool StunModuleRegisterCategory() {
  stunCategory = QelLogRegisterCategory("QelStun", "Session Traversal Utilities for NAT (STUN)");
  return stunCategory >= 0;
}

void StunModuleForgetCategory() { stunCategory = -1; }

const QelModuleTableEntry kStunModuleModuleTable[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelCryptoInitialize, QelCryptoUninitialize},
    {StunModuleRegisterCategory, StunModuleForgetCategory},
};

}  // namespace

namespace qel::stun {

QelInt StunCategory() { return stunCategory; }

}  // namespace qel::stun

QelBool QelStunInitialize(void) {
  return QelModuleInitialize(kStunModuleModuleTable, sizeof kStunModuleModuleTable / sizeof kStunModuleModuleTable[0],
                             &stunModuleUseCount);
}

void QelStunUninitialize(void) {
  QelModuleUninitialize(kStunModuleModuleTable, sizeof kStunModuleModuleTable / sizeof kStunModuleModuleTable[0],
                        &stunModuleUseCount);
}
