// A restartable watchdog on one timer: started, pushed back to a full
// duration from now by Restart, stopped, or disabled altogether; it reports
// expiry once per arming. A restart that races with the expiry is decided
// one way or the other: either the restart wins and the expiry is dropped, or
// the expiry wins and the restart reports false.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Types/QelTypes.h"

struct QelTimeout;

typedef void (*QelTimeoutCallback)(QelTimeout* timeout, void* data);

// The lock guards the flags; timer calls are made without it, since the
// expiry routine needs it to finish.
struct QelTimeout {
  QelTimer timer;
  QelTime duration;
  QelBool armed;    // from a successful start until the expiry is delivered or a stop
  QelBool enabled;  // while false, start, stop and restart do nothing
  QelTimeoutCallback callback;
  void* data;
  QelMutex lock;
  QelBool firing;      // the expiry was accepted and is being delivered
  QelBool restarting;  // a restart is re-arming the timer
};

// Null when the lock cannot be made.
QelTimeout* QelTimeoutConstruct(QelTimeout* timeout, QelTime duration, QelTimeoutCallback callback, void* data,
                                QelTimerManager* manager);
// Waits for an expiry being delivered on another thread.
void QelTimeoutDestruct(QelTimeout* timeout);

// Arms for the duration when enabled and not armed; true without doing
// anything otherwise. False when the timer refuses.
QelBool QelTimeoutStart(QelTimeout* timeout);
// The same, storing the new duration first when it arms.
QelBool QelTimeoutStartWithDuration(QelTimeout* timeout, QelTime duration);
// Disarms; an expiry being delivered on another thread is waited for.
// Returns true.
QelBool QelTimeoutStop(QelTimeout* timeout);
// Moves an armed time-out to a full duration from now. True without arming
// when it is not armed; false when the expiry is being delivered already, or
// when the timer refuses (the time-out is then disarmed).
QelBool QelTimeoutRestart(QelTimeout* timeout);
// As Restart; when it goes ahead, a duration other than 0 and a non-null
// callback or data replace the stored ones.
QelBool QelTimeoutRestartWithCallback(QelTimeout* timeout, QelTime duration, QelTimeoutCallback callback, void* data);
// Stops as Stop does and turns start, stop and restart into no-ops; true.
QelBool QelTimeoutDisable(QelTimeout* timeout);
// Does not arm; true.
QelBool QelTimeoutEnable(QelTimeout* timeout);
QelBool QelTimeoutIsEnabled(const QelTimeout* timeout);
QelBool QelTimeoutIsArmed(const QelTimeout* timeout);
QelTime QelTimeoutGetDuration(const QelTimeout* timeout);
void* QelTimeoutGetData(const QelTimeout* timeout);
