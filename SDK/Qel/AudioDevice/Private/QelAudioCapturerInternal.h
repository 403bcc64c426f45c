// What the capturer's source files share: its log, the names it logs under
// and the start/stop guard.
#pragma once

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioCapturer.h"

#define CAPTURER_LOG(level, ...) QEL_AUDIODEVICE_LOG(level, QEL_AUDIODEVICELOG_Capturer, __VA_ARGS__)

inline const char* QelAudioCapturerNameText(const QelAudioCapturer* capturer) { return QelStringCStr(&capturer->name); }
inline const char* QelAudioCapturerIdText(const QelAudioCapturer* capturer) { return QelStringCStr(&capturer->id); }

// Takes the start/stop guard, waiting in 1 ms sleeps; released when it ends.
class QelAudioCapturerGuard {
 public:
  explicit QelAudioCapturerGuard(QelAudioCapturer* capturer) : holder_{capturer} {
    QelAudioCapturerTryLockStartStop_(&holder_);
  }
  ~QelAudioCapturerGuard() { QelAudioCapturerUnlockStartStop_(&holder_); }
  QelAudioCapturerGuard(const QelAudioCapturerGuard&) = delete;
  QelAudioCapturerGuard& operator=(const QelAudioCapturerGuard&) = delete;

 private:
  QelAudioCapturerGuardHolder holder_;
};

// The recordings' write marks and active flags, for the capture path.
QelBool QelAudioCapturerRecordingsCaptureActive(QelAudioCapturer* capturer);
// Device input, capture sync and playback sync records.
void QelAudioCapturerWriteDeviceInput(QelAudioCapturer* capturer, QelUint count, QelInt64 deviceTime, QelInt64 arrival);
void QelAudioCapturerWriteSync(QelAudioGenericFile* writer, QelInt64 kind, const QelAudioFrame* frame);
// Restarts running recordings (stop, start) after the echo reference changed.
void QelAudioCapturerRestartRecordings(QelAudioCapturer* capturer);
