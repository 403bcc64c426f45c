#include "Os/QelTimeout.h"

namespace {

bool IsLive(const QelTimeout* timeout) { return timeout->enabled && timeout->armed; }

void Expire(QelTimer*, void* data) {
  auto* timeout = static_cast<QelTimeout*>(data);
  {
    qel::MutexLock lock(&timeout->lock);
    if (IsLive(timeout)) {
      // A restart in progress re-arms the timer: this expiry is dropped.
      if (timeout->restarting) return;
      // From here on a restart reports that the expiry won.
      timeout->firing = true;
    }
  }
  {
    qel::MutexLock lock(&timeout->lock);
    // A stop may have come in between: it disarmed, and nothing is delivered.
    // The firing mark goes either way, or a later arming could never restart.
    const bool deliver = IsLive(timeout);
    timeout->armed = false;
    timeout->firing = false;
    if (!deliver) return;
  }
  timeout->callback(timeout, timeout->data);
}

// Marks the time-out armed before arming the timer, outside the lock: the
// timer may wait for an earlier expiry still being delivered, which needs the
// lock to finish. A refusal takes the mark back.
QelBool Arm(QelTimeout* timeout, const QelTime* duration) {
  QelTime armFor;
  {
    qel::MutexLock lock(&timeout->lock);
    if (!timeout->enabled || timeout->armed) return true;
    if (duration != nullptr) timeout->duration = *duration;
    timeout->armed = true;
    armFor = timeout->duration;
  }
  if (QelTimerStart(&timeout->timer, armFor)) return true;
  qel::MutexLock lock(&timeout->lock);
  timeout->armed = false;
  return false;
}

// Disarms under the lock and stops the timer without it. Returns true.
QelBool Disarm(QelTimeout* timeout, bool disable) {
  bool stop;
  {
    qel::MutexLock lock(&timeout->lock);
    stop = IsLive(timeout);
    if (stop) timeout->armed = false;
    if (disable) timeout->enabled = false;
  }
  if (stop) QelTimerStop(&timeout->timer);
  return true;
}

}  // namespace

QelTimeout* QelTimeoutConstruct(QelTimeout* timeout, QelTime duration, QelTimeoutCallback callback, void* data,
                                QelTimerManager* manager) {
  if (QelMutexConstruct(&timeout->lock) == nullptr) return nullptr;
  QelTimerConstruct(&timeout->timer, &Expire, timeout, manager);
  timeout->duration = duration;
  timeout->armed = false;
  timeout->enabled = true;
  timeout->callback = callback;
  timeout->data = data;
  timeout->firing = false;
  timeout->restarting = false;
  return timeout;
}

void QelTimeoutDestruct(QelTimeout* timeout) {
  QelTimerDestruct(&timeout->timer);
  QelMutexDestruct(&timeout->lock);
}

QelBool QelTimeoutStart(QelTimeout* timeout) { return Arm(timeout, nullptr); }

QelBool QelTimeoutStartWithDuration(QelTimeout* timeout, QelTime duration) { return Arm(timeout, &duration); }

QelBool QelTimeoutStop(QelTimeout* timeout) { return Disarm(timeout, false); }

QelBool QelTimeoutDisable(QelTimeout* timeout) { return Disarm(timeout, true); }

QelBool QelTimeoutEnable(QelTimeout* timeout) {
  qel::MutexLock lock(&timeout->lock);
  timeout->enabled = true;
  return true;
}

QelBool QelTimeoutRestart(QelTimeout* timeout) { return QelTimeoutRestartWithCallback(timeout, 0, nullptr, nullptr); }

QelBool QelTimeoutRestartWithCallback(QelTimeout* timeout, QelTime duration, QelTimeoutCallback callback, void* data) {
  QelTime armFor;
  {
    qel::MutexLock lock(&timeout->lock);
    if (!IsLive(timeout)) return true;
    if (timeout->firing) return false;
    if (duration != 0) timeout->duration = duration;
    if (callback != nullptr) timeout->callback = callback;
    if (data != nullptr) timeout->data = data;
    timeout->restarting = true;
    armFor = timeout->duration;
  }
  // An expiry running on another thread meanwhile drops itself, and the
  // re-arm waits for it.
  const QelBool rearmed = QelTimerStartWithCallback(&timeout->timer, armFor, nullptr);
  qel::MutexLock lock(&timeout->lock);
  timeout->restarting = false;
  // Without an entry nothing will expire: the time-out must be startable again.
  if (!rearmed) timeout->armed = false;
  return rearmed;
}

// Flags change on other threads: read under the lock.
QelBool QelTimeoutIsEnabled(const QelTimeout* timeout) {
  qel::MutexLock lock(const_cast<QelMutex*>(&timeout->lock));
  return timeout->enabled;
}

QelBool QelTimeoutIsArmed(const QelTimeout* timeout) {
  qel::MutexLock lock(const_cast<QelMutex*>(&timeout->lock));
  return timeout->armed;
}

QelTime QelTimeoutGetDuration(const QelTimeout* timeout) { return timeout->duration; }

void* QelTimeoutGetData(const QelTimeout* timeout) { return timeout->data; }
