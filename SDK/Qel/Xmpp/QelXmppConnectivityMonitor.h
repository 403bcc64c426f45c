// Watches whether one XMPP component answers: pings it on a period that backs
// off from a short retry period towards the steady period while it is
// unreachable, counts the traffic outcomes its owner reports, and tells the
// owner whenever it marks the component available or unavailable. It starts
// available and pings only after QelXmppConnectivityMonitorStart.
//
// Pings go out through a ping channel (the signalling connection in
// service): a ping is sent, and its outcome arrives once, later, on another
// thread. Timers run on the given timer manager and its clock. Destroy the
// monitor only after the channel can no longer report a ping outcome.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

enum QelXmppAvailability : QelInt {
  QEL_XMPPAVAILABILITY_Available = 0,
  QEL_XMPPAVAILABILITY_Unavailable = 1,
};

// Outcomes of traffic with the component, reported by the owner.
enum : QelInt { QEL_XMPPCONNECTIVITY_Success = 0, QEL_XMPPCONNECTIVITY_Error = 1 };

// answered false: the request timed out; isError: the answer's type was "error".
typedef void (*QelXmppPingOutcome)(void* data, QelBool answered, QelBool isError);

struct QelXmppPingChannelOps {
  // Sends an iq "get" with the ping element to the target. False when it
  // cannot be sent; otherwise the outcome runs exactly once, never inside
  // this call.
  QelBool (*sendPing)(void* channel, const QelString* target, QelXmppPingOutcome outcome, void* outcomeData);
  // This side's bound address and the server's domain, for the log.
  void (*getAddresses)(void* channel, QelString* bound, QelString* domain);
};

struct QelXmppPingChannel {
  const QelXmppPingChannelOps* ops;
  void* channel;
};

struct QelXmppConnectivityMonitor;
typedef void (*QelXmppAvailabilityCallback)(QelXmppConnectivityMonitor* monitor, void* data, QelInt availability);

struct QelXmppConnectivityMonitor {
  QelString target;
  QelTime steadyPeriod;
  QelTime retryPeriod;
  QelTime currentPeriod;
  QelTimer pingTimer;
  QelBool pingOutstanding;
  QelUint errorCount;  // consecutive
  QelXmppPingChannel channel;
  QelInt availability;
  QelXmppAvailabilityCallback callback;
  QelBool started;
  QelMutex lock;  // guards periods, availability, counts and flags
  void* callbackData;
};

QelXmppConnectivityMonitor* QelXmppConnectivityMonitorConstruct(QelXmppConnectivityMonitor* monitor, const char* target,
                                                                QelXmppPingChannel channel,
                                                                QelTimerManager* timerManager,
                                                                QelXmppAvailabilityCallback callback,
                                                                void* callbackData, QelAllocator* allocator);
// Waits for a running timer handler.
void QelXmppConnectivityMonitorDestruct(QelXmppConnectivityMonitor* monitor);
// False, doing nothing, for a steady period of 30 ns or less. A second start
// keeps the periods of the first.
QelBool QelXmppConnectivityMonitorStart(QelXmppConnectivityMonitor* monitor, QelTime retryPeriod, QelTime steadyPeriod);
void QelXmppConnectivityMonitorStop(QelXmppConnectivityMonitor* monitor);
// Success (0) postpones the next ping by a steady period and marks the
// component available; two errors (1) in a row mark it unavailable. Other
// values are logged and ignored.
QelBool QelXmppConnectivityMonitorUpdate(QelXmppConnectivityMonitor* monitor, QelInt status);
// "available", "unavailable" or "unknown".
const char* QelXmppAvailabilityName(QelInt availability);
