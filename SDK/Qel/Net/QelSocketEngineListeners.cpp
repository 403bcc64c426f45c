// Adding and removing listeners, and keeping the system's watch in line with
// the conditions they arm.
#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelSocketEnginePrivate.h"
#include "Net/QelSocketEngine.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

QEL_PLAIN_ELEMENT(QelSocketListenerPtr)
QEL_LIST_DEFINE(QelSocketListenerPtr)

namespace {

bool Armed(const QelSocketListener* listener, QelInt condition) {
  return qel::net::IsArmed(listener->entries[condition]);
}

bool WantsRead(const QelSocketListener* listener) {
  return Armed(listener, QEL_SOCKETCONDITION_Readable) || Armed(listener, QEL_SOCKETCONDITION_Accepting);
}

bool WantsWrite(const QelSocketListener* listener) {
  return Armed(listener, QEL_SOCKETCONDITION_Writable) || Armed(listener, QEL_SOCKETCONDITION_Connected);
}

// A set already holding 4096 sockets leaves a further one out, silently.
void Join(QelUint* count, QelUint8* member, bool wanted) {
  if (wanted && !*member && *count < QEL_SOCKETENGINE_MAX_SOCKETS) {
    *member = true;
    ++*count;
  } else if (!wanted && *member) {
    *member = false;
    --*count;
  }
}

QelUint64 SlotData(const QelSocketEngineWatch* watch, QelUint slot) {
  return static_cast<QelUint64>(watch->slots[slot].generation) << 32 | slot;
}

}  // namespace

namespace qel::net {

bool IsReadCondition(QelInt condition) {
  return condition == QEL_SOCKETCONDITION_Readable || condition == QEL_SOCKETCONDITION_Accepting;
}

bool UpdateWatch(QelSocketEngine* engine, QelSocketListener* listener) {
  QelSocketEngineWatch* watch = engine->watch;
  Join(&watch->readSetCount, &listener->inReadSet, WantsRead(listener));
  Join(&watch->writeSetCount, &listener->inWriteSet, WantsWrite(listener));
  const QelUint wanted = (listener->inReadSet ? EPOLLIN : 0u) | (listener->inWriteSet ? EPOLLOUT : 0u);
  if (wanted == listener->watchedEvents) return true;
  epoll_event event{};
  event.events = wanted;
  event.data.u64 = SlotData(watch, listener->slot);
  // Unwatched sockets leave the system's watch: errors and hang-ups of a
  // socket nobody watches must not end waits.
  const int operation = listener->watchedEvents == 0 ? EPOLL_CTL_ADD : wanted == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
  if (epoll_ctl(watch->epollHandle, operation, listener->socket->handle, &event) != 0 && operation != EPOLL_CTL_DEL) {
    const QelSocketStatus status = QelSocketGetLastStatus();
    QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory, "Error watching socket %d in socket engine %p: %s",
                listener->socket->handle, static_cast<void*>(engine), QelSocketStatusToString(status));
    return false;
  }
  listener->watchedEvents = wanted;
  return true;
}

void DropWatch(QelSocketEngine* engine, QelSocketListener* listener) {
  QelSocketEngineWatch* watch = engine->watch;
  Join(&watch->readSetCount, &listener->inReadSet, false);
  Join(&watch->writeSetCount, &listener->inWriteSet, false);
  // The owner may have closed the socket already; the system then forgot it.
  if (listener->watchedEvents != 0) epoll_ctl(watch->epollHandle, EPOLL_CTL_DEL, listener->socket->handle, nullptr);
  listener->watchedEvents = 0;
}

void WriteWakeup(QelSocketEngine* engine) {
  const eventfd_t one = 1;
  if (write(engine->wakeupHandle, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory, "Error writing to %s: %d", "QelSocketEngine wakeup socket",
                errno);
  }
}

void WakeInternally(QelSocketEngine* engine) {
  if (engine->state != QEL_SOCKETENGINE_STATE_Waiting || engine->internalWakeupPending) return;
  engine->internalWakeupPending = true;
  WriteWakeup(engine);
}

QelInt CountPacketInfoCallbacks(const QelSocketListener* listener) {
  QelInt count = 0;
  for (const QelSocketListenerEntry& entry : listener->entries) count += entry.withPacketInfo ? 1 : 0;
  return count;
}

QelBool HasNegativeCallback(const QelSocketListener* listener) {
  for (const QelSocketListenerEntry& entry : listener->entries) {
    if (entry.negativeCallback != nullptr) return true;
  }
  return false;
}

bool WaitWhileRunning(QelSocketEngine* engine, QelSocketListener* listener, QelInt condition, bool negative) {
  while (engine->state == QEL_SOCKETENGINE_STATE_Executing && !QelThreadIdIsCurrent(engine->executingThread) &&
         engine->currentNode == listener->node && engine->currentCondition == condition &&
         (engine->currentNegative != 0) == negative) {
    QelConditionWait(&engine->condition);
    if (listener->engine != engine) return false;
  }
  return true;
}

}  // namespace qel::net

QelBool QelSocketEngineAddListener(QelSocketEngine* engine, QelSocketListener* listener) {
  qel::MutexLock lock(&engine->lock);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Adding listener %p for socket %p/%d to socket engine %p",
              static_cast<void*>(listener), static_cast<void*>(listener->socket), listener->socket->handle,
              static_cast<void*>(engine));
  QelSocketEngineWatch* watch = engine->watch;
  if (listener->engine != nullptr || engine->listenerCount >= QEL_SOCKETENGINE_MAX_SOCKETS ||
      watch->freeSlotCount == 0) {
    return false;
  }
  QelSocketListenerPtr element = listener;
  QelListNode_QelSocketListenerPtr* node = QelList_QelSocketListenerPtrInsert(
      &engine->pendingListeners, QelList_QelSocketListenerPtrEnd(&engine->pendingListeners), &element);
  if (node == nullptr) return false;
  const QelUint slot = watch->freeSlots[--watch->freeSlotCount];
  watch->slots[slot].listener = listener;
  listener->slot = slot;
  qel::net::StoreEngine(listener, engine);
  listener->node = node;
  listener->negativeNode = nullptr;
  listener->active = false;
  listener->watchedEvents = 0;
  listener->inReadSet = listener->inWriteSet = false;
  listener->readyCycle = 0;
  ++engine->listenerCount;
  qel::net::WakeInternally(engine);
  return true;
}

QelBool QelSocketEngineRemoveListener(QelSocketEngine* engine, QelSocketListener* listener) {
  qel::MutexLock lock(&engine->lock);
  if (listener->engine != engine) return false;
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "Removing listener %p for socket %p/%d from socket engine %p: se state #%d, se current listener %p, se "
              "next listener %p, sl handle %p",
              static_cast<void*>(listener), static_cast<void*>(listener->socket), listener->socket->handle,
              static_cast<void*>(engine), engine->state,
              engine->currentNode != nullptr ? static_cast<void*>(engine->currentNode->element) : nullptr,
              engine->nextNode != nullptr ? static_cast<void*>(engine->nextNode->element) : nullptr,
              static_cast<void*>(listener->node));
  if (engine->state == QEL_SOCKETENGINE_STATE_Executing && engine->currentNode == listener->node) {
    engine->currentRemoved = true;
    if (!QelThreadIdIsCurrent(engine->executingThread)) {
      while (engine->state == QEL_SOCKETENGINE_STATE_Executing && engine->currentNode == listener->node) {
        QelConditionWait(&engine->condition);
        if (listener->engine != engine) return false;
      }
    }
  }
  if (engine->nextNode == listener->node) engine->nextNode = QelList_QelSocketListenerPtrNext(listener->node);
  // Dispatch goes on from the remembered next node; the current one is freed.
  if (engine->currentNode == listener->node) engine->currentNode = nullptr;
  if (listener->active) {
    engine->packetInfoCount -= static_cast<QelUint>(qel::net::CountPacketInfoCallbacks(listener));
    qel::net::DropWatch(engine, listener);
    QelList_QelSocketListenerPtrErase(&engine->activeListeners, listener->node);
  } else {
    QelList_QelSocketListenerPtrErase(&engine->pendingListeners, listener->node);
  }
  if (listener->negativeNode != nullptr) {
    QelList_QelSocketListenerPtrErase(&engine->negativeListeners, listener->negativeNode);
  }
  QelSocketEngineWatch* watch = engine->watch;
  watch->slots[listener->slot].listener = nullptr;
  ++watch->slots[listener->slot].generation;
  watch->freeSlots[watch->freeSlotCount++] = listener->slot;
  --engine->listenerCount;
  qel::net::StoreEngine(listener, nullptr);
  listener->node = nullptr;
  listener->negativeNode = nullptr;
  listener->active = false;
  qel::net::WakeInternally(engine);
  return true;
}
