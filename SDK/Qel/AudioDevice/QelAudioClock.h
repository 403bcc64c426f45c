// The clock that paces the device threads that have no hardware to pace
// them (the null device, file PCMs): the time now and a sleep until an
// absolute time on it. The process's clock is CLOCK_MONOTONIC with
// clock_nanosleep(TIMER_ABSTIME); tests give a virtual clock instead, so that
// an hour of audio passes in moments. Wake ends every sleep at once (stop).
#pragma once

#include "Types/QelTypes.h"

struct QelAudioClock {
  QelInt64 (*now)(void* context);
  void (*sleepUntil)(void* context, QelInt64 time);
  void (*wake)(void* context);
  void* context;
};

const QelAudioClock* QelAudioClockGetMonotonic(void);

// Paces one period after another on a clock. A pacer that finds itself more
// than `maximumLag` ns behind (a stalled thread) starts again from now
// instead of rushing to catch up.
struct QelAudioClockPacer {
  const QelAudioClock* clock;
  QelInt64 next;
  QelInt64 period;
  QelInt64 maximumLag;
};

void QelAudioClockPacerStart(QelAudioClockPacer* pacer, const QelAudioClock* clock, QelInt64 period);
// Sleeps until the next period is due and moves on by one period.
void QelAudioClockPacerWait(QelAudioClockPacer* pacer);
