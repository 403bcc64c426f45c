// The engine's life and its cycle: take in, wait, dispatch.
#include "Net/QelSocketEngine.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelSocketEnginePrivate.h"
#include "Os/QelTimeInline.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace {

constexpr QelTime kPacketInfoWaitLimit = 30000000;  // ns
constexpr QelTime kSlowExecutionLimit = 50000000;   // ns
constexpr QelTime kSocketEngineMillisecond = 1000000;

const QelUint kTriggerEvents[QEL_SOCKETCONDITION_COUNT] = {
    EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP,  // readable
    EPOLLOUT | EPOLLERR | EPOLLHUP,              // writable
    EPOLLIN | EPOLLERR | EPOLLHUP,               // accepting
    EPOLLOUT | EPOLLERR | EPOLLHUP,              // connected: a failed connect reports an error
};

long long Milliseconds(QelTime duration) { return static_cast<long long>(duration / kSocketEngineMillisecond); }
long Remainder(QelTime duration) { return static_cast<long>(duration % kSocketEngineMillisecond); }

void FreeList(QelList_QelSocketListenerPtr* list) {
  for (QelListNode_QelSocketListenerPtr* node = QelList_QelSocketListenerPtrBegin(list);
       node != QelList_QelSocketListenerPtrEnd(list); node = QelList_QelSocketListenerPtrNext(node)) {
    QelSocketListener* listener = node->element;
    qel::net::StoreEngine(listener, nullptr);
    listener->node = listener->negativeNode = nullptr;
    listener->active = false;
    listener->watchedEvents = 0;
  }
  QelList_QelSocketListenerPtrDestruct(list);
}

QelSocketEngineWatch* ConstructWatch(QelAllocator* allocator, int wakeupHandle) {
  void* block = QelAllocatorAllocate(allocator, sizeof(QelSocketEngineWatch));
  if (block == nullptr) return nullptr;
  QelSocketEngineWatch* watch = new (block) QelSocketEngineWatch;
  watch->epollHandle = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = qel::net::kWakeupData;
  if (watch->epollHandle < 0 || epoll_ctl(watch->epollHandle, EPOLL_CTL_ADD, wakeupHandle, &event) != 0) {
    if (watch->epollHandle >= 0) close(watch->epollHandle);
    QelAllocatorDeallocate(allocator, block, sizeof(QelSocketEngineWatch));
    return nullptr;
  }
  watch->readSetCount = 1;
  watch->writeSetCount = 0;
  watch->freeSlotCount = QEL_SOCKETENGINE_MAX_SOCKETS;
  for (QelUint i = 0; i < QEL_SOCKETENGINE_MAX_SOCKETS; ++i) {
    watch->freeSlots[i] = QEL_SOCKETENGINE_MAX_SOCKETS - 1 - i;
    watch->slots[i].listener = nullptr;
    watch->slots[i].generation = 0;
  }
  return watch;
}

void DestructWatch(QelAllocator* allocator, QelSocketEngineWatch* watch) {
  close(watch->epollHandle);
  QelAllocatorDeallocate(allocator, watch, sizeof(QelSocketEngineWatch));
}

// Pending listeners join the watch in the order they were added.
void TakeInPending(QelSocketEngine* engine) {
  QelList_QelSocketListenerPtr* pending = &engine->pendingListeners;
  for (QelListNode_QelSocketListenerPtr* node = QelList_QelSocketListenerPtrBegin(pending);
       node != QelList_QelSocketListenerPtrEnd(pending); node = QelList_QelSocketListenerPtrNext(node)) {
    QelSocketListener* listener = node->element;
    for (QelSocketListenerEntry& entry : listener->entries) {
      if (qel::net::IsArmed(entry)) entry.cycle = engine->cycle;
    }
    qel::net::UpdateWatch(engine, listener);
    engine->packetInfoCount += static_cast<QelUint>(qel::net::CountPacketInfoCallbacks(listener));
    if (qel::net::HasNegativeCallback(listener) && listener->negativeNode == nullptr) {
      QelSocketListenerPtr element = listener;
      listener->negativeNode = QelList_QelSocketListenerPtrInsert(
          &engine->negativeListeners, QelList_QelSocketListenerPtrEnd(&engine->negativeListeners), &element);
      if (listener->negativeNode == nullptr) {
        QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory,
                    "Error inserting listener %p in negative listener list for socket engine %p",
                    static_cast<void*>(listener), static_cast<void*>(engine));
      }
    }
    listener->active = true;
  }
  QelList_QelSocketListenerPtrSplice(
      &engine->activeListeners, QelList_QelSocketListenerPtrEnd(&engine->activeListeners), pending,
      QelList_QelSocketListenerPtrBegin(pending), QelList_QelSocketListenerPtrEnd(pending));
}

struct WaitResult {
  int count;  // events, or -1
  int error;
};

WaitResult WaitForSockets(QelSocketEngine* engine, QelTime deadline, QelTime now) {
  timespec timeout{};
  timespec* timeoutPointer = &timeout;
  if (deadline == QEL_TIME_INFINITE) {
    timeoutPointer = nullptr;
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Calculated timeout: tvp == NULL (Infinite)");
  } else if (deadline != 0 && deadline > now) {
    const QelTime remaining = (deadline - now + 999) / 1000 * 1000;
    if (remaining / 1000000000 >= 2147483647) {
      timeoutPointer = nullptr;
    } else {
      timeout.tv_sec = static_cast<time_t>(remaining / 1000000000);
      timeout.tv_nsec = static_cast<long>(remaining % 1000000000);
    }
  }
  if (timeoutPointer != nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Calculated timeout: *tvp == %lld.%06ld s",
                static_cast<long long>(timeout.tv_sec), static_cast<long>(timeout.tv_nsec / 1000));
  }
  QelSocketEngineWatch* watch = engine->watch;
  const int count =
      epoll_pwait2(watch->epollHandle, watch->events, QEL_SOCKETENGINE_MAX_SOCKETS + 1, timeoutPointer, nullptr);
  if (count < 0) {
    const int error = errno;
    if (error != EINTR) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory, "epoll_pwait2 in QelSocketEngine got unexpected error %d",
                  error);
    }
    return {-1, error};
  }
  return {count, 0};
}

// Ties each report to its listener under the lock; reports about listeners
// removed during the wait are dropped. True when the wake-up was reported.
bool RecordReadiness(QelSocketEngine* engine, int count) {
  QelSocketEngineWatch* watch = engine->watch;
  bool wakeup = false;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = watch->events[i];
    if (event.data.u64 == qel::net::kWakeupData) {
      wakeup = true;
      continue;
    }
    const QelUint slot = static_cast<QelUint>(event.data.u64 & 0xFFFFFFFFu);
    const QelUint generation = static_cast<QelUint>(event.data.u64 >> 32);
    const QelSocketEngineSlot& entry = watch->slots[slot];
    if (entry.listener == nullptr || entry.generation != generation) continue;
    entry.listener->readyEvents = event.events;
    entry.listener->readyCycle = engine->cycle;
  }
  return wakeup;
}

void ProcessWakeupSocket(QelSocketEngine* engine) {
  eventfd_t value = 0;
  if (read(engine->wakeupHandle, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory, "Error reading from %s: %d", "QelSocketEngine wakeup socket",
                errno);
    return;
  }
  if (engine->userWakeupPending) {
    engine->userWakeupPending = false;
    engine->userWoken = true;
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "User wakeup in QelSocketEngine.");
  }
  if (engine->internalWakeupPending) {
    engine->internalWakeupPending = false;
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Internal wakeup in QelSocketEngine.");
  }
}

bool IsTriggered(const QelSocketEngine* engine, const QelSocketListener* listener, QelInt condition) {
  const QelSocketListenerEntry& entry = listener->entries[condition];
  // Armed after the wait began: the wait did not watch it.
  if (entry.cycle == engine->cycle) return false;
  if (listener->readyCycle != engine->cycle || (listener->readyEvents & kTriggerEvents[condition]) == 0) return false;
  return qel::net::IsReadCondition(condition) ? listener->inReadSet : listener->inWriteSet;
}

void BeginCallback(QelSocketEngine* engine, QelInt condition, bool negative) {
  engine->currentCondition = condition;
  engine->currentNegative = negative;
  if (engine->dispatching) QelConditionNotifyAll(&engine->condition);
  engine->dispatching = true;
}

void ReportDuration(QelSocketEngine* engine, QelSocketListener* listener, const char* what, void* callback,
                    const char* kind, void* userData, QelTime took) {
  const QelLogLevel level = took > engine->slowExecutionLimit ? QEL_LOGLEVEL_Warning : QEL_LOGLEVEL_Debug;
  QEL_NET_LOG(level, SocketEngineCategory,
              "Socket engine %p: execution of socket listener %p %s, cb=%p [%s], userData=%p took %lld.%06ld ms",
              static_cast<void*>(engine), static_cast<void*>(listener), what, callback, kind, userData,
              Milliseconds(took), Remainder(took));
}

void ProcessSocketListenerCondition(QelSocketEngine* engine, QelSocketListener* listener, QelInt condition) {
  QelSocketListenerEntry* entry = &listener->entries[condition];
  const bool withPacketInfo = entry->withPacketInfo != 0;
  void* const userData = entry->userData;
  const QelSocketListenerEntry copy = *entry;
  void* const callbackAddress = withPacketInfo ? reinterpret_cast<void*>(copy.callback.withPacketInfo)
                                               : reinterpret_cast<void*>(copy.callback.plain);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "Socket listener %p is triggered for condition %s, cb=%p [%s], userData=%p in socket engine %p",
              static_cast<void*>(listener), QelSocketConditionToString(condition), callbackAddress,
              withPacketInfo ? "with packet info" : "plain", userData, static_cast<void*>(engine));
  BeginCallback(engine, condition, false);
  if (withPacketInfo) {
    if (entry->runStart == QEL_TIME_INFINITE || entry->cycle != engine->cycle - 1) {
      entry->runStart = engine->lastWaitReturn;
    }
    engine->pollNext = true;
  }
  entry->cycle = engine->cycle;
  QelSocketPacketInfo info{engine->lastWaitReturn, entry->runStart, 0, 0};
  const QelTime previousGap = engine->previousGap;
  const QelTime waitReturn = engine->currentWaitReturn;
  QelMutexUnlock(&engine->lock);
  const QelTime callbackStart = QelTimeGetCurrentMonotonicTime();
  if (withPacketInfo) {
    info.callbackStart = callbackStart;
    info.delayBound = callbackStart - waitReturn + previousGap;
    copy.callback.withPacketInfo(listener, &info, userData);
  } else {
    copy.callback.plain(listener, userData);
  }
  const QelTime took = QelTimeGetCurrentMonotonicTime() - callbackStart;
  QelMutexLock(&engine->lock);
  ReportDuration(engine, listener, QelSocketConditionToString(condition), callbackAddress,
                 withPacketInfo ? "with packet info" : "plain", userData, took);
}

void ProcessNegativeListenerCondition(QelSocketEngine* engine, QelSocketListener* listener, QelInt condition) {
  const QelSocketListenerEntry copy = listener->entries[condition];
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "Socket listener %p is triggered for negative condition %s, cb=%p, userData=%p in socket engine %p",
              static_cast<void*>(listener), QelSocketConditionToString(condition),
              reinterpret_cast<void*>(copy.negativeCallback), copy.negativeUserData, static_cast<void*>(engine));
  BeginCallback(engine, condition, true);
  QelMutexUnlock(&engine->lock);
  const QelTime callbackStart = QelTimeGetCurrentMonotonicTime();
  copy.negativeCallback(listener, copy.negativeUserData);
  const QelTime took = QelTimeGetCurrentMonotonicTime() - callbackStart;
  QelMutexLock(&engine->lock);
  ReportDuration(engine, listener, "negative", reinterpret_cast<void*>(copy.negativeCallback), "negative",
                 copy.negativeUserData, took);
}

bool NegativeDue(const QelSocketEngine* engine, const QelSocketListener* listener, QelInt condition) {
  const QelSocketListenerEntry& entry = listener->entries[condition];
  return entry.negativeCallback != nullptr && entry.cycle != engine->cycle;
}

// Walks a list with the cursor kept in the engine, so that callbacks may
// remove any listener, also their own. False when the engine is being
// destroyed.
template <class Visit>
bool Walk(QelSocketEngine* engine, QelList_QelSocketListenerPtr* list, Visit visit) {
  QelListNode_QelSocketListenerPtr* node = QelList_QelSocketListenerPtrBegin(list);
  bool going = true;
  while (going && node != QelList_QelSocketListenerPtrEnd(list)) {
    engine->currentNode = node;
    engine->nextNode = QelList_QelSocketListenerPtrNext(node);
    engine->currentRemoved = false;
    going = visit(node->element);
    node = engine->nextNode;
  }
  engine->currentNode = engine->nextNode = nullptr;
  return going;
}

// After a callback: false stops this listener (removed) or everything (destructing).
enum class AfterCallback { Continue, NextListener, Stop };

AfterCallback Check(const QelSocketEngine* engine) {
  if (engine->state == QEL_SOCKETENGINE_STATE_Destructing) return AfterCallback::Stop;
  return engine->currentRemoved ? AfterCallback::NextListener : AfterCallback::Continue;
}

bool Dispatch(QelSocketEngine* engine) {
  return Walk(engine, &engine->activeListeners, [engine](QelSocketListener* listener) {
    for (QelInt condition = 0; condition < QEL_SOCKETCONDITION_COUNT; ++condition) {
      if (!qel::net::IsArmed(listener->entries[condition])) continue;
      if (IsTriggered(engine, listener, condition)) {
        QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Socket %d returns true for %s", listener->socket->handle,
                    QelSocketConditionToString(condition));
        ProcessSocketListenerCondition(engine, listener, condition);
      } else if (NegativeDue(engine, listener, condition)) {
        ProcessNegativeListenerCondition(engine, listener, condition);
      } else {
        continue;
      }
      const AfterCallback after = Check(engine);
      if (after == AfterCallback::Stop) return false;
      if (after == AfterCallback::NextListener) return true;
    }
    return true;
  });
}

bool NegativePass(QelSocketEngine* engine) {
  return Walk(engine, &engine->negativeListeners, [engine](QelSocketListener* listener) {
    for (QelInt condition = 0; condition < QEL_SOCKETCONDITION_COUNT; ++condition) {
      if (!NegativeDue(engine, listener, condition)) continue;
      ProcessNegativeListenerCondition(engine, listener, condition);
      const AfterCallback after = Check(engine);
      if (after == AfterCallback::Stop) return false;
      if (after == AfterCallback::NextListener) return true;
    }
    return true;
  });
}

QelSocketEngineExecuteStatus Destructed(QelSocketEngine* engine) {
  engine->destructAcknowledged = true;
  QelConditionNotifyAll(&engine->condition);
  QelMutexUnlock(&engine->lock);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
              "QelSocketEngineExecute returning QEL_SOCKETENGINE_EXECUTESTATUS_Destructed");
  return QEL_SOCKETENGINE_EXECUTESTATUS_Destructed;
}

void EndCycle(QelSocketEngine* engine, QelTime waitReturn) {
  engine->lastWaitReturn = waitReturn;
  engine->lastCycleEnd = QelTimeGetCurrentMonotonicTime();
  engine->state = QEL_SOCKETENGINE_STATE_Idle;
}

}  // namespace

QelSocketEngine* QelSocketEngineConstruct(QelSocketEngine* engine, QelAllocator* allocator) {
  engine->allocator = allocator;
  engine->wakeupHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (engine->wakeupHandle < 0) return nullptr;
  engine->watch = ConstructWatch(allocator, engine->wakeupHandle);
  if (engine->watch == nullptr) {
    close(engine->wakeupHandle);
    return nullptr;
  }
  QelList_QelSocketListenerPtrConstruct(&engine->activeListeners, allocator);
  QelList_QelSocketListenerPtrConstruct(&engine->pendingListeners, allocator);
  QelList_QelSocketListenerPtrConstruct(&engine->negativeListeners, allocator);
  QelMutexConstruct(&engine->lock);
  QelConditionConstruct(&engine->condition, &engine->lock);
  engine->listenerCount = 0;
  engine->packetInfoCount = 0;
  engine->currentNode = engine->nextNode = nullptr;
  engine->currentCondition = 0;
  engine->currentNegative = engine->currentRemoved = false;
  engine->packetInfoWaitLimit = kPacketInfoWaitLimit;
  engine->slowExecutionLimit = kSlowExecutionLimit;
  engine->lastWaitReturn = engine->lastCycleEnd = QEL_TIME_INFINITE;
  engine->previousGap = 0;
  engine->currentWaitReturn = 0;
  engine->cycle = 1;
  engine->executingThread = 0;
  engine->state = QEL_SOCKETENGINE_STATE_Idle;
  engine->userWakeupPending = engine->internalWakeupPending = false;
  engine->dispatching = engine->pollNext = engine->userWoken = engine->destructAcknowledged = false;
  return engine;
}

void QelSocketEngineDestruct(QelSocketEngine* engine) {
  QelMutexLock(&engine->lock);
  if (engine->state != QEL_SOCKETENGINE_STATE_Idle) {
    if (engine->state == QEL_SOCKETENGINE_STATE_Waiting && !engine->internalWakeupPending) {
      engine->internalWakeupPending = true;
      qel::net::WriteWakeup(engine);
    }
    engine->state = QEL_SOCKETENGINE_STATE_Destructing;
    while (!engine->destructAcknowledged) QelConditionWait(&engine->condition);
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Read '%c' from QelSocketEngine reverse wakeup socket.", 'S');
  }
  engine->state = QEL_SOCKETENGINE_STATE_Destroyed;
  QelMutexUnlock(&engine->lock);
  FreeList(&engine->activeListeners);
  FreeList(&engine->pendingListeners);
  QelList_QelSocketListenerPtrDestruct(&engine->negativeListeners);
  DestructWatch(engine->allocator, engine->watch);
  close(engine->wakeupHandle);
  QelConditionDestruct(&engine->condition);
  QelMutexDestruct(&engine->lock);
}

void QelSocketEngineUserWakeup(QelSocketEngine* engine) {
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "User wakeup called");
  qel::MutexLock lock(&engine->lock);
  if (engine->userWakeupPending) return;
  engine->userWakeupPending = true;
  qel::net::WriteWakeup(engine);
}

QelSocketEngineExecuteStatus QelSocketEngineExecute(QelSocketEngine* engine, QelTime deadline) {
  QelMutexLock(&engine->lock);
  if (engine->state == QEL_SOCKETENGINE_STATE_Destructing) {
    QelMutexUnlock(&engine->lock);
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
                "QelSocketEngineExecute returning QEL_SOCKETENGINE_EXECUTESTATUS_Destructed");
    return QEL_SOCKETENGINE_EXECUTESTATUS_Destructed;
  }
  TakeInPending(engine);
  ++engine->cycle;
  engine->state = QEL_SOCKETENGINE_STATE_Waiting;
  if (engine->pollNext) deadline = 0;
  const QelUint listenerCount = engine->listenerCount;
  const bool packetInfo = engine->packetInfoCount > 0;
  const QelTime lastWaitReturn = engine->lastWaitReturn;
  const QelTime lastCycleEnd = engine->lastCycleEnd;
  QelMutexUnlock(&engine->lock);

  const QelTime waitStart = QelTimeGetCurrentMonotonicTime();
  const QelTime gap = waitStart - lastWaitReturn;
  if (packetInfo && lastWaitReturn != QEL_TIME_INFINITE && lastWaitReturn + engine->packetInfoWaitLimit < deadline) {
    deadline = lastWaitReturn + engine->packetInfoWaitLimit;
  }
  if (lastWaitReturn != QEL_TIME_INFINITE) {
    const QelTime sinceCycleEnd = waitStart - lastCycleEnd;
    QEL_NET_LOG(gap > engine->slowExecutionLimit ? QEL_LOGLEVEL_Warning : QEL_LOGLEVEL_Debug, SocketEngineCategory,
                "About to wait for sockets; %lld.%06ld ms elapsed since previous return from socket wait (%lld.%06ld "
                "ms since previous socket engine execution completed).",
                Milliseconds(gap), Remainder(gap), Milliseconds(sinceCycleEnd), Remainder(sinceCycleEnd));
  }
  const WaitResult wait = WaitForSockets(engine, deadline, waitStart);
  const QelTime waitReturn = QelTimeGetCurrentMonotonicTime();
  if (deadline != QEL_TIME_INFINITE && deadline != 0 && listenerCount > 0) {
    // Whole milliseconds: the system's timer slack alone would exceed a
    // request measured in nanoseconds.
    const QelTime requested = deadline > waitStart ? deadline - waitStart : 0;
    const QelTime waited = waitReturn - waitStart;
    if (waited / kSocketEngineMillisecond > requested / kSocketEngineMillisecond) {
      QEL_NET_LOG(QEL_LOGLEVEL_Info, SocketEngineCategory,
                  "WaitForSockets waited for %ld ms instead of %ld ms, while waiting on %lu sockets",
                  static_cast<long>(waited / kSocketEngineMillisecond),
                  static_cast<long>(requested / kSocketEngineMillisecond), static_cast<unsigned long>(listenerCount));
    }
  }

  QelMutexLock(&engine->lock);
  if (wait.count < 0) {
    const QelSocketStatus status = QelSocketErrorCodeToStatus(wait.error);
    if (status == QEL_SOCKETSTATUS_Interrupted) {
      QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
                  "WaitForSockets interrupted; QelSocketEngineExecute returning QEL_SOCKETENGINE_EXECUTESTATUS_Normal");
    } else {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory, "WaitForSockets got unexpected error %d (%s)", status,
                  QelSocketStatusToString(status));
    }
    if (engine->state == QEL_SOCKETENGINE_STATE_Destructing) return Destructed(engine);
    EndCycle(engine, waitReturn);
    QelMutexUnlock(&engine->lock);
    return QEL_SOCKETENGINE_EXECUTESTATUS_Normal;
  }
  if (engine->state == QEL_SOCKETENGINE_STATE_Destructing) return Destructed(engine);
  engine->pollNext = false;
  const bool wakeup = RecordReadiness(engine, wait.count);
  if (wait.count == 0) {
    const bool going = NegativePass(engine);
    if (!going) return Destructed(engine);
    EndCycle(engine, waitReturn);
    QelMutexUnlock(&engine->lock);
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory,
                "QelSocketEngineExecute returning QEL_SOCKETENGINE_EXECUTESTATUS_Timeout");
    return QEL_SOCKETENGINE_EXECUTESTATUS_Timeout;
  }
  engine->state = QEL_SOCKETENGINE_STATE_Executing;
  engine->executingThread = QelThreadGetCurrentId_();
  engine->dispatching = false;
  engine->userWoken = false;
  engine->currentWaitReturn = waitReturn;
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "Socket engine woken up, executing sockets.");
  if (wakeup) ProcessWakeupSocket(engine);
  if (!Dispatch(engine) || engine->state == QEL_SOCKETENGINE_STATE_Destructing) return Destructed(engine);
  engine->state = QEL_SOCKETENGINE_STATE_Idle;
  if (engine->dispatching) QelConditionNotifyAll(&engine->condition);
  engine->previousGap = gap;
  engine->lastWaitReturn = waitReturn;
  engine->lastCycleEnd = QelTimeGetCurrentMonotonicTime();
  const bool userWoken = engine->userWoken;
  QelMutexUnlock(&engine->lock);
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, SocketEngineCategory, "QelSocketEngineExecute returning normally.");
  return userWoken ? QEL_SOCKETENGINE_EXECUTESTATUS_UserWakeup : QEL_SOCKETENGINE_EXECUTESTATUS_Normal;
}
