// The timing kept by whatever is asked for audio once per period (mixer
// stream, mixer, playback device): late requests and the rate at which
// samples are really consumed, measured over 10 s windows.
#pragma once

#include "Types/QelTypes.h"

struct QelAudioRequestTiming {
  QelInt64 previousRequest;  // monotonic ns; 0 = none
  QelInt64 clockStart;       // 0 = not started
  QelUint samples;           // handed out since clockStart
  QelInt measuredClock;      // samples per second per channel
};

void QelAudioRequestTimingConstruct(QelAudioRequestTiming* timing);
// One request at `now` for `samples` samples of `duration` ns; `category` and
// `name` for the delay and clock messages.
void QelAudioRequestTimingNote(QelAudioRequestTiming* timing, QelInt64 now, QelInt64 duration, QelUint samples,
                               QelUint channels, QelInt category, const char* name);
