// Framework threads. A QelThread is embedded by value in its owner, created
// suspended and started explicitly, so that the owner can finish setting
// itself up in between. Each framework thread can find its own record, has a
// name (the kernel sees its first 15 characters), runs its body in the COM
// multithreaded apartment and then the process-wide exit callbacks.
#pragma once

#include "Os/QelBitSet.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

#include <pthread.h>

struct QelThread;

typedef QelInt (*QelThreadBody)(QelThread* thread, void* argument);
typedef void (*QelThreadExitCallback)(QelThread* thread, void* data);

enum QelThreadState {
  QEL_THREADSTATE_Created = 0,
  QEL_THREADSTATE_Started = 1,
  QEL_THREADSTATE_Joined = 2,
};

constexpr QelSizeT QEL_THREAD_NAME_SIZE = 32;

// Must stay in place from construction until joined: the thread uses it.
struct QelThread {
  char name[QEL_THREAD_NAME_SIZE];  // at most 31 characters
  QelInt priority;                  // framework scale
  QelInt reserved;
  QelThreadBody body;
  void* argument;
  QelInt exitValue;  // 0 until the body returned
  QelThreadState state;
  pthread_t handle;
  QelThreadId id;
};

// Binds the exit-callback list to the default allocator; returns true.
QelBool QelThreadInitialize(void);
// Frees every exit callback.
void QelThreadUninitialize(void);

// Creates the thread suspended. Null when it cannot be created. Priorities
// are best effort: a priority the process may not take is not an error.
QelThread* QelThreadConstruct(QelThread* thread, const char* name, QelInt priority, QelInt reserved, QelThreadBody body,
                              void* argument);
// Only from Created; false otherwise.
QelBool QelThreadStart(QelThread* thread);
// Waits for a started thread to end; the exit value in every state.
QelInt QelThreadJoin(QelThread* thread);
// Joins a started thread; a thread never started ends without running its body.
void QelThreadDestruct(QelThread* thread);

// Null in threads the framework did not start.
QelThread* QelThreadGetCurrent(void);
// "unknown" for null.
const char* QelThreadGetName(const QelThread* thread);

// The framework scale: -3..3, or -8..7 while the process runs under a
// real-time scheduling policy; normal is 0 on both.
QelInt QelThreadGetMinPriority(void);
QelInt QelThreadGetMaxPriority(void);
QelInt QelThreadGetNormalPriority(void);

// Sleeps whole milliseconds (cut); below one only yields the processor.
void QelThreadSleep(QelTime duration);
// Until a monotonic time; a time already past only yields.
void QelThreadSleepUntil(QelTime time);

// Processor numbers as a set; false when the platform refuses (an empty set).
QelBool QelThreadSetAffinity(QelThread* thread, const QelBitSet* processors);
QelBool QelThreadGetAffinity(QelThread* thread, QelBitSet* processors);

// The same (callback, data) is registered once. Callbacks run in registration
// order when any framework thread's body has returned, outside the module's
// lock, so they may change the list (for later exits).
QelBool QelThreadAddExitCallback(QelThreadExitCallback callback, void* data);
// Removes every matching entry; false when there was none.
QelBool QelThreadRemoveExitCallback(QelThreadExitCallback callback, void* data);
