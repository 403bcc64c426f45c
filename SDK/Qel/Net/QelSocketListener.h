// One socket watched by a socket engine: up to four conditions, each with a
// callback run in engine cycles in which the condition holds, and an optional
// negative callback run in cycles in which it does not. The owner embeds the
// listener and keeps it alive until it is removed from its engine. One
// listener per socket.
#pragma once

#include "Net/QelSocket.h"
#include "Os/QelList.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelSocketEngine;
struct QelSocketListener;

enum QelSocketCondition : QelInt {
  QEL_SOCKETCONDITION_Readable = 0,
  QEL_SOCKETCONDITION_Writable = 1,
  QEL_SOCKETCONDITION_Accepting = 2,  // a listening socket with a pending connection
  QEL_SOCKETCONDITION_Connected = 3,  // a non-blocking connect finished, well or not
};
constexpr QelInt QEL_SOCKETCONDITION_COUNT = 4;

// Times of one packet-info callback (monotonic ns).
struct QelSocketPacketInfo {
  QelTime previousWaitReturn;  // when the wait before this cycle's returned
  QelTime runStart;            // previousWaitReturn of the first cycle of this run of triggers
  QelTime callbackStart;
  // callbackStart minus this cycle's wait return, plus the previous cycle's
  // gap between the return of its preceding wait and the start of its own.
  QelTime delayBound;
};

typedef void (*QelSocketListenerCallback)(QelSocketListener* listener, void* userData);
typedef void (*QelSocketListenerPacketInfoCallback)(QelSocketListener* listener, const QelSocketPacketInfo* info,
                                                    void* userData);
typedef void (*QelSocketListenerNegativeCallback)(QelSocketListener* listener, void* userData);

typedef QelSocketListener* QelSocketListenerPtr;
QEL_LIST_DECLARE(QelSocketListenerPtr)

struct QelSocketListenerEntry {
  union {
    QelSocketListenerCallback plain;
    QelSocketListenerPacketInfoCallback withPacketInfo;
  } callback;
  QelUint8 withPacketInfo;
  void* userData;
  QelUint64 cycle;   // when the condition last triggered or was armed
  QelTime runStart;  // QEL_TIME_INFINITE when no run of triggers is under way
  QelSocketListenerNegativeCallback negativeCallback;
  void* negativeUserData;
};

struct QelSocketListener {
  QelSocketListenerEntry entries[QEL_SOCKETCONDITION_COUNT];
  QelSocket* socket;
  QelSocketEngine* engine;                         // while added
  QelListNode_QelSocketListenerPtr* node;          // in the engine's pending or active list
  QelListNode_QelSocketListenerPtr* negativeNode;  // in the engine's negative list, or null
  QelUint8 active;                                 // taken into the engine's watch
  // The engine's bookkeeping of its watch.
  QelUint slot;
  QelUint watchedEvents;  // events the system watches for the socket, 0 when none
  QelUint8 inReadSet;
  QelUint8 inWriteSet;
  QelUint readyEvents;  // of the cycle readyCycle
  QelUint64 readyCycle;
};

// Empties the four entries and binds the socket; returns the listener.
QelSocketListener* QelSocketListenerConstruct(QelSocketListener* listener, QelSocket* socket);
// Removes the listener from its engine when it is added.
void QelSocketListenerDestruct(QelSocketListener* listener);
// Set or clear (null) a condition's callback. "Writable" and "connected"
// exclude each other. Called while another thread runs this condition's
// callback, they return only after it has returned.
QelBool QelSocketListenerSetCallback(QelSocketListener* listener, QelSocketListenerCallback callback,
                                     QelSocketCondition condition, void* userData);
QelBool QelSocketListenerSetCallbackWithPacketInfo(QelSocketListener* listener,
                                                   QelSocketListenerPacketInfoCallback callback,
                                                   QelSocketCondition condition, void* userData);
// Only for a condition that has a callback.
QelBool QelSocketListenerSetNegativeCallback(QelSocketListener* listener, QelSocketListenerNegativeCallback callback,
                                             QelSocketCondition condition, void* userData);
// The log word of a condition: "readable", "writable", "accepting", "connected".
const char* QelSocketConditionToString(QelInt condition);
