// One open direction of an audio endpoint under the device threads: an ALSA
// PCM by name, or a registered null device. Opening negotiates the rate,
// channel count, period and sample format (float preferred, then 32-bit,
// then 16-bit integers); reads and writes move whole periods of interleaved
// frames and recover from over- and underruns. A PCM with a pacing clock
// waits for each period on it (null devices always, ALSA PCMs when a clock
// is given, as for file PCMs that nothing else paces); otherwise ALSA's own
// readiness paces. Device times count frames from the opening.
#pragma once

#include "AudioDevice/QelAudioNullDevice.h"

struct QelAudioPcm {
  void* alsa;  // snd_pcm_t, null for a null device
  QelAudioNullEndpoint null;
  QelBool isNull;
  QelBool render;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelUint periodFrames;
  QelUint bufferFrames;
  QelInt sampleFormat;  // QEL_AUDIOPCM_*
  QelUint bytesPerFrame;
  QelAudioClockPacer pacer;
  QelBool paced;
  QelInt64 startTime;  // clock time of the opening
  QelUint64 frames;    // moved so far
};

// Negotiates as close to the wish as the endpoint allows; false (logged)
// when the endpoint cannot be opened or offers nothing usable. `clock` paces
// an ALSA PCM when not null.
QelBool QelAudioPcmOpen(QelAudioPcm* pcm, const char* id, QelBool render, QelUint sampleRate, QelUint numberOfChannels,
                        QelUint periodFrames, const QelAudioClock* clock);
void QelAudioPcmClose(QelAudioPcm* pcm);
// Waits until a period can move; false after `timeout` ns without one.
QelBool QelAudioPcmWait(QelAudioPcm* pcm, QelInt64 timeout);
// Reads up to `frames` frames; the number read, or -1 when the endpoint is
// gone. `deviceTime` gets the time of the first frame read.
QelInt QelAudioPcmRead(QelAudioPcm* pcm, void* data, QelUint frames, QelInt64* deviceTime);
// Writes `frames` frames; the number written, or -1 when the endpoint is gone.
QelInt QelAudioPcmWrite(QelAudioPcm* pcm, const void* data, QelUint frames);
// Ends a pacing sleep at once.
void QelAudioPcmWake(QelAudioPcm* pcm);
const char* QelAudioPcmSampleFormatName(QelInt sampleFormat);
