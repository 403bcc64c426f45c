// The shaper's pacing timer: releases queued packets at the available
// bandwidth in bursts bounded by a byte budget, and watches long bursts so
// that a raised rate takes effect at once.
#include "Rtp/Private/QelRateShaperPrivate.h"

#include "Os/QelTimeInline.h"

#include <algorithm>

namespace {

using namespace qel::rate;
using qel::MutexLock;

constexpr QelTime kIdleRetry = 10 * kMillisecond;       // re-arm without bandwidth, and in watch mode
constexpr QelTime kWatchBurst = 100 * kMillisecond;     // a longer burst switches to watch mode
constexpr QelTime kEarlyWake = 50 * kMicrosecond;       // armed this much before the computed time
constexpr QelTime kLateTimer = 50 * kMillisecond;       // a later wake-up is logged
constexpr QelTime kSlowSend = 20 * kMillisecond;        // one send callback
constexpr QelTime kCallbackLimit = 250 * kMillisecond;  // one timer run
constexpr QelTime kRateShaperTimerSecond = 1000000000;

long long Seconds(QelTime t) { return static_cast<long long>(t / kRateShaperTimerSecond); }
long Nanos(QelTime t) { return static_cast<long>(t % kRateShaperTimerSecond); }

// The time at which the bytes sent since the budget start will have left at bw.
QelTime BudgetEnd(QelTime start, QelUint bytes, QelUint bw) {
  return start + static_cast<QelTime>(QelUint64{bytes} * 8 * 1000000000u / bw);
}

bool AnyQueued(QelRateShaper* shaper) { return QelRateShaperSelectQueue(shaper) != QEL_RATESHAPERQUEUE_All; }

// Drops every queued packet; false when a drop callback destroyed the shaper.
bool DropEverything(QelRateShaper* shaper, const QelBool* destroyed) {
  for (QelUint q = 0; q < 3; ++q) {
    QueueDropAll(shaper, q, destroyed);
    if (IsDestroyed(destroyed)) return false;
  }
  return true;
}

bool FlushRequested(QelRateShaper* shaper, const QelBool* destroyed) {
  for (QelUint q = 0; q < 3; ++q) {
    QelRateShaperQueue* queue = &shaper->queues[q];
    bool requested;
    {
      MutexLock lock(&queue->mutex);
      requested = queue->flushRequested;
      queue->flushRequested = false;
    }
    if (!requested) continue;
    QueueDropAll(shaper, q, destroyed);
    if (IsDestroyed(destroyed)) return false;
  }
  return true;
}

void Withdraw(QelRateShaper* shaper) {
  MutexLock lock(&shaper->mutex);
  shaper->destroyedFlag = nullptr;
}

// A burst that emptied the queues before its budget ran out (the last burst
// of a paced frame): rather than wake up at `expiry` only to find nothing,
// the timer stops and the next feed arms it for `expiry` at the earliest,
// which keeps the pacing.
// Checked under the timer's lock, so that a packet fed meanwhile either is
// seen here or finds the timer stopped and arms it.
bool Rest(QelRateShaper* shaper, QelTime expiry, QelTime now) {
  {
    MutexLock lock(&shaper->timerMutex);
    if (AnyQueued(shaper)) return false;
    shaper->timerRunning = false;
    shaper->restUntil = expiry;
    shaper->restFrom = now;
  }
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer, "%s Timer not reset: no more packets to send");
  return true;
}

void GoIdle(QelRateShaper* shaper) {
  shaper->budgetStart = 0;
  {
    MutexLock lock(&shaper->timerMutex);
    shaper->timerRunning = false;
  }
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer, "%s Timer not reset: no more packets to send");
  Withdraw(shaper);
}

// Watch mode: true while the last burst is still draining (the timer is re-armed).
bool KeepWatching(QelRateShaper* shaper, QelTime now, QelUint bw) {
  const QelTime next = bw == 0 ? now + kIdleRetry : BudgetEnd(shaper->lastSendTime, shaper->burstBytes, bw);
  if (now <= next) {
    shaper->budgetStart = std::min(next, now + kIdleRetry);
    QelRateShaperScheduleTimer(shaper, shaper->budgetStart, now);
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperWatch, "%s WATCH CONT: rev %lld.%09ld, sched %lld.%09ld, avBw %u",
                   Seconds(now), Nanos(now), Seconds(next), Nanos(next), bw);
    return true;
  }
  shaper->watch = false;
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperWatch, "%s WATCH OFF :  rev %lld.%09ld, sched %lld.%09ld, avBw %u",
                 Seconds(now), Nanos(now), Seconds(next), Nanos(next), bw);
  return false;
}

void NoteWakeUp(QelRateShaper* shaper, QelTime now) {
  const QelTime scheduled = shaper->lastScheduledExpiry;
  QelTime skew = scheduled == 0 || now == 0 ? 0 : now - scheduled;
  if (skew < 0) skew = 0;
  RecordDelay(kTimerSkew, skew);
  const int ms = static_cast<int>(skew / kMillisecond);
  const int us = static_cast<int>(skew / kMicrosecond % 1000);
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer,
                 "%s Timer wake-up: estimated %lld.%09ld, now %lld.%09ld, delay %d.%03d ms", Seconds(scheduled),
                 Nanos(scheduled), Seconds(now), Nanos(now), ms, us);
  if (skew <= kLateTimer) return;
  const QelInt level = skew > TimerDelayWarning() ? QEL_LOGLEVEL_Warning : QEL_LOGLEVEL_Debug;
  QEL_SHAPER_LOG(shaper, level, kShaperTimer, "%s Timer delay: scheduled %lld.%09ld, now %lld.%09ld, delay %d.%03d ms",
                 Seconds(scheduled), Nanos(scheduled), Seconds(now), Nanos(now), ms, us);
}

}  // namespace

void QelRateShaperOnTimer(QelTimer*, void* data) {
  auto* shaper = static_cast<QelRateShaper*>(data);
  const QelTime start = Now(shaper);
  QelTime now = start;
  const QelUint bw = AvailableBandwidth(shaper);
  QelBool destroyed = false;
  {
    MutexLock lock(&shaper->mutex);
    shaper->destroyedFlag = &destroyed;
  }
  if (!AnyQueued(shaper)) return GoIdle(shaper);
  if (IsStopped(shaper)) {
    if (!DropEverything(shaper, &destroyed)) return;
    return GoIdle(shaper);
  }
  if (!FlushRequested(shaper, &destroyed)) return;
  if (!AnyQueued(shaper)) return GoIdle(shaper);
  QelRateShaperReportStatus(shaper, now);
  if (shaper->watch && KeepWatching(shaper, now, bw)) return Withdraw(shaper);
  NoteWakeUp(shaper, now);

  shaper->burstBytes = 0;
  QelTime next = now;
  for (;;) {
    const QelUint q = QelRateShaperSelectQueue(shaper);
    if (q == QEL_RATESHAPERQUEUE_All) break;
    const QelTime t0 = Now(shaper);
    if (IsStopped(shaper)) {
      if (!DropEverything(shaper, &destroyed)) return;
      break;
    }
    if (bw == 0) {
      next = now + kIdleRetry;
      break;
    }
    const QelUint sent = QelRateShaperRelease(shaper, q, t0, &destroyed);
    if (IsDestroyed(&destroyed)) return;
    const QelTime t1 = Now(shaper);
    if (t1 - t0 > kSlowSend) {
      QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Warning, kShaper, "%s Sending a packet took %u msec", MsBetween(t0, t1));
    }
    if (sent != 0) RecordDelay(kSendCallback, t1 - t0);
    if (t1 - start > kCallbackLimit) {
      QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Warning, kShaper, "%s Callback has been executing for %u msec, breaking out",
                     MsBetween(start, t1));
      next = t1 + kIdleRetry;
      now = t1;
      break;
    }
    shaper->burstBytes += sent;
    next = BudgetEnd(shaper->budgetStart, shaper->burstBytes, bw);
    now = t1;
    if (next >= now) break;
  }
  shaper->largestBurst = std::max(shaper->largestBurst, shaper->burstBytes);
  // A budget used up exactly at now still leaves packets to pace: only an
  // empty shaper goes idle, or nothing would restart the timer.
  if (next <= now && !AnyQueued(shaper)) return GoIdle(shaper);
  if (next > now + kWatchBurst) {
    const QelTime wait = next - now;
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperWatch, "%s WATCH ON  : sleep %u.%02u, avBw %u",
                   static_cast<QelUint>(wait / kMillisecond), static_cast<QelUint>(wait / 10000 % 100), bw);
    shaper->watch = true;
    next = now + kIdleRetry;
  }
  if (next > kEarlyWake) next -= kEarlyWake;
  const QelTime expiry = std::max(now + MinTimerSleep(), next);
  const QelTime previousStart = shaper->budgetStart;
  shaper->budgetStart = next;
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer,
                 "%s Timer: sent %u, est %lld.%09ld (%u.%02u ms from previous, %u.%02u ms from now), expiry "
                 "%lld.%09ld",
                 shaper->burstBytes, Seconds(next), Nanos(next), MsBetween(previousStart, next),
                 static_cast<QelUint>(next > previousStart ? (next - previousStart) / 10000 % 100 : 0),
                 MsBetween(now, next), static_cast<QelUint>(next > now ? (next - now) / 10000 % 100 : 0),
                 Seconds(expiry), Nanos(expiry));
  if (Rest(shaper, expiry, now)) return Withdraw(shaper);
  QelRateShaperScheduleTimer(shaper, expiry, now);
  Withdraw(shaper);
}

void QelRateShaperStartTimer(QelRateShaper* shaper, QelTime now) {
  QelTime restUntil;
  QelTime restFrom;
  {
    MutexLock lock(&shaper->timerMutex);
    if (shaper->timerRunning) return;
    shaper->timerRunning = true;
    restUntil = shaper->restUntil;
    restFrom = shaper->restFrom;
    shaper->restUntil = 0;
  }
  // Still within the last burst's budget: the run comes when the timer would
  // have fired, and finds the budget that burst left.
  if (now < restUntil) return QelRateShaperScheduleTimer(shaper, restUntil, restFrom);
  shaper->budgetStart = now;
  QelRateShaperScheduleTimer(shaper, now, now);
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer, "%s Timer started");
}

void QelRateShaperScheduleTimer(QelRateShaper* shaper, QelTime expiry, QelTime reference) {
  QelTime delta = expiry <= 0 || reference <= 0 ? 0 : expiry - reference;
  if (delta < 0) delta = 0;
  const QelUint ms = static_cast<QelUint>(delta / kMillisecond);
  const QelUint us = static_cast<QelUint>(delta / kMicrosecond % 1000);
  if (delta > kWatchBurst) {
    QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Warning, kShaperTimer,
                   "%s Timer scheduled beyond maximum: %lld.%09ld (%u.%03u ms)", Seconds(expiry), Nanos(expiry), ms,
                   us);
  }
  // Remembered before arming: an armed timer may run at once on its own thread.
  shaper->lastArmedFrom = reference;
  shaper->lastScheduledExpiry = expiry;
  QelTimerStartAt(&shaper->timer, expiry + TimerJitter(), nullptr);
  QEL_SHAPER_LOG(shaper, QEL_LOGLEVEL_Debug, kShaperTimer, "%s Timer scheduled: %lld.%09ld (%u.%03u ms)",
                 Seconds(expiry), Nanos(expiry), ms, us);
}
