#include "Net/QelSocketTimerLoop.h"

#include "Net/Private/QelNetLog.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelSizeT kTimerCapacity = 16;
constexpr QelUint kShard = 0;

QelInt ReadState(QelSocketTimerLoop* loop) {
  qel::MutexLock lock(&loop->lock);
  return loop->state;
}

// A timer armed on another thread became the earliest: wait no longer than it.
void LowerDeadline(QelTimerManager*, void* data, QelTime expiry) {
  QelSocketTimerLoop* loop = static_cast<QelSocketTimerLoop*>(data);
  qel::MutexLock lock(&loop->lock);
  loop->deadline = expiry;
  QelSocketEngineUserWakeup(&loop->engine);
}

QelInt Execute(QelThread*, void* argument) {
  QelSocketTimerLoop* loop = static_cast<QelSocketTimerLoop*>(argument);
  {
    qel::MutexLock lock(&loop->lock);
    if (loop->state == QEL_SOCKETTIMERLOOP_STATE_Stopping) {
      loop->state = QEL_SOCKETTIMERLOOP_STATE_Stopped;
      return 0;
    }
    loop->state = QEL_SOCKETTIMERLOOP_STATE_Executing;
  }
  QelTime deadline = QelTimerManagerExecute(&loop->timerManager, kShard);
  for (;;) {
    {
      qel::MutexLock lock(&loop->lock);
      if (loop->state == QEL_SOCKETTIMERLOOP_STATE_Stopping) break;
      loop->deadline = deadline;
    }
    const QelSocketEngineExecuteStatus status = QelSocketEngineExecute(&loop->engine, deadline);
    {
      qel::MutexLock lock(&loop->lock);
      if (status == QEL_SOCKETENGINE_EXECUTESTATUS_Destructed) {
        QEL_NET_LOG(QEL_LOGLEVEL_Error, SocketEngineCategory,
                    "QelSocketEngine destructed out from underneath "
                    "QelSocketTimerLoop");
        break;
      }
      if (loop->state == QEL_SOCKETTIMERLOOP_STATE_Stopping) break;
      deadline = loop->deadline;
    }
    if (status != QEL_SOCKETENGINE_EXECUTESTATUS_Normal || deadline < QelTimeGetCurrentMonotonicTime()) {
      deadline = QelTimerManagerExecute(&loop->timerManager, kShard);
    }
  }
  qel::MutexLock lock(&loop->lock);
  loop->state = QEL_SOCKETTIMERLOOP_STATE_Stopped;
  return 0;
}

}  // namespace

QelSocketTimerLoop* QelSocketTimerLoopConstructNoStart(QelSocketTimerLoop* loop, const char* threadName,
                                                       QelInt priority, QelAllocator* allocator) {
  if (QelMutexConstruct(&loop->lock) == nullptr) return nullptr;
  if (QelSocketEngineConstruct(&loop->engine, allocator) == nullptr) {
    QelMutexDestruct(&loop->lock);
    return nullptr;
  }
  if (QelTimerManagerConstruct(&loop->timerManager, kTimerCapacity, 1, allocator) == nullptr) {
    QelSocketEngineDestruct(&loop->engine);
    QelMutexDestruct(&loop->lock);
    return nullptr;
  }
  if (QelThreadConstruct(&loop->thread, threadName, priority, 0, Execute, loop) == nullptr) {
    QelTimerManagerDestruct(&loop->timerManager);
    QelSocketEngineDestruct(&loop->engine);
    QelMutexDestruct(&loop->lock);
    return nullptr;
  }
  loop->deadline = QEL_TIME_INFINITE;
  loop->state = QEL_SOCKETTIMERLOOP_STATE_Stopped;
  QelTimerManagerSetWakeCallback(&loop->timerManager, kShard, LowerDeadline, loop);
  return loop;
}

QelSocketTimerLoop* QelSocketTimerLoopConstruct(QelSocketTimerLoop* loop, const char* threadName, QelInt priority,
                                                QelAllocator* allocator) {
  if (QelSocketTimerLoopConstructNoStart(loop, threadName, priority, allocator) == nullptr) return nullptr;
  if (QelSocketTimerLoopStart(loop)) return loop;
  QelSocketTimerLoopDestruct(loop);
  return nullptr;
}

QelBool QelSocketTimerLoopStart(QelSocketTimerLoop* loop) {
  qel::MutexLock lock(&loop->lock);
  if (loop->state != QEL_SOCKETTIMERLOOP_STATE_Stopped) return false;
  loop->state = QEL_SOCKETTIMERLOOP_STATE_Started;
  if (QelThreadStart(&loop->thread)) return true;
  loop->state = QEL_SOCKETTIMERLOOP_STATE_Stopped;
  return false;
}

void QelSocketTimerLoopStop(QelSocketTimerLoop* loop) {
  {
    qel::MutexLock lock(&loop->lock);
    if (loop->state != QEL_SOCKETTIMERLOOP_STATE_Stopped) loop->state = QEL_SOCKETTIMERLOOP_STATE_Stopping;
    QelSocketEngineUserWakeup(&loop->engine);
  }
  QelThreadJoin(&loop->thread);
}

void QelSocketTimerLoopDestruct(QelSocketTimerLoop* loop) {
  if (ReadState(loop) != QEL_SOCKETTIMERLOOP_STATE_Stopped) QelSocketTimerLoopStop(loop);
  QelThreadDestruct(&loop->thread);
  QelTimerManagerDestruct(&loop->timerManager);
  QelSocketEngineDestruct(&loop->engine);
  QelMutexDestruct(&loop->lock);
}

QelSocketEngine* QelSocketTimerLoopGetSocketEngine(QelSocketTimerLoop* loop) { return &loop->engine; }
QelTimerManager* QelSocketTimerLoopGetTimerManager(QelSocketTimerLoop* loop) { return &loop->timerManager; }
QelInt QelSocketTimerLoopGetState(QelSocketTimerLoop* loop) { return ReadState(loop); }

QelUint64 QelSocketTimerLoopGetCycleCount(QelSocketTimerLoop* loop) {
  qel::MutexLock lock(&loop->engine.lock);
  return loop->engine.cycle;
}

QelTime QelSocketTimerLoopGetLastWaitReturn(QelSocketTimerLoop* loop) {
  qel::MutexLock lock(&loop->engine.lock);
  return loop->engine.lastWaitReturn;
}

QelTime QelSocketTimerLoopGetLastCycleEnd(QelSocketTimerLoop* loop) {
  qel::MutexLock lock(&loop->engine.lock);
  return loop->engine.lastCycleEnd;
}
