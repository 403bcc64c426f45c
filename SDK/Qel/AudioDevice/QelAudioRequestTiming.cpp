#include "AudioDevice/QelAudioRequestTiming.h"

#include "Os/QelLog.h"

void QelAudioRequestTimingConstruct(QelAudioRequestTiming* timing) {
  timing->previousRequest = 0;
  timing->clockStart = 0;
  timing->samples = 0;
  timing->measuredClock = 0;
}

void QelAudioRequestTimingNote(QelAudioRequestTiming* timing, QelInt64 now, QelInt64 duration, QelUint samples,
                               QelUint channels, QelInt category, const char* name) {
  if (timing->previousRequest != 0) {
    QelInt64 gap = now - timing->previousRequest;
    if (gap < 0) gap = 0;
    if (gap > 3 * duration) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Audio (%s) delayed for %lld ms.", name,
              static_cast<long long>((gap - duration) / 1000000));
    }
  }
  if (timing->clockStart == 0) {
    timing->clockStart = now;
    timing->samples = 0;
  } else if (now - timing->clockStart > 10000000000LL && channels != 0) {
    timing->measuredClock = static_cast<QelInt>(static_cast<QelInt64>(timing->samples) * 1000000000 /
                                                (static_cast<QelInt64>(channels) * (now - timing->clockStart)));
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Audio (%s) clock %d samples/sec", name, timing->measuredClock);
    timing->clockStart = now;
    timing->samples = 0;
  }
  timing->samples += samples;
  timing->previousRequest = now;
}
