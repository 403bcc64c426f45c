#include "AudioDevice/QelAudioClock.h"

#include <cerrno>
#include <ctime>

namespace {

QelInt64 AudioClockMonotonicNow(void*) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<QelInt64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void AudioClockMonotonicSleepUntil(void*, QelInt64 time) {
  timespec until;
  until.tv_sec = static_cast<time_t>(time / 1000000000);
  until.tv_nsec = static_cast<long>(time % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// A monotonic sleep lasts at most one period; the sleeper then sees the stop.
void AudioClockMonotonicWake(void*) {}

const QelAudioClock kAudioClockMonotonic = {AudioClockMonotonicNow, AudioClockMonotonicSleepUntil,
                                            AudioClockMonotonicWake, nullptr};

}  // namespace

const QelAudioClock* QelAudioClockGetMonotonic(void) { return &kAudioClockMonotonic; }

void QelAudioClockPacerStart(QelAudioClockPacer* pacer, const QelAudioClock* clock, QelInt64 period) {
  pacer->clock = clock;
  pacer->period = period;
  pacer->maximumLag = 5 * period;
  pacer->next = clock->now(clock->context);
}

void QelAudioClockPacerWait(QelAudioClockPacer* pacer) {
  const QelAudioClock* clock = pacer->clock;
  const QelInt64 now = clock->now(clock->context);
  if (now - pacer->next > pacer->maximumLag) pacer->next = now;
  clock->sleepUntil(clock->context, pacer->next);
  pacer->next += pacer->period;
}
