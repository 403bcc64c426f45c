// The clocked null device: an audio endpoint without hardware, paced by a
// QelAudioClock (the monotonic clock, or a test's virtual one), for machines
// and tests without a sound card. Registered devices are listed with the
// system's PCMs and opened by id like them. A capture side delivers silence,
// a tone, or the samples of a WAV file (16-bit PCM or 32-bit float; its rate
// and channels replace the configured ones; silence after its end); a
// playback side discards what it is given or writes it to a 32-bit float WAV
// file. At most QEL_AUDIONULL_MAX_DEVICES devices.
#pragma once

#include "AudioDevice/QelAudioClock.h"
#include "Os/QelFile.h"

constexpr QelUint QEL_AUDIONULL_MAX_DEVICES = 8;
constexpr QelSizeT QEL_AUDIONULL_TEXT = 256;

enum : QelInt {
  QEL_AUDIONULL_SourceSilence = 0,
  QEL_AUDIONULL_SourceTone = 1,
  QEL_AUDIONULL_SourceWav = 2,
};

enum : QelInt {
  QEL_AUDIONULL_SinkDiscard = 0,
  QEL_AUDIONULL_SinkWav = 1,
};

// How samples cross the endpoint, as the system's PCMs offer them.
enum : QelInt {
  QEL_AUDIOPCM_Float32 = 0,
  QEL_AUDIOPCM_Int32 = 1,
  QEL_AUDIOPCM_Int16 = 2,
};

struct QelAudioNullDeviceConfig {
  char id[QEL_AUDIONULL_TEXT];
  char name[QEL_AUDIONULL_TEXT];
  QelUint sampleRate;        // 48000 by default
  QelUint numberOfChannels;  // 2
  QelUint periodFrames;      // 960 (20 ms)
  QelInt sampleFormat;       // QEL_AUDIOPCM_Float32
  QelInt source;
  QelFloat32 toneFrequency;  // Hz, amplitude 0.5
  char sourcePath[QEL_AUDIONULL_TEXT];
  QelInt sink;
  char sinkPath[QEL_AUDIONULL_TEXT];
  const QelAudioClock* clock;  // null: the monotonic clock
  QelUint volume;              // master volume, percent
};

// 48 kHz stereo float, 20 ms periods, silence in, nothing out.
void QelAudioNullDeviceConfigSetDefaults(QelAudioNullDeviceConfig* config, const char* id);
// Adds the device, or replaces the one with its id; false when the table is full.
QelBool QelAudioNullDeviceRegister(const QelAudioNullDeviceConfig* config);
void QelAudioNullDeviceUnregister(const char* id);
// A copy of the device's configuration; false when no device has the id.
QelBool QelAudioNullDeviceFind(const char* id, QelAudioNullDeviceConfig* config);
QelUint QelAudioNullDeviceGetCount(void);
QelBool QelAudioNullDeviceGetAt(QelUint index, QelAudioNullDeviceConfig* config);
QelBool QelAudioNullDeviceSetVolume(const char* id, QelUint volume);

// One opened direction of a null device.
struct QelAudioNullEndpoint {
  QelAudioNullDeviceConfig config;
  QelBool render;
  QelFile file;
  QelInt64 dataRemaining;  // bytes of a WAV source still to read
  QelUint sourceBits;      // 16 or 32 (float)
  QelUint64 frames;        // frames passed so far
  QelUint64 bytesWritten;  // of a WAV sink's data
};

// Opens the WAV source or sink; false (logged) when the file cannot be used.
QelBool QelAudioNullEndpointOpen(QelAudioNullEndpoint* endpoint, const QelAudioNullDeviceConfig* config,
                                 QelBool render);
// `frames` interleaved frames in the configured sample format.
void QelAudioNullEndpointRead(QelAudioNullEndpoint* endpoint, void* data, QelUint frames);
QelBool QelAudioNullEndpointWrite(QelAudioNullEndpoint* endpoint, const void* data, QelUint frames);
// Completes a WAV sink's header and closes its file.
void QelAudioNullEndpointClose(QelAudioNullEndpoint* endpoint);
