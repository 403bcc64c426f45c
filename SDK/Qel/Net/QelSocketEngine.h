// The event loop of the network layer. One engine watches up to 4096 sockets
// through their listeners; one QelSocketEngineExecute is one cycle: take in
// newly added listeners, wait for activity up to a deadline, then run the
// callbacks of the conditions that hold on the calling thread. Any thread may
// add, remove or change listeners and wake the engine while another runs it.
// Waits use epoll; wake-ups an eventfd.
#pragma once

#include "Net/QelSocketListener.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

enum QelSocketEngineExecuteStatus : QelInt {
  QEL_SOCKETENGINE_EXECUTESTATUS_Normal = 0,
  QEL_SOCKETENGINE_EXECUTESTATUS_Timeout = 1,
  QEL_SOCKETENGINE_EXECUTESTATUS_UserWakeup = 2,
  QEL_SOCKETENGINE_EXECUTESTATUS_Destructed = 3,
};

enum QelSocketEngineState : QelInt {
  QEL_SOCKETENGINE_STATE_Destroyed = 0,
  QEL_SOCKETENGINE_STATE_Idle = 1,
  QEL_SOCKETENGINE_STATE_Waiting = 2,
  QEL_SOCKETENGINE_STATE_Executing = 3,
  QEL_SOCKETENGINE_STATE_Destructing = 4,
};

constexpr QelUint QEL_SOCKETENGINE_MAX_SOCKETS = 4096;

struct QelSocketEngineWatch;

struct QelSocketEngine {
  QelList_QelSocketListenerPtr activeListeners;  // dispatch order
  QelList_QelSocketListenerPtr pendingListeners;
  QelList_QelSocketListenerPtr negativeListeners;
  QelUint listenerCount;    // added, pending or active
  QelUint packetInfoCount;  // packet-info callbacks of active listeners
  // Dispatch cursor.
  QelListNode_QelSocketListenerPtr* currentNode;
  QelListNode_QelSocketListenerPtr* nextNode;
  QelInt currentCondition;
  QelUint8 currentNegative;
  QelUint8 currentRemoved;
  QelMutex lock;
  QelCondition condition;  // signalled when a callback starts and when dispatch ends
  int wakeupHandle;        // eventfd, always watched
  QelTime packetInfoWaitLimit;
  QelTime slowExecutionLimit;
  QelTime lastWaitReturn;
  QelTime lastCycleEnd;
  QelTime previousGap;
  QelTime currentWaitReturn;
  QelUint64 cycle;
  QelThreadId executingThread;
  QelInt state;  // a QelSocketEngineState
  QelUint8 userWakeupPending;
  QelUint8 internalWakeupPending;
  QelUint8 dispatching;
  QelUint8 pollNext;
  QelUint8 userWoken;  // this cycle consumed a user wake-up
  QelUint8 destructAcknowledged;
  QelSocketEngineWatch* watch;  // the system's watch and the socket slots
  QelAllocator* allocator;
};

QelSocketEngine* QelSocketEngineConstruct(QelSocketEngine* engine, QelAllocator* allocator);
// From another thread while a cycle runs: returns once that cycle has ended
// with QEL_SOCKETENGINE_EXECUTESTATUS_Destructed.
void QelSocketEngineDestruct(QelSocketEngine* engine);
// One cycle. Deadline: absolute monotonic ns; 0 polls; QEL_TIME_INFINITE waits
// until activity or a wake-up.
QelSocketEngineExecuteStatus QelSocketEngineExecute(QelSocketEngine* engine, QelTime deadline);
// Ends the current or next wait with QEL_SOCKETENGINE_EXECUTESTATUS_UserWakeup
// (at most one wake-up pending).
void QelSocketEngineUserWakeup(QelSocketEngine* engine);
// False when 4096 listeners are registered or memory is short. The listener is
// watched from the next cycle on.
QelBool QelSocketEngineAddListener(QelSocketEngine* engine, QelSocketListener* listener);
// False when the listener is not added. From inside any callback, also the
// listener's own; from another thread it returns after the listener's running
// callback has returned.
QelBool QelSocketEngineRemoveListener(QelSocketEngine* engine, QelSocketListener* listener);
