// One network thread: a socket engine and a timer manager driven from the
// same loop, so that socket callbacks and the network code's timers run on one
// thread without locking against each other. A timer armed from another
// thread lowers the loop's deadline and wakes the engine; there is no tick.
#pragma once

#include "Net/QelSocketEngine.h"
#include "Os/QelMutex.h"
#include "Os/QelThread.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

enum QelSocketTimerLoopState : QelInt {
  QEL_SOCKETTIMERLOOP_STATE_Started = 0,  // thread started, loop not yet entered
  QEL_SOCKETTIMERLOOP_STATE_Executing = 1,
  QEL_SOCKETTIMERLOOP_STATE_Stopping = 2,  // the loop leaves at its next check
  QEL_SOCKETTIMERLOOP_STATE_Stopped = 3,   // not started, or ended
};

struct QelSocketTimerLoop {
  QelMutex lock;  // guards state and deadline; never held while waiting or firing
  QelSocketEngine engine;
  QelTimerManager timerManager;  // one shard, run by this loop only
  QelThread thread;
  QelTime deadline;  // the earliest timer expiry
  QelInt state;      // a QelSocketTimerLoopState
};

// Constructs and starts; null (nothing left behind) when either fails.
QelSocketTimerLoop* QelSocketTimerLoopConstruct(QelSocketTimerLoop* loop, const char* threadName, QelInt priority,
                                                QelAllocator* allocator);
QelSocketTimerLoop* QelSocketTimerLoopConstructNoStart(QelSocketTimerLoop* loop, const char* threadName,
                                                       QelInt priority, QelAllocator* allocator);
// Only from stopped.
QelBool QelSocketTimerLoopStart(QelSocketTimerLoop* loop);
// Asks the loop to end and joins its thread. Never from the loop's own thread.
void QelSocketTimerLoopStop(QelSocketTimerLoop* loop);
void QelSocketTimerLoopDestruct(QelSocketTimerLoop* loop);
QelSocketEngine* QelSocketTimerLoopGetSocketEngine(QelSocketTimerLoop* loop);
QelTimerManager* QelSocketTimerLoopGetTimerManager(QelSocketTimerLoop* loop);
QelInt QelSocketTimerLoopGetState(QelSocketTimerLoop* loop);
// The engine's counters: its cycles, when its last wait ended and when its last
// cycle ended.
QelUint64 QelSocketTimerLoopGetCycleCount(QelSocketTimerLoop* loop);
QelTime QelSocketTimerLoopGetLastWaitReturn(QelSocketTimerLoop* loop);
QelTime QelSocketTimerLoopGetLastCycleEnd(QelSocketTimerLoop* loop);
