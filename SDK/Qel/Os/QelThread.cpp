#include "Os/QelThread.h"

#include "Os/Private/QelThreadPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelCom.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTimeInline.h"

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <ctime>

struct QelThreadExitEntry_ {
  QelThreadExitCallback callback;
  void* data;
};

QEL_PLAIN_ELEMENT(QelThreadExitEntry_)
QEL_LIST_DECLARE(QelThreadExitEntry_)
QEL_LIST_DEFINE(QelThreadExitEntry_)

namespace {

using ExitList = QelList_QelThreadExitEntry_;
using ExitNode = QelListNode_QelThreadExitEntry_;

constexpr QelInt kIdleLevel = -15;
constexpr QelInt kTimeCriticalLevel = 15;
// Each platform level is this much niceness; the kernel takes -20..19.
constexpr QelInt kNicePerLevel = 5;
constexpr QelInt kHighestNice = -20;
constexpr QelInt kLowestNice = 19;
// The kernel keeps 15 characters of a thread's name.
constexpr QelSizeT kKernelNameSize = 16;

thread_local QelThread* currentThread = nullptr;

// A forked child runs on a thread of its own: the id cached in the parent's
// thread is not its id.
void ForgetThreadId() { qelCurrentThreadId_ = 0; }
[[maybe_unused]] const bool forgetThreadIdOnFork = pthread_atfork(nullptr, nullptr, &ForgetThreadId) == 0;

// Usable before start-up: without an allocator the list refuses new entries.
QelMutex exitLock = QEL_MUTEX_INITIALIZER;
ExitList exitCallbacks = {{&exitCallbacks.head, &exitCallbacks.head}, nullptr};

// Threads wait here while they are suspended; the creator waits here for the
// new thread's id. A thread's state changes under this lock until it runs.
pthread_mutex_t gateLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gateChanged = PTHREAD_COND_INITIALIZER;

bool IsRealTimeProcess() {
  const int policy = sched_getscheduler(0);
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

void RunExitCallbacks(QelThread* thread) {
  ExitList copy;
  {
    qel::MutexLock lock(&exitLock);
    if (exitCallbacks.allocator == nullptr ||
        QelList_QelThreadExitEntry_ConstructCopy(&copy, &exitCallbacks) == nullptr)
      return;
  }
  for (ExitNode* node = QelList_QelThreadExitEntry_Begin(&copy); node != QelList_QelThreadExitEntry_End(&copy);
       node = QelList_QelThreadExitEntry_Next(node)) {
    node->element.callback(thread, node->element.data);
  }
  QelList_QelThreadExitEntry_Destruct(&copy);
}

// Runs in the new thread: publishes its id, waits to be started (or given
// up), then runs the body in the multithreaded apartment.
void* Run(void* argument) {
  auto* thread = static_cast<QelThread*>(argument);
  currentThread = thread;
  pthread_mutex_lock(&gateLock);
  thread->id = QelThreadGetCurrentId_();
  pthread_cond_broadcast(&gateChanged);
  while (thread->state == QEL_THREADSTATE_Created) pthread_cond_wait(&gateChanged, &gateLock);
  const bool started = thread->state == QEL_THREADSTATE_Started;
  pthread_mutex_unlock(&gateLock);
  if (!started) return nullptr;

  char kernelName[kKernelNameSize];
  QelCStrCopyBounded(kernelName, thread->name, sizeof kernelName);
  pthread_setname_np(pthread_self(), kernelName);
  if (QelComEnter(QEL_COMMODE_Multi)) {
    thread->exitValue = thread->body(thread, thread->argument);
    RunExitCallbacks(thread);
    QelComLeave();
  }
  return nullptr;
}

void SetState(QelThread* thread, QelThreadState state) {
  pthread_mutex_lock(&gateLock);
  thread->state = state;
  pthread_cond_broadcast(&gateChanged);
  pthread_mutex_unlock(&gateLock);
}

// Ends a thread that never ran its body.
void GiveUp(QelThread* thread) {
  SetState(thread, QEL_THREADSTATE_Joined);
  pthread_join(thread->handle, nullptr);
}

bool Exists(const QelThread* thread) { return thread->state != QEL_THREADSTATE_Joined; }

}  // namespace

QelInt QelThreadPlatformLevel_(QelInt priority) {
  if (priority <= QelThreadGetMinPriority()) return kIdleLevel;
  if (priority >= QelThreadGetMaxPriority()) return kTimeCriticalLevel;
  return priority;
}

QelInt QelThreadNiceOf_(QelInt platformLevel) {
  const QelInt nice = -platformLevel * kNicePerLevel;
  return nice < kHighestNice ? kHighestNice : nice > kLowestNice ? kLowestNice : nice;
}

QelBool QelThreadInitialize(void) {
  qel::MutexLock lock(&exitLock);
  exitCallbacks.allocator = QelAllocatorGetDefault();
  return true;
}

void QelThreadUninitialize(void) {
  qel::MutexLock lock(&exitLock);
  if (exitCallbacks.allocator == nullptr) return;
  QelList_QelThreadExitEntry_Clear(&exitCallbacks);
  exitCallbacks.allocator = nullptr;
}

QelThread* QelThreadConstruct(QelThread* thread, const char* name, QelInt priority, QelInt reserved, QelThreadBody body,
                              void* argument) {
  QelCStrCopyBounded(thread->name, name, sizeof thread->name);
  thread->priority = priority;
  thread->reserved = reserved;
  thread->body = body;
  thread->argument = argument;
  thread->exitValue = 0;
  thread->state = QEL_THREADSTATE_Created;
  thread->id = 0;
  if (pthread_create(&thread->handle, nullptr, &Run, thread) != 0) return nullptr;
  pthread_mutex_lock(&gateLock);
  while (thread->id == 0) pthread_cond_wait(&gateChanged, &gateLock);
  pthread_mutex_unlock(&gateLock);
  // Priorities are best effort: raising one takes a privilege that ordinary
  // processes lack, and that refusal must not cost the thread.
  const int nice = QelThreadNiceOf_(QelThreadPlatformLevel_(priority));
  if (setpriority(PRIO_PROCESS, thread->id, nice) != 0 && errno != EACCES && errno != EPERM) {
    GiveUp(thread);
    return nullptr;
  }
  return thread;
}

QelBool QelThreadStart(QelThread* thread) {
  if (thread->state != QEL_THREADSTATE_Created) return false;
  SetState(thread, QEL_THREADSTATE_Started);
  return true;
}

QelInt QelThreadJoin(QelThread* thread) {
  if (thread->state == QEL_THREADSTATE_Started) {
    pthread_join(thread->handle, nullptr);
    thread->state = QEL_THREADSTATE_Joined;
  }
  return thread->exitValue;
}

void QelThreadDestruct(QelThread* thread) {
  if (thread->state == QEL_THREADSTATE_Started) {
    QelThreadJoin(thread);
  } else if (thread->state == QEL_THREADSTATE_Created) {
    GiveUp(thread);
  }
}

QelThread* QelThreadGetCurrent(void) { return currentThread; }

const char* QelThreadGetName(const QelThread* thread) { return thread != nullptr ? thread->name : "unknown"; }

QelInt QelThreadGetMinPriority(void) { return IsRealTimeProcess() ? -8 : -3; }

QelInt QelThreadGetMaxPriority(void) { return IsRealTimeProcess() ? 7 : 3; }

QelInt QelThreadGetNormalPriority(void) { return (QelThreadGetMinPriority() + QelThreadGetMaxPriority()) / 2; }

void QelThreadSleep(QelTime duration) {
  const QelTime milliseconds = duration > 0 ? duration / 1000000 : 0;
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000000)};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void QelThreadSleepUntil(QelTime time) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelThreadSleep(now <= time ? time - now : 0);
}

QelBool QelThreadSetAffinity(QelThread* thread, const QelBitSet* processors) {
  if (!Exists(thread)) return false;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (QelSizeT processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (QelBitSetIsSet(processors, processor)) CPU_SET(processor, &mask);
  }
  return pthread_setaffinity_np(thread->handle, sizeof mask, &mask) == 0;
}

QelBool QelThreadGetAffinity(QelThread* thread, QelBitSet* processors) {
  if (!Exists(thread)) return false;
  cpu_set_t mask;
  if (pthread_getaffinity_np(thread->handle, sizeof mask, &mask) != 0) return false;
  for (QelSizeT processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &mask) && !QelBitSetSet(processors, processor)) return false;
  }
  return true;
}

QelBool QelThreadAddExitCallback(QelThreadExitCallback callback, void* data) {
  qel::MutexLock lock(&exitLock);
  if (exitCallbacks.allocator == nullptr) return false;
  for (ExitNode* node = QelList_QelThreadExitEntry_Begin(&exitCallbacks);
       node != QelList_QelThreadExitEntry_End(&exitCallbacks); node = QelList_QelThreadExitEntry_Next(node)) {
    if (node->element.callback == callback && node->element.data == data) return true;
  }
  const QelThreadExitEntry_ entry = {callback, data};
  return QelList_QelThreadExitEntry_Insert(&exitCallbacks, QelList_QelThreadExitEntry_End(&exitCallbacks), &entry) !=
         nullptr;
}

QelBool QelThreadRemoveExitCallback(QelThreadExitCallback callback, void* data) {
  qel::MutexLock lock(&exitLock);
  bool removed = false;
  for (ExitNode* node = QelList_QelThreadExitEntry_Begin(&exitCallbacks);
       node != QelList_QelThreadExitEntry_End(&exitCallbacks);) {
    if (node->element.callback == callback && node->element.data == data) {
      node = QelList_QelThreadExitEntry_Erase(&exitCallbacks, node);
      removed = true;
    } else {
      node = QelList_QelThreadExitEntry_Next(node);
    }
  }
  return removed;
}

QelBool QelThreadIdIsCurrent(QelThreadId id) { return id == QelThreadGetCurrentId_(); }

QelBool QelThreadIdEqual(const QelThreadId* a, const QelThreadId* b) { return *a == *b; }

QelUint QelThreadIdHash(const QelThreadId* id) { return *id; }

QelThreadId* QelThreadIdConstructCopy(QelThreadId* destination, const QelThreadId* source) {
  *destination = *source;
  return destination;
}

QelThreadId* QelThreadIdAssign(QelThreadId* destination, const QelThreadId* source) {
  *destination = *source;
  return destination;
}

void QelThreadIdDestruct(QelThreadId*) {}
