// Routing received requests, responses and acknowledgements to their
// transactions, and delivering new requests to the stack's owner.
#include "Os/QelLog.h"
#include "Signaling/Private/QelRemoteEntityLists.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"

namespace {

using qel::signaling::SignalingCategory;

const char* Uri(const QelRemoteEntity* entity) { return QelStringCStr(&entity->remoteUri); }

// The calling thread's state, created on its first request.
QelRemoteEntityThreadState* GetThreadState(QelRemoteEntity* entity) {
  const QelThreadId self = QelThreadGetCurrentId_();
  QelRemoteEntityThreadState* found = nullptr;
  QelMutexLock(&entity->lock);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&entity->threadStates) && found == nullptr; ++i) {
    auto* state = static_cast<QelRemoteEntityThreadState*>(*QelVector_QelVoidPtrAt(&entity->threadStates, i));
    if (QelThreadIdEqual(&state->thread, &self)) found = state;
  }
  if (found == nullptr) {
    QelAllocator* allocator = entity->stack->allocator;
    found = static_cast<QelRemoteEntityThreadState*>(QelAllocatorAllocate(allocator, sizeof *found));
    if (found != nullptr) {
      found->thread = self;
      found->depth = 0;
      QelVector_QelVoidPtrConstructDefault(&found->deferred, allocator);
      QelVoidPtr entry = found;
      if (!QelVector_QelVoidPtrPushBack(&entity->threadStates, &entry)) {
        QelVector_QelVoidPtrDestruct(&found->deferred);
        QelAllocatorDeallocate(allocator, found, sizeof *found);
        found = nullptr;
      }
    }
  }
  QelMutexUnlock(&entity->lock);
  return found;
}

void SendDeferred(QelRemoteEntity* entity, QelRemoteEntityThreadState* state) {
  // Sending may defer nothing further: the depth is 0 again.
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&state->deferred); ++i) {
    auto* transaction = static_cast<QelTransaction*>(*QelVector_QelVoidPtrAt(&state->deferred, i));
    QelRemoteEntitySendTransaction(entity, transaction);
    QelTransactionRemoveReference(transaction);
  }
  QelVector_QelVoidPtrClear(&state->deferred);
}

void DeliverRequest(QelRemoteEntity* entity, QelTransaction* transaction, QelTransactionMessage* request) {
  QelProtocolStack* stack = entity->stack;
  QelRemoteEntityThreadState* state = GetThreadState(entity);
  if (stack->requestCallback == nullptr || state == nullptr) {
    // Nobody to answer: the request is declined.
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
    return;
  }
  ++state->depth;
  stack->requestCallback(stack, entity, transaction, request, stack->userData);
  if (--state->depth == 0) SendDeferred(entity, state);
}

}  // namespace

void QelRemoteEntityProcessRequest(QelRemoteEntity* entity, QelTransactionMessage* request) {
  const QelUint number = request->ops->getTransactionNumber(request);
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Received request #%u from %s", number, Uri(entity));
  QelTransaction* transaction = QelTransactionManagerGetTransaction(&entity->transactions, number, false, true);
  if (transaction == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Ignoring duplicate request #%u from %s. Response already acked.",
            number, Uri(entity));
    return;
  }
  if (!QelTransactionOnRcvdRequest(transaction)) {
    QelTransactionRemoveReference(transaction);
    return;
  }
  DeliverRequest(entity, transaction, request);
}

void QelRemoteEntityProcessResponse(QelRemoteEntity* entity, QelTransactionMessage* response) {
  const QelUint number = response->ops->getTransactionNumber(response);
  QelTransaction* transaction = QelTransactionManagerGetTransaction(&entity->transactions, number, true, false);
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Received response #%u from %s", number, Uri(entity));
  if (transaction == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Received response to unknown request #%u from %s", number,
            Uri(entity));
    return;
  }
  if (QelTransactionOnRcvdResponse(transaction, response)) QelRemoteEntitySendAck(entity, number);
  QelTransactionRemoveReference(transaction);
}

void QelRemoteEntityProcessResponseAck(QelRemoteEntity* entity, QelUint number) {
  QelTransaction* transaction = QelTransactionManagerGetTransaction(&entity->transactions, number, false, false);
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Received response ack #%u from %s", number, Uri(entity));
  if (transaction == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Received response ack for unknown response #%u from %s", number,
            Uri(entity));
    return;
  }
  QelTransactionOnRcvdResponseAck(transaction);
  QelTransactionRemoveReference(transaction);
}
