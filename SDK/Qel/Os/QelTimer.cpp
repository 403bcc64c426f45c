#include "Os/QelTimer.h"

#include "Os/Private/QelTimerPrivate.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelTime kNanosecondsPerSecond = 1000000000;
constexpr QelTime kSlowCallback = 50000000;  // 50 ms

QelInt timerLogCategory = -1;

long long Seconds(QelTime time) { return static_cast<long long>(time / kNanosecondsPerSecond); }
long Nanoseconds(QelTime time) { return static_cast<long>(time % kNanosecondsPerSecond); }

void* Address(QelTimerCallback callback) { return reinterpret_cast<void*>(callback); }

// Arming and stopping are hot paths: whether anyone wants their DEBUG
// records is asked once per call.
bool WantsDebug() { return QelLogIsEnabled(QEL_LOGLEVEL_Debug, timerLogCategory); }

// Whether the caller is inside an execute pass of the shard, that is, inside
// one of its callbacks. Shard lock held.
bool IsExecutingThread(const QelTimerShard* shard) {
  return shard->executing && shard->executingThread == QelThreadGetCurrentId_();
}

QelTimerBlock* Root(QelTimerShard* shard) { return *shard->heap.begin; }
bool HeapIsEmpty(const QelTimerShard* shard) { return shard->heap.begin == shard->heap.end; }

void FreeBlock(QelTimerShard* shard, QelTimerBlock* block) {
  QelAllocatorDeallocate(shard->manager->allocator, block, sizeof *block);
}

// A running callback of the timer: its entry is still Executing.
bool CallbackRuns(const QelTimer* timer) { return timer->executingBlock != nullptr; }

// Waits on the shard's condition, which every execute pass notifies after
// each callback, until no callback of the timer runs. Shard lock held.
void WaitForCallback(QelTimer* timer) {
  while (CallbackRuns(timer)) QelConditionWait(&timer->shard->condition);
}

// Takes a Pending entry of the timer out of the heap and frees it. Shard lock held.
void DropPendingBlock(QelTimer* timer) {
  QelTimerBlock* block = timer->block;
  if (block == nullptr || block->state != QEL_TIMERBLOCKSTATE_Pending) return;
  QelTimerHeapRemove_(&timer->shard->heap, block->position);
  FreeBlock(timer->shard, block);
  timer->block = nullptr;
}

QelTimerBlock* AllocateTimerBlock(QelTimer* timer, QelTime expiry, bool debug) {
  if (timer->stopCount != 0) return nullptr;
  QelTimerShard* shard = timer->shard;
  auto* block = static_cast<QelTimerBlock*>(QelAllocatorAllocate(shard->manager->allocator, sizeof(QelTimerBlock)));
  if (block == nullptr) return nullptr;
  *block = {static_cast<QelSizeT>(shard->heap.end - shard->heap.begin), expiry, QEL_TIMERBLOCKSTATE_Pending, timer};
  timer->block = block;
  if (debug) {
    QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Added timer block, expiry time=%lld.%09ld", Seconds(expiry),
            Nanoseconds(expiry));
  }
  return block;
}

// Tells the shard's driver about a new entry unless the driver itself armed
// it from a callback (its pass accounts for the entry). Shard lock held.
void Wake(QelTimerShard* shard, const QelTimerBlock* block, bool debug) {
  if (shard->wake == nullptr || IsExecutingThread(shard)) return;
  if (block->position == 0) {
    shard->wake(shard->manager, shard->wakeData, block->expiry);
  } else if (shard->sleepUntil == QEL_TIME_INFINITE) {
    const QelTime first = Root(shard)->expiry;
    if (debug) {
      QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory,
              "Sending extra timer wakeup because last sleep for timer thread %zu was infinite.  Inserting heap "
              "index %zu, with time %lld.%09ld; first expiry is %lld.%09ld",
              static_cast<QelSizeT>(shard->index), block->position, Seconds(block->expiry), Nanoseconds(block->expiry),
              Seconds(first), Nanoseconds(first));
    }
    shard->wake(shard->manager, shard->wakeData, first);
  }
}

// The body of the four arming functions.
QelBool timerReset(QelTimer* timer, QelTime time, QelTimerCallback callback, bool relative) {
  QelTimerShard* shard = timer->shard;
  const bool debug = WantsDebug();
  qel::MutexLock lock(&shard->lock);
  QelBool result = false;
  if (timer->stopCount == 0 && time != 0) {
    if (timer->block != nullptr) {
      if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Reset Lock: %p", static_cast<void*>(timer->block));
      // Re-armed from another thread while its callback runs: the running
      // callback may re-arm too, and the last word must be this call's.
      if (timer->block->state == QEL_TIMERBLOCKSTATE_Executing && !IsExecutingThread(shard)) {
        if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Reset Wait: %p", static_cast<void*>(timer->block));
        while (timer->block != nullptr && timer->block->state == QEL_TIMERBLOCKSTATE_Executing) {
          QelConditionWait(&shard->condition);
        }
      }
    }
    const QelTime expiry = relative ? QelTimerManagerGetTime(shard->manager) + time : time;
    QelTimerBlock* block = timer->block;
    if (timer->stopCount != 0) {
      block = nullptr;  // a stop began while this call waited
    } else if (block != nullptr && block->state == QEL_TIMERBLOCKSTATE_Pending) {
      block->expiry = expiry;
      QelTimerHeapUpdate_(&shard->heap, block->position);
    } else if ((block = AllocateTimerBlock(timer, expiry, debug)) != nullptr &&
               !QelTimerHeapPush_(&shard->heap, block)) {
      FreeBlock(shard, block);
      timer->block = nullptr;
      timer->state = QEL_TIMERSTATE_Idle;
      block = nullptr;
    }
    if (block != nullptr) {
      if (callback != nullptr) timer->callback = callback;
      timer->state = QEL_TIMERSTATE_Armed;
      if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Reset Lock pushed: %p", static_cast<void*>(block));
      Wake(shard, block, debug);
      result = true;
    }
  }
  if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Reset Unlock: %p", static_cast<void*>(timer->block));
  return result;
}

void LogWakeUp(const QelTimerShard* shard, QelTime now) {
  if (shard->sleepUntil == QEL_TIME_INFINITE || !QelLogIsEnabled(QEL_LOGLEVEL_Debug, timerLogCategory)) return;
  QelTime requested = shard->sleepUntil;
  if (!HeapIsEmpty(shard) && (*shard->heap.begin)->expiry < requested) requested = (*shard->heap.begin)->expiry;
  const bool late = now >= requested;
  const QelTime difference = late ? now - requested : requested - now;
  QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory,
          late ? "Timer manager was woken %lld.%03ld ms later than requested (requested %lld.%09ld, woken at "
                 "%lld.%09ld)"
               : "Timer manager was woken %lld.%03ld ms earlier than requested (requested %lld.%09ld, woken at "
                 "%lld.%09ld)",
          static_cast<long long>(difference / 1000000), static_cast<long>(difference / 1000 % 1000), Seconds(requested),
          Nanoseconds(requested), Seconds(now), Nanoseconds(now));
}

}  // namespace

QelInt QelTimerGetLogCategory_(void) { return timerLogCategory; }

QelBool QelTimerInitialize(void) {
  timerLogCategory = QelLogRegisterCategory("QelTimer", "Timer management");
  return timerLogCategory >= 0;
}

void QelTimerUninitialize(void) {}

QelTimer* QelTimerConstruct(QelTimer* timer, QelTimerCallback callback, void* data, QelTimerManager* manager) {
  QelUint index;
  {
    qel::MutexLock lock(&manager->lock);
    index = manager->nextShard;
    manager->nextShard = (index + 1) % manager->shardCount;
  }
  *timer = {callback, data, &manager->shards[index], 0, QEL_TIMERSTATE_Constructed, nullptr, nullptr};
  return timer;
}

QelBool QelTimerStart(QelTimer* timer, QelTime delay) { return timerReset(timer, delay, nullptr, true); }

QelBool QelTimerStartWithCallback(QelTimer* timer, QelTime delay, QelTimerCallback callback) {
  return timerReset(timer, delay, callback, true);
}

QelBool QelTimerStartAt(QelTimer* timer, QelTime time, QelTimerCallback callback) {
  return timerReset(timer, time, callback, false);
}

QelBool QelTimerStartAbsolute(QelTimer* timer, QelTime time) { return timerReset(timer, time, nullptr, false); }

QelBool QelTimerStop(QelTimer* timer) {
  QelTimerShard* shard = timer->shard;
  const bool debug = WantsDebug();
  qel::MutexLock lock(&shard->lock);
  // Disarmed already; from another thread a stop still waits for a running
  // callback (one that stopped its own timer, say).
  if ((timer->state == QEL_TIMERSTATE_Constructed || timer->state == QEL_TIMERSTATE_Idle) &&
      (!CallbackRuns(timer) || IsExecutingThread(shard))) {
    return true;
  }
  ++timer->stopCount;
  if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Stop Lock: %p", static_cast<void*>(timer->block));
  // An entry the running callback armed goes before any wait: the pass that
  // runs the callback, or the next one, would fire it while this call waits.
  // The raised stop count keeps the callback from arming a new one.
  DropPendingBlock(timer);
  QelBool result = true;
  if (CallbackRuns(timer)) {
    if (IsExecutingThread(shard)) {
      result = false;  // inside the timer's own callback: nothing to wait for
    } else {
      if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Stop Wait: %p", static_cast<void*>(timer->block));
      WaitForCallback(timer);
    }
  }
  timer->state = QEL_TIMERSTATE_Idle;
  if (debug) QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Stop Unlock: %p", static_cast<void*>(timer->block));
  --timer->stopCount;
  return result;
}

void QelTimerDestruct(QelTimer* timer) {
  // The shard is fixed from construction to destruction; the state changes
  // on the shards' threads and is read under the lock only.
  QelTimerShard* shard = timer->shard;
  if (shard == nullptr) return;
  QelTimerStop(timer);
  {
    qel::MutexLock lock(&shard->lock);
    if (!IsExecutingThread(shard)) WaitForCallback(timer);
    // Destroyed from inside its own callback: the execute pass still holds
    // the entry and must no longer touch the timer.
    if (timer->executingBlock != nullptr) timer->executingBlock->timer = nullptr;
  }
  *timer = {};
}

QelBool QelTimerIsPending(QelTimer* timer) {
  qel::MutexLock lock(&timer->shard->lock);
  return timer->block != nullptr;
}

QelBool QelTimerIsExecutingOnCurrentThread(QelTimer* timer) {
  qel::MutexLock lock(&timer->shard->lock);
  return IsExecutingThread(timer->shard) && CallbackRuns(timer) && timer->block == timer->executingBlock;
}

QelTime QelTimerManagerExecute(QelTimerManager* manager, QelUint shardIndex) {
  QelTimerShard* shard = &manager->shards[shardIndex];
  QelMutexLock(&shard->lock);
  shard->executing = true;
  shard->executingThread = QelThreadGetCurrentId_();
  const QelTime now = QelTimerManagerGetTime(manager);
  LogWakeUp(shard, now);
  // Timers that fall due while callbacks run wait for the next pass.
  while (!HeapIsEmpty(shard) && Root(shard)->expiry <= now) {
    QelTimerBlock* block = Root(shard);
    QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Found timer block %p, expiry time=%lld.%09ld, start=%lld.%09ld",
            static_cast<void*>(block), Seconds(block->expiry), Nanoseconds(block->expiry), Seconds(now),
            Nanoseconds(now));
    block->state = QEL_TIMERBLOCKSTATE_Executing;
    QelTimerHeapRemove_(&shard->heap, 0);
    QelTimer* timer = block->timer;
    QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "Timer block popped: ptb=%p, ptb->timer=%p",
            static_cast<void*>(block), static_cast<void*>(timer));
    const QelTimerCallback callback = timer->callback;
    void* data = timer->data;
    timer->executingBlock = block;
    QelMutexUnlock(&shard->lock);

    QEL_LOG(QEL_LOGLEVEL_Debug, timerLogCategory, "About to execute timer: ptb=%p, ptb->timer=%p, callback=%p, data=%p",
            static_cast<void*>(block), static_cast<void*>(timer), Address(callback), data);
    const QelTime started = QelTimeGetCurrentMonotonicTime();
    if (callback != nullptr) callback(timer, data);
    const QelTime took = QelTimeGetCurrentMonotonicTime() - started;
    QEL_LOG(took > kSlowCallback ? QEL_LOGLEVEL_Warning : QEL_LOGLEVEL_Debug, timerLogCategory,
            "Timer execution took %lld.%06ld ms: ptb=%p, ptb->timer=%p, callback=%p, data=%p",
            static_cast<long long>(took / 1000000), static_cast<long>(took % 1000000), static_cast<void*>(block),
            static_cast<void*>(timer), Address(callback), data);

    QelMutexLock(&shard->lock);
    // The timer may be gone: destroyed from inside its callback.
    if (QelTimer* owner = block->timer) {
      owner->executingBlock = nullptr;
      if (owner->block == block) {  // neither re-armed nor stopped
        owner->state = QEL_TIMERSTATE_Idle;
        owner->block = nullptr;
      }
      block->timer = nullptr;
    }
    QelConditionNotifyAll(&shard->condition);
    FreeBlock(shard, block);
  }
  const QelTime next = HeapIsEmpty(shard) ? QEL_TIME_INFINITE : Root(shard)->expiry;
  shard->sleepUntil = next;
  shard->executing = false;
  QelMutexUnlock(&shard->lock);
  return next;
}
