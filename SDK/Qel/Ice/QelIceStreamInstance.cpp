#include "Ice/QelIceStreamInstance.h"

#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelListDefine.h"
#include "Os/QelSharedPtrTraits.h"

QEL_SHAREDPTR_ELEMENT(QelIceStreamInstance)
QEL_LIST_DEFINE(QelSharedPtr_QelIceStreamInstance)

namespace {

void DeleteInstance(QelIceStreamInstance* instance, QelAllocator* allocator) {
  QelCallbackGuardDisable(&instance->guard);
  QelTimerDestruct(&instance->nominationTimer);
  QelTimerDestruct(&instance->closeUnselectedTimer);
  QelTimerDestruct(&instance->retireTimer);
  QelVector_QelIceComponentDestruct(&instance->components);
  QelStringDestruct(&instance->localUfrag);
  QelStringDestruct(&instance->localPassword);
  QelStringDestruct(&instance->remoteUfrag);
  QelStringDestruct(&instance->remotePassword);
  QelWeakPtr_QelIceStreamInstanceDestruct(&instance->self);
  QelCallbackGuardDestruct(&instance->guard);
  QelAllocatorDeallocate(allocator, instance, sizeof *instance);
}

void CopyStunServer(QelIceStreamInstance* instance, const QelIceMultimediaSession* session) {
  instance->hasStunServerIpv4 = session->stunServerIpv4 != nullptr;
  instance->hasStunServerIpv6 = session->stunServerIpv6 != nullptr;
  if (instance->hasStunServerIpv4) instance->stunServerIpv4 = *session->stunServerIpv4;
  if (instance->hasStunServerIpv6) instance->stunServerIpv6 = *session->stunServerIpv6;
}

}  // namespace

QelIceComponent* QelIceStreamInstanceGetComponent(QelIceStreamInstance* instance, QelUint componentId) {
  if (componentId == 0 || componentId > QelIceStreamInstanceGetComponentCount(instance)) return nullptr;
  return instance->components.begin + (componentId - 1);
}

QelUint QelIceStreamInstanceGetComponentCount(const QelIceStreamInstance* instance) {
  return static_cast<QelUint>(instance->components.end - instance->components.begin);
}

namespace qel::ice {

QelBool NewInstance(QelIceMediaStream* stream, QelUint componentCount, QelSharedPtr_QelIceStreamInstance* shared) {
  QelIceMultimediaSession* session = SessionOf(stream);
  QelAllocator* allocator = stream->allocator;
  auto* instance = static_cast<QelIceStreamInstance*>(QelAllocatorAllocate(allocator, sizeof(QelIceStreamInstance)));
  if (instance == nullptr) return false;
  if (QelCallbackGuardConstruct(&instance->guard, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, instance, sizeof *instance);
    return false;
  }
  QelVector_QelIceComponentConstructDefault(&instance->components, allocator);
  QelStringConstructDefault(&instance->localUfrag, allocator);
  QelStringConstructDefault(&instance->localPassword, allocator);
  QelStringConstructDefault(&instance->remoteUfrag, allocator);
  QelStringConstructDefault(&instance->remotePassword, allocator);
  instance->self = QelWeakPtr_QelIceStreamInstance{};
  QelTimerConstruct(&instance->nominationTimer, nullptr, instance, session->timerManager);
  QelTimerConstruct(&instance->closeUnselectedTimer, nullptr, instance, session->timerManager);
  QelTimerConstruct(&instance->retireTimer, nullptr, instance, session->timerManager);
  instance->activeComponentCount = componentCount;
  instance->tieBreaker = session->tieBreaker;
  instance->gatheringState = QEL_ICEPROGRESS_Startup;
  instance->checkingState = QEL_ICEPROGRESS_Startup;
  instance->gatheringCallback = nullptr;
  instance->gatheringUserData = nullptr;
  instance->checkingCallback = nullptr;
  instance->checkingUserData = nullptr;
  instance->retiredNode = nullptr;
  instance->instanceNumber = stream->nextInstanceNumber;
  instance->stream = stream;
  CopyStunServer(instance, session);
  instance->controlling = 1;
  instance->remoteStateSet = 0;
  instance->remoteFullIce = 1;
  instance->remoteLite = 0;
  instance->allocator = allocator;
  QelBool built = QelVector_QelIceComponentReserve(&instance->components, componentCount) &&
                  QelStringAssign(&instance->localUfrag, &session->localUfrag) != nullptr &&
                  QelStringAssign(&instance->localPassword, &session->localPassword) != nullptr;
  const QelIceComponent* model = nullptr;
  if (stream->current.object != nullptr) model = stream->current.object->components.begin;
  QelUint modelCount =
      stream->current.object != nullptr ? QelIceStreamInstanceGetComponentCount(stream->current.object) : 0;
  for (QelUint i = 0; built && i < componentCount; ++i) {
    QelIceComponent component;
    QelIceComponentConstruct(&component, allocator);
    if (i < modelCount) QelIceComponentAssign(&component, model + i);
    built = QelVector_QelIceComponentPushBack(&instance->components, &component);
    QelIceComponentDestruct(&component);
  }
  if (!built || QelSharedPtr_QelIceStreamInstanceConstruct(shared, instance, DeleteInstance, allocator) == nullptr) {
    DeleteInstance(instance, allocator);
    return false;
  }
  QelWeakPtr_QelIceStreamInstanceConstructFromSharedPtr(&instance->self, shared);
  ++stream->nextInstanceNumber;
  return true;
}

}  // namespace qel::ice
