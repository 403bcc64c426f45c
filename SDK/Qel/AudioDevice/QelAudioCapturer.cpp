// The capturer's life: construction, settings, start and stop. The capture
// path is in QelAudioCapturerPath.cpp, the echo reference in
// QelAudioCapturerEcho.cpp, the debug recordings in
// QelAudioCapturerRecordings.cpp.
#include "AudioDevice/Private/QelAudioCapturerInternal.h"

#include "Audio/QelAudioSampleFormat.h"
#include "Os/QelTimeInline.h"

#include <cstdint>

namespace {

constexpr QelUint kCapturerDefaultInterval = 20;
constexpr QelUint kCapturerDefaultOutputRate = 32000;
constexpr QelUint kCapturerProcessingRate = 32000;
constexpr QelUint kCapturerWishRate = 48000;
constexpr QelUint kCapturerWishChannels = 2;
constexpr QelUint kCapturerRingMs = 10000;

const char* CapturerOnOff(bool on) { return on ? "on" : "off"; }

void CapturerPlatformSink(void* capturer, const void* samples, QelUint count, const QelMediaFormat* format, QelUint,
                          QelUint, QelInt64 deviceTime) {
  QelAudioCapturerAddSamples(static_cast<QelAudioCapturer*>(capturer), samples, count, format, deviceTime);
}

QelUint CapturerProcessingRate(const QelAudioCapturer* c) {
  const QelUint rate = c->signalType == QEL_AUDIOCAPTURER_SignalOther ? c->deviceRate : kCapturerProcessingRate;
  return rate == 44100 ? 48000 : rate == 22050 ? 24000 : rate;
}

// What one start builds, in order; the undo runs in reverse.
enum class CapturerBuilt { Nothing, Ring, Converter, Repacketizer, ProcessingFactory, ThreadFactory, OutputFactory };

void CapturerUnbuild(QelAudioCapturer* c, CapturerBuilt built) {
  switch (built) {
    case CapturerBuilt::OutputFactory: QelAudioFrameFactoryDestruct(&c->outputFactory); [[fallthrough]];
    case CapturerBuilt::ThreadFactory: QelAudioFrameFactoryDestruct(&c->threadFactory); [[fallthrough]];
    case CapturerBuilt::ProcessingFactory: QelAudioFrameFactoryDestruct(&c->processingFactory); [[fallthrough]];
    case CapturerBuilt::Repacketizer: QelAudioRepacketizerDestruct(&c->repacketizer); [[fallthrough]];
    case CapturerBuilt::Converter: QelAudioFrameConverterDestruct(&c->outputConverter); [[fallthrough]];
    case CapturerBuilt::Ring: QelAudioRingBufferDestruct(&c->ring); [[fallthrough]];
    case CapturerBuilt::Nothing: break;
  }
}

void CapturerDestroyProcessing(QelAudioCapturer* c) {
  if (!c->processingBuilt) return;
  QelAudioProcessingDestruct(&c->processing);
  c->processingBuilt = false;
}

CapturerBuilt CapturerBuild(QelAudioCapturer* c) {
  const char* name = QelAudioCapturerNameText(c);
  const QelUint packet = c->packetInterval * c->processingRate * c->processingChannels / 1000;
  if (QelAudioRingBufferConstruct(&c->ring, c->processingRate, c->processingChannels, &c->processingFormat,
                                  c->packetInterval, kCapturerRingMs, name, c->allocator) == nullptr) {
    return CapturerBuilt::Nothing;
  }
  QelAudioStreamFormat in, out;
  QelAudioStreamFormatConstruct(&in, c->deviceRate, c->deviceChannels, &c->deviceFormat);
  QelAudioStreamFormatConstruct(&out, c->processingRate, c->processingChannels, &c->processingFormat);
  if (QelAudioFrameConverterConstruct(&c->outputConverter, &c->outputFormat, c->outputRate, c->outputChannels,
                                      c->allocator) == nullptr) {
    return CapturerBuilt::Ring;
  }
  if (QelAudioRepacketizerConstruct(&c->repacketizer, &in, &out, packet, QelAudioCapturerAddSamplesFrameReady, c, name,
                                    c->allocator) == nullptr) {
    return CapturerBuilt::Converter;
  }
  if (QelAudioFrameFactoryConstruct(&c->processingFactory, c->processingRate, c->processingChannels,
                                    &c->processingFormat, packet, name, c->allocator) == nullptr) {
    return CapturerBuilt::Repacketizer;
  }
  if (QelAudioFrameFactoryConstruct(&c->threadFactory, c->processingRate, c->processingChannels, &c->processingFormat,
                                    packet, name, c->allocator) == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Capturer %s: error building processing frame factory.", name);
    return CapturerBuilt::ProcessingFactory;
  }
  if (QelAudioFrameFactoryConstruct(&c->outputFactory, c->outputRate, c->outputChannels, &c->outputFormat,
                                    c->packetInterval * c->outputRate * c->outputChannels / 1000, name,
                                    c->allocator) == nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Capturer %s: error building output frame factory.", name);
    return CapturerBuilt::ThreadFactory;
  }
  if (QelAudioProcessingConstruct(&c->processing, c->processingRate, c->processingChannels, &c->processingFormat,
                                  c->packetInterval, c->useOldVoiceProcessing, name, c->allocator) == nullptr) {
    return CapturerBuilt::OutputFactory;
  }
  c->processingBuilt = true;
  return CapturerBuilt::OutputFactory;
}

void CapturerLogSwitch(QelAudioCapturer* c, bool ok, const char* what, bool on) {
  if (ok) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Zoket %s set to %s for %s (%s)", what, CapturerOnOff(on),
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  } else {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning, "Failed to set Zoket %s %s for %s (%s)", what, CapturerOnOff(on),
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  }
}

// Voice processing before special processing when switching on, after it
// when switching off: the pipeline refuses the other orders.
void CapturerConfigureProcessing(QelAudioCapturer* c) {
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  const bool processingOn = c->signalType != QEL_AUDIOCAPTURER_SignalOther;
  const bool own = c->voiceProcessingMode != QEL_AUDIOCAPTURER_ModePlatform;
  const bool vp = own && (c->components & QEL_AUDIOCAPTURER_VoiceProcessing) != 0;
  const bool special = own && (c->components & QEL_AUDIOCAPTURER_SpecialVoiceProcessing) != 0;
  const bool gain = (c->components & QEL_AUDIOCAPTURER_AutoGain) != 0;
  if (QelAudioProcessingSetBypass(&c->processing, !processingOn)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio Processing set to %s for %s (%s)", CapturerOnOff(processingOn), name, id);
  } else {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning, "Failed to set bypass audio processing state to %s for %s (%s)",
                 CapturerOnOff(processingOn), name, id);
  }
  if (!processingOn) return;
  if (!vp) {
    CapturerLogSwitch(c, QelAudioProcessingSetSpecialVoiceProcessing(&c->processing, special),
                      "special voice processing", special);
  }
  CapturerLogSwitch(c, QelAudioProcessingSetVoiceProcessing(&c->processing, vp), "voice processing", vp);
  if (vp) {
    CapturerLogSwitch(c, QelAudioProcessingSetSpecialVoiceProcessing(&c->processing, special),
                      "special voice processing", special);
  }
  CapturerLogSwitch(c, QelAudioProcessingSetAutoGain(&c->processing, gain), "auto gain", gain);
}

bool CapturerStartThread(QelAudioCapturer* c) {
  if (c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform) return true;
  __atomic_store_n(&c->threadRunning, true, __ATOMIC_RELEASE);
  if (QelThreadConstruct(&c->thread, "QelAudioCapturer", QelThreadGetMaxPriority(), 0, QelAudioCapturerThread, c) ==
      nullptr) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Failed to construct thread for audio capturer %s (%s).",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  } else if (!QelThreadStart(&c->thread)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Failed to start thread for audio capturer %s (%s)", QelAudioCapturerNameText(c),
                 QelAudioCapturerIdText(c));
    QelThreadDestruct(&c->thread);
  } else {
    return true;
  }
  __atomic_store_n(&c->threadRunning, false, __ATOMIC_RELEASE);
  return false;
}

void CapturerFailStart(QelAudioCapturer* c, CapturerBuilt built) {
  c->state = QEL_AUDIOCAPTURER_Stopped;
  CapturerDestroyProcessing(c);
  CapturerUnbuild(c, built);
  QelMutexUnlock(&c->lock);
  QelAudioCapturerCoreAudioStop(&c->platform);
  __atomic_store_n(&c->running, false, __ATOMIC_RELEASE);
}

bool CapturerArgumentsValid(QelAudioCapturer* c, QelUint rate, QelUint channels, QelUint interval) {
  const char* text = nullptr;
  QelUint value = 0;
  if (rate == 0) {
    text = "sampling rate";
  } else if (channels == 0) {
    text = "number of channels";
  } else if (interval == 0 || interval % 20 != 0) {
    text = "packet interval - should be an integer multiple of 20ms.";
    value = interval;
  }
  if (text == nullptr) return true;
  CAPTURER_LOG(QEL_LOGLEVEL_Error,
               "Failed to start audio capturer %s (%s): Input parameter for \"%s\" has invalid value %u.",
               QelAudioCapturerNameText(c), QelAudioCapturerIdText(c), text, value);
  return false;
}

// The signal type and the components act at the next start only.
bool CapturerRunningRefusal(const QelAudioCapturer* c) {
  if (!c->running) return false;
  CAPTURER_LOG(QEL_LOGLEVEL_Warning,
               "Can't set voice processing status for audio capturer %s (%s) while it's currently running.",
               QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  return true;
}

}  // namespace

void QelAudioCapturerTryLockStartStop_(QelAudioCapturerGuardHolder* holder) {
  QelInt free = 0;
  while (!__atomic_compare_exchange_n(&holder->capturer->startStopGuard, &free, 1, false, __ATOMIC_ACQUIRE,
                                      __ATOMIC_RELAXED)) {
    free = 0;
    QelThreadSleep(1000000);
  }
}

void QelAudioCapturerUnlockStartStop_(QelAudioCapturerGuardHolder* holder) {
  __atomic_store_n(&holder->capturer->startStopGuard, 0, __ATOMIC_RELEASE);
}

QelBool QelAudioCapturerIsStartingOrStopping_(QelAudioCapturerGuardHolder* holder) {
  return __atomic_load_n(&holder->capturer->startStopGuard, __ATOMIC_ACQUIRE) != 0;
}

QelBool QelAudioCapturerInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_Capturer);
  if (QelAudioCapturerCoreAudioInitialize()) return true;
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_Capturer);
  return false;
}

void QelAudioCapturerUninitialize(void) {
  QelAudioCapturerCoreAudioUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_Capturer);
}

QelAudioCapturer* QelAudioCapturerConstruct(QelAudioCapturer* c, const QelAudioDeviceInfo* description,
                                            QelAllocator* allocator) {
  *c = QelAudioCapturer{};
  c->allocator = allocator;
  c->packetInterval = kCapturerDefaultInterval;
  c->volume = 100;
  c->components =
      QEL_AUDIOCAPTURER_VoiceProcessing | QEL_AUDIOCAPTURER_SpecialVoiceProcessing | QEL_AUDIOCAPTURER_AutoGain;
  c->outputRate = kCapturerDefaultOutputRate;
  QelMediaFormatConstructCStr(&c->outputFormat, "fl32");
  c->outputChannels = 1;
  c->processingRate = 16000;
  QelMediaFormatConstructCStr(&c->processingFormat, "fl32");
  c->processingChannels = 1;
  c->state = QEL_AUDIOCAPTURER_Stopped;
  c->useOldVoiceProcessing = true;
  QelMutexConstruct(&c->lock);
  int built = 0;
  if (QelStringConstructCopy(&c->name, &description->name) != nullptr && ++built &&
      QelStringConstructCopy(&c->id, &description->id) != nullptr && ++built &&
      QelStringConstructCopy(&c->manufacturer, &description->description) != nullptr && ++built &&
      QelAudioToneGeneratorConstruct(&c->tones, allocator) != nullptr && ++built &&
      QelStringConstructDefault(&c->recordings.directory, allocator) != nullptr && ++built &&
      QelAudioCapturerCoreAudioConstruct(&c->platform, &c->id, &c->name, CapturerPlatformSink, c, allocator) !=
          nullptr) {
    c->userData = reinterpret_cast<void*>(static_cast<std::intptr_t>(description->kind));
    return c;
  }
  if (built >= 5) QelStringDestruct(&c->recordings.directory);
  if (built >= 4) QelAudioToneGeneratorDestruct(&c->tones);
  if (built >= 3) QelStringDestruct(&c->manufacturer);
  if (built >= 2) QelStringDestruct(&c->id);
  if (built >= 1) QelStringDestruct(&c->name);
  QelMutexDestruct(&c->lock);
  return nullptr;
}

QelAudioCapturer* QelAudioCapturerConstructCopy(QelAudioCapturer*, const QelAudioCapturer*) { return nullptr; }

QelAudioCapturer* QelAudioCapturerAssign(QelAudioCapturer*, const QelAudioCapturer*) { return nullptr; }

void QelAudioCapturerDestruct(QelAudioCapturer* c) {
  QelAudioCapturerStop(c);
  QelAudioCapturerCoreAudioDestruct(&c->platform);
  QelStringDestruct(&c->recordings.directory);
  QelAudioToneGeneratorDestruct(&c->tones);
  QelStringDestruct(&c->manufacturer);
  QelStringDestruct(&c->id);
  QelStringDestruct(&c->name);
  QelMutexDestruct(&c->lock);
}

QelBool QelAudioCapturerEqual(const QelAudioCapturer* a, const QelAudioCapturer* b) {
  return QelStringEqual(&a->id, &b->id) && QelStringEqual(&a->name, &b->name);
}

const QelString* QelAudioCapturerGetName(const QelAudioCapturer* c) { return &c->name; }
const QelString* QelAudioCapturerGetId(const QelAudioCapturer* c) { return &c->id; }
const QelString* QelAudioCapturerGetManufacturer(const QelAudioCapturer* c) { return &c->manufacturer; }

QelUint QelAudioCapturerGetPacketInterval(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->packetInterval;
}

void QelAudioCapturerSetUserData(QelAudioCapturer* c, void* data) { c->userData = data; }
void* QelAudioCapturerGetUserData(QelAudioCapturer* c) { return c->userData; }

QelBool QelAudioCapturerIsStarted(QelAudioCapturer* c) {
  QelAudioCapturerGuardHolder holder{c};
  while (QelAudioCapturerIsStartingOrStopping_(&holder)) QelThreadSleep(1000000);
  qel::MutexLock lock(&c->lock);
  return c->running;
}

QelBool QelAudioCapturerStart(QelAudioCapturer* c, QelUint outputRate, QelUint outputChannels,
                              const QelMediaFormat* outputFormat, QelUint interval,
                              QelAudioCapturerFrameCallback callback, void* data) {
  c->pushedDuration = 0;
  c->processingTime = 0;
  QelAudioCapturerGuard guard(c);
  if (!CapturerArgumentsValid(c, outputRate, outputChannels, interval)) return false;
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  QelMutexLock(&c->lock);
  if (c->state == QEL_AUDIOCAPTURER_Started) {
    QelMutexUnlock(&c->lock);
    return true;
  }
  c->outputRate = outputRate;
  c->outputChannels = outputChannels;
  if (!QelMediaFormatEqual(outputFormat, &c->outputFormat)) {
    QelMediaFormat fl32, in16;
    QelMediaFormatConstructCStr(&fl32, "fl32");
    QelMediaFormatConstructCStr(&in16, "in16");
    if (!QelMediaFormatEqual(outputFormat, &fl32) && !QelMediaFormatEqual(outputFormat, &in16)) {
      char text[16] = {};
      QelMediaFormatToCStr(outputFormat, text);
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Invalid format: %s for audio capturer: %s", text, name);
      c->state = QEL_AUDIOCAPTURER_Stopped;
      QelMutexUnlock(&c->lock);
      return false;
    }
    c->outputFormat = *outputFormat;
  }
  c->processingRate = kCapturerProcessingRate;
  c->packetInterval = interval;
  c->callback = callback;
  c->userData = data;
  c->elapsedTime = 0;
  __atomic_store_n(&c->running, true, __ATOMIC_RELEASE);
  if (!QelAudioCapturerCoreAudioStart(&c->platform, kCapturerWishRate, kCapturerWishChannels)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Failed to start audio capturer %s (%s): OS specific failure.", name, id);
    c->state = QEL_AUDIOCAPTURER_Stopped;
    __atomic_store_n(&c->running, false, __ATOMIC_RELEASE);
    QelMutexUnlock(&c->lock);
    return false;
  }
  c->deviceRate = c->platform.sampleRate;
  c->deviceChannels = c->platform.numberOfChannels;
  QelMediaFormatConstructCStr(&c->deviceFormat, c->platform.sampleFormat == QEL_AUDIOPCM_Float32 ? "fl32" : "in16");
  QelAudioCapturerLogVoiceProcessingUsage(c);
  QelAudioCapturerLogAutoGainUsage(c);
  c->processingRate = CapturerProcessingRate(c);
  const CapturerBuilt built = CapturerBuild(c);
  if (!c->processingBuilt) {
    CapturerFailStart(c, built);
    return false;
  }
  if (c->playbackDevice != nullptr && c->voiceProcessingMode != QEL_AUDIOCAPTURER_ModePlatform &&
      c->signalType == QEL_AUDIOCAPTURER_SignalVoice) {
    if (QelAudioProcessingAddPlayback(&c->processing)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Info, "Added playback processing to audio capturer %s (%s).", name, id);
    } else {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning, "unable to add playback to audio capturer %s (%s) processing.", name, id);
    }
  }
  CapturerConfigureProcessing(c);
  QelAudioCapturerSetDebugRecording(c, c->debugRecordingRequested);
  if (!CapturerStartThread(c)) {
    QelAudioCapturerStopDebugRecordings(c);
    CapturerFailStart(c, built);
    return false;
  }
  c->state = QEL_AUDIOCAPTURER_Started;
  char format[16] = {};
  QelMediaFormatToCStr(&c->outputFormat, format);
  CAPTURER_LOG(QEL_LOGLEVEL_Info,
               "Audio capturer %s (%s) started with sample rate:  %u(output)/%u(processing)/%u(device), number of "
               "channels: %u(output)/%u(processing)%u(device), format: %s, packet interval: %u and registered playback "
               "device: %s.",
               name, id, c->outputRate, c->processingRate, c->deviceRate, c->outputChannels, c->processingChannels,
               c->deviceChannels, format, c->packetInterval,
               c->playbackDevice != nullptr ? QelStringCStr(&c->playbackDevice->name) : "none");
  c->droppedDuration = 0;
  QelMutexUnlock(&c->lock);
  return true;
}

void QelAudioCapturerStop(QelAudioCapturer* c) {
  QelAudioCapturerGuard guard(c);
  QelMutexLock(&c->lock);
  if (c->state != QEL_AUDIOCAPTURER_Started) {
    QelMutexUnlock(&c->lock);
    return;
  }
  const bool wasRunning = c->running;
  c->state = QEL_AUDIOCAPTURER_Stopping;
  __atomic_store_n(&c->running, false, __ATOMIC_RELEASE);
  QelMutexUnlock(&c->lock);
  if (c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform) {
    if (wasRunning) QelAudioCapturerCoreAudioStop(&c->platform);
    qel::MutexLock lock(&c->lock);
    c->callback = nullptr;
  } else {
    if (__atomic_load_n(&c->threadRunning, __ATOMIC_ACQUIRE)) {
      __atomic_store_n(&c->threadRunning, false, __ATOMIC_RELEASE);
      QelThreadJoin(&c->thread);
      QelThreadDestruct(&c->thread);
    }
    {
      qel::MutexLock lock(&c->lock);
      c->callback = nullptr;
    }
    if (wasRunning) QelAudioCapturerCoreAudioStop(&c->platform);
  }
  QelAudioCapturerStopDebugRecordings(c);
  CapturerDestroyProcessing(c);
  if (wasRunning) CapturerUnbuild(c, CapturerBuilt::OutputFactory);
  CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) stopped.", QelAudioCapturerNameText(c),
               QelAudioCapturerIdText(c));
  qel::MutexLock lock(&c->lock);
  c->state = QEL_AUDIOCAPTURER_Stopped;
}

QelUint QelAudioCapturerGetVolume(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->volume;
}

void QelAudioCapturerSetVolume(QelAudioCapturer* c, QelUint volume) {
  qel::MutexLock lock(&c->lock);
  c->volume = volume > 100 ? 100 : volume;
}

void QelAudioCapturerMute(QelAudioCapturer* c) { __atomic_store_n(&c->muted, true, __ATOMIC_RELEASE); }
void QelAudioCapturerUnmute(QelAudioCapturer* c) { __atomic_store_n(&c->muted, false, __ATOMIC_RELEASE); }
QelBool QelAudioCapturerIsMuted(QelAudioCapturer* c) { return __atomic_load_n(&c->muted, __ATOMIC_ACQUIRE); }

QelUint QelAudioCapturerGetSampleRate(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->outputRate;
}

QelMediaFormat QelAudioCapturerGetFormat(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->outputFormat;
}

QelUint QelAudioCapturerGetNumberOfChannels(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->outputChannels;
}

QelBool QelAudioCapturerCanGetMasterVolume(QelAudioCapturer*, QelBool* can) {
  *can = true;
  return true;
}

QelBool QelAudioCapturerCanSetMasterVolume(QelAudioCapturer*, QelBool* can) {
  *can = true;
  return true;
}

QelBool QelAudioCapturerGetMasterVolume(QelAudioCapturer* c, QelUint* volume) {
  return QelAudioCapturerCoreAudioGetMasterVolume(&c->platform, volume);
}

QelBool QelAudioCapturerSetMasterVolume(QelAudioCapturer* c, QelUint volume) {
  return QelAudioCapturerCoreAudioSetMasterVolume(&c->platform, volume);
}

QelBool QelAudioCapturerSetSignalType(QelAudioCapturer* c, QelInt type) {
  qel::MutexLock lock(&c->lock);
  if (CapturerRunningRefusal(c)) return false;
  c->signalType = type;
  if (type == QEL_AUDIOCAPTURER_SignalOther) c->components = 0;
  return true;
}

QelInt QelAudioCapturerGetSignalType(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->signalType;
}

QelBool QelAudioCapturerSetVoiceProcessingComponents(QelAudioCapturer* c, QelUint64 components) {
  qel::MutexLock lock(&c->lock);
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  if (CapturerRunningRefusal(c)) return false;
  const bool special = (components & QEL_AUDIOCAPTURER_SpecialVoiceProcessing) != 0;
  if (components > 7) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning, "Can't set signal processing for audio capturer %s (%s), invalid input.", name,
                 id);
  } else if (special && (components & QEL_AUDIOCAPTURER_VoiceProcessing) == 0) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Can't set signal processing for audio capturer %s (%s) for special voice processing to be on voice "
                 "processing also should be on.",
                 name, id);
  } else if (c->signalType == QEL_AUDIOCAPTURER_SignalOther) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Can't set signal processing for audio capturer %s (%s) when the device type is other.", name, id);
  } else if (special && c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform) {
    CAPTURER_LOG(QEL_LOGLEVEL_Warning,
                 "Can't set signal processing for audio capturer %s (%s) special signal processing is not supported "
                 "when voice processing mode is platform.",
                 name, id);
  } else {
    c->components = components;
    return true;
  }
  return false;
}

QelUint64 QelAudioCapturerGetVoiceProcessingComponents(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->components;
}

QelBool QelAudioCapturerSetVoiceProcessingMode(QelAudioCapturer* c, QelInt mode) {
  qel::MutexLock lock(&c->lock);
  const char* name = QelAudioCapturerNameText(c);
  const char* id = QelAudioCapturerIdText(c);
  if (c->running) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) can't set voice processing mode when running", name, id);
    return false;
  }
  const bool platform = mode == QEL_AUDIOCAPTURER_ModePlatform;
  if (mode == QEL_AUDIOCAPTURER_ModeOwn || (platform && c->platformVoiceProcessingAvailable)) {
    c->components &= ~static_cast<QelUint64>(QEL_AUDIOCAPTURER_SpecialVoiceProcessing);
    c->voiceProcessingMode = mode;
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) voice processing mode set to %s.", name, id,
                 platform ? "Platform" : "Zoket");
    return true;
  }
  CAPTURER_LOG(QEL_LOGLEVEL_Warning, "Audio capturer %s (%s): Can't set voice processing mode to %s.", name, id,
               platform ? "Platform" : "Invalid");
  return false;
}

QelInt QelAudioCapturerGetVoiceProcessingMode(QelAudioCapturer* c) {
  qel::MutexLock lock(&c->lock);
  return c->voiceProcessingMode;
}

QelBool QelAudioCapturerUsesOwnVoiceProcessing(QelAudioCapturer* c) {
  return QelAudioCapturerGetVoiceProcessingMode(c) != QEL_AUDIOCAPTURER_ModePlatform;
}

QelBool QelAudioCapturerUsesPlatformVoiceProcessing(QelAudioCapturer* c) {
  return QelAudioCapturerGetVoiceProcessingMode(c) == QEL_AUDIOCAPTURER_ModePlatform;
}

QelBool QelAudioCapturerUseOldVoiceProcessing(QelAudioCapturer* c, QelBool old) {
  qel::MutexLock lock(&c->lock);
  if (c->running) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) can't switch to/from old voice processing when running",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
    return false;
  }
  c->useOldVoiceProcessing = old;
  return true;
}

QelBool QelAudioCapturerIsUsingOldVoiceProcessing(QelAudioCapturer* c, QelBool* old) {
  qel::MutexLock lock(&c->lock);
  *old = c->useOldVoiceProcessing;
  return true;
}

QelBool QelAudioCapturerIsPlatformAutoGainAvailable(QelAudioCapturer* c) { return c->platformAutoGainAvailable; }

QelUint QelAudioCapturerGetClockSkew(QelAudioCapturer* c) {
  return __atomic_load_n(&c->measuredRate, __ATOMIC_ACQUIRE);
}

void QelAudioCapturerLogVoiceProcessingUsage(QelAudioCapturer* c) {
  if (c->voiceProcessingMode == QEL_AUDIOCAPTURER_ModePlatform) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) is relying on OS for voice processing.",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  } else {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) relying on Zoket SDK for voice processing.",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  }
}

void QelAudioCapturerLogAutoGainUsage(QelAudioCapturer* c) {
  CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s) relying on Zoket SDK for auto gain control.",
               QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
}

QelBool QelAudioCapturerPlayTone(QelAudioCapturer* c, char tone, QelUint duration) {
  // The generator counts rate / 1000 samples per millisecond.
  return QelAudioToneGeneratorAddTone(&c->tones, tone, duration, c->processingRate);
}

QelBool QelAudioCapturerPlayToneContinuously(QelAudioCapturer* c, char tone) {
  return QelAudioToneGeneratorAddContinuousTone(&c->tones, tone);
}

void QelAudioCapturerStopTones(QelAudioCapturer* c) { QelAudioToneGeneratorStop(&c->tones); }
