// One-shot timers and the managers that run them. A QelTimer armed with a
// delay or an absolute monotonic time calls its callback once, on a thread of
// its manager, unless it is stopped or re-armed first; a callback may re-arm,
// stop or destroy its own timer. A manager keeps its armed timers in shards,
// each a binary min-heap of expiry entries under its own lock, and gives new
// timers to the shards round robin. A shard is driven either by a thread of a
// threaded manager or by a host loop that calls QelTimerManagerExecute and
// sleeps until the time it returns, woken early through the shard's wake
// callback when an earlier timer is armed.
//
// Callbacks run outside every timer lock. Stopping or destroying a timer whose
// callback runs on another thread waits for that callback to return; doing so
// from inside the callback returns at once.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelThread.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelTimer;
struct QelTimerManager;

typedef void (*QelTimerCallback)(QelTimer* timer, void* data);
// Called with the shard's lock held: it must not call into the timer module.
typedef void (*QelTimerWakeCallback)(QelTimerManager* manager, void* data, QelTime expiry);
// The time source of a manager, in the monotonic clock's units.
typedef QelTime (*QelTimerClock)(void* data);

enum QelTimerBlockState : QelInt {
  QEL_TIMERBLOCKSTATE_Pending = 1,    // in the heap
  QEL_TIMERBLOCKSTATE_Executing = 2,  // taken out, its callback about to run or running
};

// The heap entry of an armed timer, from the manager's allocator.
struct QelTimerBlock {
  QelSizeT position;  // index in the shard's heap
  QelTime expiry;     // monotonic
  QelTimerBlockState state;
  QelTimer* timer;  // null once the timer was destroyed while the entry lives
};

typedef QelTimerBlock* QelTimerBlockPtr;
QEL_VECTOR_DECLARE_PLAIN(QelTimerBlockPtr)

// One shard of a manager. Its lock guards the heap, every timer of the shard
// and every block; the condition is notified after every callback.
struct QelTimerShard {
  QelTimerManager* manager;
  QelUint index;
  QelVector_QelTimerBlockPtr heap;
  QelMutex lock;
  void* wakeData;
  QelTimerWakeCallback wake;
  QelCondition condition;
  QelThreadId executingThread;  // the last thread that ran an execute pass
  QelTime sleepUntil;           // what the last pass returned
  QelBool executing;
};

struct QelTimerManager {
  QelAllocator* allocator;
  QelTimerShard* shards;
  QelUint shardCount;
  QelUint nextShard;
  QelMutex lock;        // guards nextShard
  QelTimerClock clock;  // null: the monotonic clock
  void* clockData;
};

enum QelTimerState : QelInt {
  QEL_TIMERSTATE_Destructed = 0,
  QEL_TIMERSTATE_Constructed = 1,
  QEL_TIMERSTATE_Armed = 2,
  QEL_TIMERSTATE_Idle = 3,  // stopped, or fired without being re-armed
};

struct QelTimer {
  QelTimerCallback callback;
  void* data;
  QelTimerShard* shard;
  QelUint stopCount;  // stops in progress; arming fails meanwhile
  QelTimerState state;
  QelTimerBlock* block;           // current entry: Pending, or Executing
  QelTimerBlock* executingBlock;  // the entry whose callback runs, or null
};

enum QelTimerShardWorkerState : QelInt {
  QEL_TIMERSHARDWORKERSTATE_Created = 0,
  QEL_TIMERSHARDWORKERSTATE_Running = 1,
  QEL_TIMERSHARDWORKERSTATE_StopRequested = 2,
  QEL_TIMERSHARDWORKERSTATE_Ended = 3,
};

// The thread that drives one shard of a threaded manager.
struct QelTimerShardWorker {
  QelMutex lock;
  QelTimerManager* manager;
  QelBinarySemaphore wakeUp;
  QelThread thread;
  QelTimerShardWorkerState state;
  QelUint shardIndex;
  QelUint64 passes;  // completed execute passes
};

struct QelTimerManagerThreaded {
  QelTimerManager manager;
  QelTimerShardWorker* workers;
  QelUint workerCount;
};

// Registers the category "QelTimer"; false when the log refuses it.
QelBool QelTimerInitialize(void);
void QelTimerUninitialize(void);

// Each shard's heap is reserved for ceil(capacity / shardCount) entries and
// grows beyond. Null, with nothing left behind, when a lock or the shards
// cannot be made or shardCount is 0.
QelTimerManager* QelTimerManagerConstruct(QelTimerManager* manager, QelSizeT capacity, QelUint shardCount,
                                          QelAllocator* allocator);
// Every timer of the manager must have been destroyed first.
void QelTimerManagerDestruct(QelTimerManager* manager);
// For host loops; install before timers are armed on the shard.
void QelTimerManagerSetWakeCallback(QelTimerManager* manager, QelUint shardIndex, QelTimerWakeCallback callback,
                                    void* data);
// Runs the callbacks of every timer of the shard due at the start of the
// pass; returns the earliest remaining expiry, QEL_TIME_INFINITE when none.
QelTime QelTimerManagerExecute(QelTimerManager* manager, QelUint shardIndex);
// Replaces the monotonic clock as the source of "now" for arming relative
// timers and for execute passes, so that protocols with long time-outs can be
// driven step by step; null restores the monotonic clock. Install before any
// timer of the manager is armed.
void QelTimerManagerSetClock(QelTimerManager* manager, QelTimerClock clock, void* data);
QelTime QelTimerManagerGetTime(const QelTimerManager* manager);
QelAllocator* QelTimerManagerGetAllocator(QelTimerManager* manager);
QelSizeT QelTimerManagerGetShardTimerCount(QelTimerManager* manager, QelUint shardIndex);

// One thread per shard, named "<name>-<shard>" (at most 31 characters), with
// a base manager of capacity 16.
QelTimerManagerThreaded* QelTimerManagerConstructThreaded(QelTimerManagerThreaded* manager, const char* name,
                                                          QelInt priority, QelUint shardCount, QelAllocator* allocator);
// Asks every worker to stop and joins it.
void QelTimerManagerThreadedStop(QelTimerManagerThreaded* manager);
void QelTimerManagerDestructThreaded(QelTimerManagerThreaded* manager);
QelTimerManager* QelTimerManagerThreadedGetManager(QelTimerManagerThreaded* manager);
QelUint64 QelTimerManagerThreadedGetPassCount(QelTimerManagerThreaded* manager);

// Allocates nothing and cannot fail.
QelTimer* QelTimerConstruct(QelTimer* timer, QelTimerCallback callback, void* data, QelTimerManager* manager);
// Stops the timer, waits for a callback running on another thread, and
// detaches an entry still in use when called from the timer's own callback,
// so that the timer's memory may be reused at once.
void QelTimerDestruct(QelTimer* timer);

// Arming (re-arming an armed timer moves its one entry). False, with nothing
// changed, for a delay or time of 0, while a stop of the timer is in progress,
// or when the entry cannot be allocated. A negative delay or a past time fires
// at the shard's next pass. A non-null callback replaces the timer's.
QelBool QelTimerStart(QelTimer* timer, QelTime delay);
QelBool QelTimerStartWithCallback(QelTimer* timer, QelTime delay, QelTimerCallback callback);
QelBool QelTimerStartAt(QelTimer* timer, QelTime time, QelTimerCallback callback);
QelBool QelTimerStartAbsolute(QelTimer* timer, QelTime time);

// Disarms. From inside the timer's own callback it returns false at once
// (disarmed all the same); from another thread it waits for a running
// callback of the timer and returns true.
QelBool QelTimerStop(QelTimer* timer);
// True from arming until the callback returned without re-arming, or until a
// stop removed the entry.
QelBool QelTimerIsPending(QelTimer* timer);
// True inside the timer's own callback until the callback re-arms it.
QelBool QelTimerIsExecutingOnCurrentThread(QelTimer* timer);

// Diagnostics: INFO "<expiry>[<position>]" per entry, and the heap order
// check of the subtree at a 1-based index (1: the whole heap).
void QelTimerBlockPtrDump(const QelTimerBlockPtr* entry);
void QelTimerHeapDump(const QelVector_QelTimerBlockPtr* heap);
QelBool QelTimerHeapIsValid(const QelVector_QelTimerBlockPtr* heap, QelSizeT index);
