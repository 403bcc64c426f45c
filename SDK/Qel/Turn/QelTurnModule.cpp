#include "Turn/QelTurnModule.h"

#include "Crypto/QelCryptoModule.h"
#include "Ice/QelStunModule.h"
#include "Net/QelNetModule.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelString.h"
#include "Os/QelUtilsModule.h"
#include "Os/QelVersion.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

constexpr char kSoftwarePrefix[] = "Zoket SDK TURN Client ";

QelInt useCount = 0;
QelInt turnCategory = -1;
QelDataBuffer software{};

QelBool RegisterCategory() {
  turnCategory = QelLogRegisterCategory("QelTurn", "Traversal Using Relays around NAT (TURN)");
  return turnCategory >= 0;
}

void ForgetCategory() { turnCategory = -1; }

QelBool BuildSoftware() {
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelString text;
  QelStringConstructCStr(&text, kSoftwarePrefix, allocator);
  QelString version;
  QelStringConstructDefault(&version, allocator);
  const QelVersion current = QelVersionGetCurrent();
  QelBool built = QelVersionToString(&current, &version) != nullptr && QelStringAppend(&text, &version) != nullptr &&
                  QelDataBufferConstruct(&software, QelStringLength(&text), allocator) != nullptr;
  if (built && !QelDataBufferWriteBytes(&software, QelStringCStr(&text), QelStringLength(&text))) {
    QelDataBufferDestruct(&software);
    built = false;
  }
  QelStringDestruct(&version);
  QelStringDestruct(&text);
  return built;
}

void ReleaseSoftware() { QelDataBufferDestruct(&software); }

const QelModuleTableEntry kModuleTable[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelCryptoInitialize, QelCryptoUninitialize},
    {QelStunInitialize, QelStunUninitialize},
    {RegisterCategory, ForgetCategory},
    {BuildSoftware, ReleaseSoftware},
};

}  // namespace

namespace qel::turn {

QelInt TurnCategory() { return turnCategory; }
const QelDataBuffer* SoftwareValue() { return &software; }

}  // namespace qel::turn

QelBool QelTurnInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelTurnUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}
