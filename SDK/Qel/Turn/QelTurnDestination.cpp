#include "Turn/QelTurnDestination.h"

#include "Crypto/QelMd5.h"
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

constexpr QelSizeT kMd5Size = 16;

void DestroyDestination(QelTurnDestinationImpl* destination, QelAllocator* allocator) {
  qel::turn::WeakListDestructCopy(&destination->allocations);
  QelMutexDestruct(&destination->mutex);
  QelDataBufferDestruct(&destination->key);
  QelStringDestruct(&destination->realm);
  QelStringDestruct(&destination->password);
  QelStringDestruct(&destination->userName);
  QelTransportAddressDestruct(&destination->serverAddress);
  QelAllocatorDeallocate(allocator, destination, sizeof *destination);
}

QelBool SetKey(QelTurnDestinationImpl* destination, const void* bytes, QelSizeT length) {
  QelDataBuffer key;
  if (QelDataBufferConstruct(&key, length, destination->allocator) == nullptr) return false;
  if (!QelDataBufferWriteBytes(&key, bytes, length)) {
    QelDataBufferDestruct(&key);
    return false;
  }
  QelDataBufferDestruct(&destination->key);
  destination->key = key;
  return true;
}

QelBool LongTermKey(const QelTurnDestinationImpl* destination, QelUint8* digest) {
  QelMd5 md5;
  QelMd5Construct(&md5);
  const QelBool computed =
      QelMd5Update(&md5, QelStringCStr(&destination->userName), QelStringLength(&destination->userName)) &&
      QelMd5Update(&md5, ":", 1) &&
      QelMd5Update(&md5, QelStringCStr(&destination->realm), QelStringLength(&destination->realm)) &&
      QelMd5Update(&md5, ":", 1) &&
      QelMd5Update(&md5, QelStringCStr(&destination->password), QelStringLength(&destination->password)) &&
      QelMd5Final(&md5, digest);
  QelMd5Destruct(&md5);
  return computed;
}

void ForgetCredentials(QelTurnDestinationImpl* destination) {
  destination->credentialType = QEL_TURNCREDENTIALTYPE_None;
  QelStringClear(&destination->userName);
  QelStringClear(&destination->password);
  QelDataBufferDestruct(&destination->key);
  QelDataBufferConstruct(&destination->key, 0, destination->allocator);
  ++destination->credentialGeneration;
  destination->credentialsSet = false;
}

// Entered with the destination mutex held; releases it. Allocations waiting
// for credentials send ALLOCATE again.
QelBool UpdateAllocationCredentials(QelTurnDestinationImpl* destination) {
  if (destination->credentialType == QEL_TURNCREDENTIALTYPE_None) {
    QelMutexUnlock(&destination->mutex);
    return true;
  }
  QelVector_QelWeakPtr_QelTurnAllocationImpl copy;
  if (!qel::turn::WeakListCopy(&copy, &destination->allocations, destination->allocator)) {
    qel::turn::WeakListDestructCopy(&copy);
    QelMutexUnlock(&destination->mutex);
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Failure duplicating TURN destination %p's allocations list",
                 static_cast<void*>(destination));
    return false;
  }
  QelMutexUnlock(&destination->mutex);
  for (QelWeakPtr_QelTurnAllocationImpl* entry = copy.begin; entry != copy.end; ++entry) {
    QelTurnAllocation allocation;
    if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&allocation, entry) == nullptr) continue;
    // Inside the allocation's guard: an owner tearing it down waits for this.
    if (QelCallbackGuardEnter(&allocation.object->guard)) {
      qel::turn::RetryAllocationWithCredentials(&allocation);
      QelCallbackGuardLeave(&allocation.object->guard);
    }
    QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
  }
  qel::turn::WeakListDestructCopy(&copy);
  return true;
}

QelBool SameText(const QelString* current, const char* text) {
  const QelSizeT length = text != nullptr ? __builtin_strlen(text) : 0;
  return QelStringLength(current) == length &&
         (length == 0 || __builtin_memcmp(QelStringCStr(current), text, length) == 0);
}

}  // namespace

namespace qel::turn {

QelBool DestinationUpdateCredentialsKey(QelTurnDestinationImpl* destination) {
  if (!destination->credentialsSet || destination->credentialType == QEL_TURNCREDENTIALTYPE_None) return true;
  if (destination->credentialType == QEL_TURNCREDENTIALTYPE_ShortTerm)
    return SetKey(destination, QelStringCStr(&destination->password), QelStringLength(&destination->password));
  QelUint8 digest[kMd5Size];
  return LongTermKey(destination, digest) && SetKey(destination, digest, sizeof digest);
}

}  // namespace qel::turn

QelTurnDestination* QelTurnDestinationConstruct(QelTurnDestination* destination,
                                                const QelTransportAddress* serverAddress, QelAllocator* allocator) {
  if (serverAddress == nullptr) return nullptr;
  QelTurnDestinationImpl* impl =
      static_cast<QelTurnDestinationImpl*>(QelAllocatorAllocate(allocator, sizeof(QelTurnDestinationImpl)));
  if (impl == nullptr) return nullptr;
  if (QelTransportAddressConstructCopy(&impl->serverAddress, serverAddress) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  impl->credentialType = QEL_TURNCREDENTIALTYPE_None;
  QelStringConstructDefault(&impl->userName, allocator);
  QelStringConstructDefault(&impl->password, allocator);
  QelStringConstructDefault(&impl->realm, allocator);
  QelDataBufferConstruct(&impl->key, 0, allocator);
  impl->credentialsSet = false;
  impl->realmSet = false;
  impl->credentialGeneration = 0;
  QelVector_QelWeakPtr_QelTurnAllocationImplConstructDefault(&impl->allocations, allocator);
  QelMutexConstruct(&impl->mutex);
  impl->allocator = allocator;
  if (QelSharedPtr_QelTurnDestinationImplConstruct(destination, impl, DestroyDestination, allocator) == nullptr) {
    DestroyDestination(impl, allocator);
    return nullptr;
  }
  return destination;
}

QelBool QelTurnDestinationSetCredentials(QelTurnDestination* destination, const char* userName, const char* password) {
  QelTurnDestinationImpl* impl = destination->object;
  QelMutexLock(&impl->mutex);
  if (impl->credentialsSet && SameText(&impl->userName, userName) && SameText(&impl->password, password)) {
    QelMutexUnlock(&impl->mutex);
    return true;
  }
  const QelBool assigned = QelStringAssignCStr(&impl->userName, userName != nullptr ? userName : "") != nullptr &&
                           QelStringAssignCStr(&impl->password, password != nullptr ? password : "") != nullptr;
  ++impl->credentialGeneration;
  impl->credentialsSet = true;
  if (!assigned || !qel::turn::DestinationUpdateCredentialsKey(impl)) {
    ForgetCredentials(impl);
    QelMutexUnlock(&impl->mutex);
    return false;
  }
  return UpdateAllocationCredentials(impl);
}
