// The echo reference: one registered playback device whose played frames
// feed the pipeline's canceller, and its start and stop notices.
//
// The playback device calls its callbacks under its own lock, and the
// notices wait for the start/stop guard; so registration never holds the
// guard while it asks the device to add or drop the callbacks, or a device
// starting at that moment would wait for the guard that waits for it.
#include "AudioDevice/Private/QelAudioCapturerInternal.h"

namespace {

const char* EchoName(const QelAudioPlaybackDevice* device) { return QelStringCStr(&device->name); }
const char* EchoId(const QelAudioPlaybackDevice* device) { return QelStringCStr(&device->id); }

bool EchoSame(const QelAudioPlaybackDevice* a, const QelAudioPlaybackDevice* b) {
  return a == b || (QelStringEqual(&a->name, &b->name) && QelStringEqual(&a->id, &b->id));
}

bool EchoRecordingsRunning(QelAudioCapturer* c) {
  return c->running && __atomic_load_n(&c->recordings.captureActive, __ATOMIC_ACQUIRE);
}

// The checks of both notices; false (logged) for a device that is not the
// registered one.
bool EchoIsRegistered(QelAudioCapturer* c, QelAudioPlaybackDevice* device) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  if (c->playbackDevice == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "No audio playback is registered to audio capturer %s (%s).", name, id);
    return false;
  }
  if (device == nullptr || !EchoSame(device, c->playbackDevice)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error,
                 "Audio playback %s (%s) is not currently registered to audio capturer %s (%s). Audio playback %s (%s) "
                 "is the currently registered audio playback.",
                 device != nullptr ? EchoName(device) : "", device != nullptr ? EchoId(device) : "", name, id,
                 EchoName(c->playbackDevice), EchoId(c->playbackDevice));
    return false;
  }
  return true;
}

bool EchoNotify(QelAudioCapturer* c, QelAudioPlaybackDevice* device, bool stopped) {
  QelAudioCapturerGuard guard(c);
  QelMutexLock(&c->lock);
  if (!EchoIsRegistered(c, device)) {
    QelMutexUnlock(&c->lock);
    return false;
  }
  const bool running = c->running;
  if (stopped && running) QelAudioProcessingPlaybackStopped(&c->processing);
  QelMutexUnlock(&c->lock);
  if (running) {
    QelAudioCapturerRestartRecordings(c);
  } else if (!stopped) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) not started yet.", QelAudioCapturerNameText(c),
                 QelAudioCapturerIdText(c));
  }
  return true;
}

}  // namespace

QelBool QelAudioCapturerRegisterPlaybackDevice(QelAudioCapturer* c, QelAudioPlaybackDevice* device) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  {
    QelAudioCapturerGuard guard(c);
    qel::MutexLock lock(&c->lock);
    if (QelAudioPlaybackDevice* registered = c->playbackDevice) {
      if (device != nullptr && EchoSame(device, registered)) {
        CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio playback %s (%s) already registered with audio capturer %s (%s).",
                     EchoName(device), EchoId(device), name, id);
        return true;
      }
      CAPTURER_LOG(QEL_LOGLEVEL_Error,
                   "Audio capturer %s (%s) already has audio playback %s (%s) registered to it, unregister it first "
                   "before registering a new audio playback.",
                   name, id, EchoName(registered), EchoId(registered));
      return false;
    }
  }
  if (device == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): registering a null playback device is not permitted",
                 name, id);
    return false;
  }
  if (!QelAudioPlaybackDeviceRegisterCallbacks(device, QelAudioCapturerPlaybackFrameCallback_,
                                               QelAudioCapturerPlaybackStateCallback_, c)) {
    return false;
  }
  bool registered = false;
  bool restart = false;
  {
    QelAudioCapturerGuard guard(c);
    qel::MutexLock lock(&c->lock);
    if (c->playbackDevice != nullptr) {
      // Another registration won the race while the callbacks were added.
    } else if (!c->running || c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform ||
               c->signalType != QEL_AUDIOCAPTURER_SignalVoice) {
      c->playbackDevice = device;
      registered = true;
    } else if (QelAudioProcessingAddPlayback(&c->processing)) {
      c->playbackDevice = device;
      registered = true;
    } else {
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): unable to add playback.", name, id);
    }
    restart = registered && EchoRecordingsRunning(c);
  }
  if (!registered) {
    // Left registered, the device would call into a capturer that does not
    // know it, and after the capturer's end into freed memory.
    QelAudioPlaybackDeviceUnregisterCallbacks(device, QelAudioCapturerPlaybackFrameCallback_,
                                              QelAudioCapturerPlaybackStateCallback_, c);
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio playback %s (%s) wasn't successfully registered to audio capturer %s (%s).",
                 EchoName(device), EchoId(device), name, id);
    return false;
  }
  if (restart) {
    QelAudioCapturerGuard guard(c);
    QelAudioCapturerRestartRecordings(c);
  }
  CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio playback %s (%s) is registered to audio capturer %s (%s).", EchoName(device),
               EchoId(device), name, id);
  return true;
}

QelBool QelAudioCapturerUnregisterPlaybackDevice(QelAudioCapturer* c, QelAudioPlaybackDevice* device) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  {
    QelAudioCapturerGuard guard(c);
    qel::MutexLock lock(&c->lock);
    QelAudioPlaybackDevice* registered = c->playbackDevice;
    if (registered == nullptr) {
      CAPTURER_LOG(QEL_LOGLEVEL_Info, "No audio playback is registered to audio capturer %s (%s).", name, id);
      return false;
    }
    if (device == nullptr || !EchoSame(device, registered)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                   "Unable to unregister audio playback %s (%s) from audio capturer %s (%s).  Currently registered "
                   "audio playback device is %s (%s).",
                   device != nullptr ? EchoName(device) : "", device != nullptr ? EchoId(device) : "", name, id,
                   EchoName(registered), EchoId(registered));
      return false;
    }
  }
  QelAudioPlaybackDevice* registered = c->playbackDevice;
  QelAudioPlaybackDeviceUnregisterCallbacks(registered, QelAudioCapturerPlaybackFrameCallback_,
                                            QelAudioCapturerPlaybackStateCallback_, c);
  QelAudioCapturerGuard guard(c);
  bool restart = false;
  {
    qel::MutexLock lock(&c->lock);
    if (c->running && c->processingBuilt && c->processing.playbackAdded)
      QelAudioProcessingRemovePlayback(&c->processing);
    restart = EchoRecordingsRunning(c);
    c->playbackDevice = nullptr;
  }
  if (restart) QelAudioCapturerRestartRecordings(c);
  CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio playback device %s (%s) is unregistered from audio capturer %s (%s).",
               EchoName(registered), EchoId(registered), name, id);
  return true;
}

QelAudioPlaybackDevice* QelAudioCapturerGetPlaybackDevice(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->playbackDevice;
}

void QelAudioCapturerPlaybackFrameCallback_(QelAudioPlaybackDevice* device, const QelAudioFrame* frame,
                                            void* capturer) {
  QelAudioCapturerProcessPlaybackAudio(static_cast<QelAudioCapturer*>(capturer), device, frame);
}

void QelAudioCapturerPlaybackStateCallback_(QelAudioPlaybackDevice* device, QelInt event, void* capturer) {
  auto* c = static_cast<QelAudioCapturer*>(capturer);
  if (event == QEL_AUDIOPLAYBACKDEVICE_Started) {
    QelAudioCapturerNotifyPlaybackDeviceStart(c, device);
  } else if (event == QEL_AUDIOPLAYBACKDEVICE_Stopping) {
    QelAudioCapturerNotifyPlaybackDeviceStop(c, device);
  }
}

QelBool QelAudioCapturerProcessPlaybackAudio(QelAudioCapturer* c, QelAudioPlaybackDevice* device,
                                             const QelAudioFrame* frame) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  QelAudioCapturerGuardHolder holder{c};
  if (QelAudioCapturerIsStartingOrStopping_(&holder)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info,
                 "Audio captuer %s (%s) is starting or stopping, not processing any audio from from audio playback "
                 "device %s (%s)",
                 name, id, device != nullptr ? EchoName(device) : "", device != nullptr ? EchoId(device) : "");
    return true;
  }
  qel::MutexLock lock(&c->lock);
  if (!c->running) return true;
  if (device == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): Pointer to playback device pushing audio is NULL.", name,
                 id);
    return false;
  }
  if (c->playbackDevice == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): No associated playback device registered with capturer.",
                 name, id);
    return false;
  }
  if (!EchoSame(device, c->playbackDevice)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error,
                 "Audio capturer %s (%s): Input playback device %s (%s) is not the associated playback device %s (%s) "
                 "registered with the capturer.",
                 name, id, EchoName(device), EchoId(device), EchoName(c->playbackDevice), EchoId(c->playbackDevice));
    return false;
  }
  QelAudioCapturerRecordings* r = &c->recordings;
  __atomic_store_n(&r->playbackWriting, true, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&r->playbackActive, __ATOMIC_SEQ_CST)) {
    QelAudioCapturerWriteSync(&r->sync, 1, frame);
    if (!QelAudioRecordingInsertAudioFrame(&r->playback, frame)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning, "Audio capturer %s (%s): Unable to insert audio frame into recording.", name,
                   id);
    }
  }
  __atomic_store_n(&r->playbackWriting, false, __ATOMIC_SEQ_CST);
  if (c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform ||
      (c->components & QEL_AUDIOCAPTURER_VoiceProcessing) == 0 || !c->processing.playbackAdded) {
    return true;
  }
  if (QelAudioProcessingProcessPlaybackData(&c->processing, frame)) return true;
  CAPTURER_LOG(QEL_LOGLEVEL_Error,
               "Audio capturer %s (%s): failed to process playback data, echo cancellation might not work.", name, id);
  return false;
}

QelBool QelAudioCapturerNotifyPlaybackDeviceStart(QelAudioCapturer* c, QelAudioPlaybackDevice* device) {
  return EchoNotify(c, device, false);
}

QelBool QelAudioCapturerNotifyPlaybackDeviceStop(QelAudioCapturer* c, QelAudioPlaybackDevice* device) {
  return EchoNotify(c, device, true);
}
