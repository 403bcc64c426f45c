#include "AudioDevice/QelAudioPlaybackDevice.h"

#include "Audio/QelAudioMixFloat.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "Os/QelElementTraits.h"
#include "Os/QelTimeInline.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelAudioPlaybackDeviceFrameCallback>
    : qel::PlainElementTraits<QelAudioPlaybackDeviceFrameCallback> {};
template <>
struct qel::ElementTraits<QelAudioPlaybackDeviceStateCallback>
    : qel::PlainElementTraits<QelAudioPlaybackDeviceStateCallback> {};
QEL_VECTOR_DEFINE(QelAudioPlaybackDeviceFrameCallback)
QEL_VECTOR_DEFINE(QelAudioPlaybackDeviceStateCallback)

#define PLAYBACK_DEVICE_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_PlaybackDevice, __VA_ARGS__)

namespace {

constexpr QelTime kPlaybackDeviceMs = 1000000;

const char* PlaybackDeviceName(const QelAudioPlaybackDevice* device) { return QelStringCStr(&device->name); }
const char* PlaybackDeviceId(const QelAudioPlaybackDevice* device) { return QelStringCStr(&device->id); }

QelListNode_QelVoidPtr* PlaybackDeviceFindActive(QelAudioPlaybackDevice* device, const QelAudioPlaybackStream* stream) {
  QelList_QelVoidPtr* list = &device->activeStreams;
  for (QelListNode_QelVoidPtr* node = QelList_QelVoidPtrBegin(list); node != QelList_QelVoidPtrEnd(list);
       node = QelList_QelVoidPtrNext(node)) {
    if (node->element == stream) return node;
  }
  return nullptr;
}

QelSizeT PlaybackDeviceStreamCount(const QelAudioPlaybackDevice* device) {
  return static_cast<QelSizeT>(device->streams.end - device->streams.begin);
}

void PlaybackDeviceFreeMixBuffers(QelAudioPlaybackDevice* device) {
  for (QelFloat32*& buffer : device->mixBuffers) {
    if (buffer != nullptr) {
      QelAllocatorDeallocate(device->allocator, buffer, QEL_AUDIOPLAYBACKDEVICE_MIX_SAMPLES * sizeof(QelFloat32));
    }
    buffer = nullptr;
  }
}

void PlaybackDeviceTellState(QelAudioPlaybackDevice* device, QelInt event) {
  const QelSizeT count = static_cast<QelSizeT>(device->stateCallbacks.end - device->stateCallbacks.begin);
  for (QelSizeT i = 0; i < count; ++i) device->stateCallbacks.begin[i](device, event, device->callbackData.begin[i]);
}

// The streams a device starts with: the members that later steps undo.
QelBool PlaybackDeviceBuildMembers(QelAudioPlaybackDevice* device) {
  QelVector_QelVoidPtrConstructDefault(&device->streams, device->allocator);
  QelList_QelVoidPtrConstruct(&device->activeStreams, device->allocator);
  QelVector_QelAudioPlaybackDeviceFrameCallbackConstructDefault(&device->frameCallbacks, device->allocator);
  QelVector_QelVoidPtrConstructDefault(&device->callbackData, device->allocator);
  QelVector_QelAudioPlaybackDeviceStateCallbackConstructDefault(&device->stateCallbacks, device->allocator);
  for (QelFloat32*& buffer : device->mixBuffers) buffer = nullptr;
  if (QelAudioToneGeneratorConstruct(&device->toneGenerator, device->allocator) == nullptr) return false;
  for (QelFloat32*& buffer : device->mixBuffers) {
    buffer = static_cast<QelFloat32*>(
        QelAllocatorAllocate(device->allocator, QEL_AUDIOPLAYBACKDEVICE_MIX_SAMPLES * sizeof(QelFloat32)));
    if (buffer == nullptr) break;
  }
  if (device->mixBuffers[QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS - 1] != nullptr &&
      QelAudioPlaybackDeviceCoreAudioConstruct(device) != nullptr) {
    return true;
  }
  PlaybackDeviceFreeMixBuffers(device);
  QelAudioToneGeneratorDestruct(&device->toneGenerator);
  return false;
}

void PlaybackDeviceDestroyMembers(QelAudioPlaybackDevice* device) {
  QelAudioPlaybackDeviceCoreAudioDestruct(device);
  PlaybackDeviceFreeMixBuffers(device);
  QelAudioToneGeneratorDestruct(&device->toneGenerator);
  QelVector_QelAudioPlaybackDeviceStateCallbackDestruct(&device->stateCallbacks);
  QelVector_QelVoidPtrDestruct(&device->callbackData);
  QelVector_QelAudioPlaybackDeviceFrameCallbackDestruct(&device->frameCallbacks);
  QelList_QelVoidPtrDestruct(&device->activeStreams);
  QelVector_QelVoidPtrDestruct(&device->streams);
}

void PlaybackDeviceDeleteStream(QelAudioPlaybackDevice* device, QelAudioPlaybackStream* stream) {
  QelAudioPlaybackStreamDestruct(stream);
  QelAllocatorDeallocate(device->allocator, stream, sizeof(QelAudioPlaybackStream));
}

// Gap and clock figures of one request.
void PlaybackDeviceNoteRequest(QelAudioPlaybackDevice* device, QelInt64 now, QelUint count) {
  const QelUint perSecond = device->numberOfChannels * device->sampleRate;
  QelAudioRequestTiming& timing = device->timing;
  if (timing.previousRequest != 0 && device->previousRequestSize != 0) {
    const QelUint64 elapsed = static_cast<QelUint64>(now - timing.previousRequest) * perSecond / 1000000000;
    if (elapsed > static_cast<QelUint64>(device->previousRequestSize) * 6 / 5) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info,
                          "Audio playback device %s (%s) last time had asked for %u samples but %u samples worth of "
                          "time has passed, a gap in playback is possible.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device), device->previousRequestSize,
                          static_cast<QelUint>(elapsed));
    }
  }
  if (timing.clockStart == 0) {
    timing.clockStart = now;
  } else if (now - timing.clockStart > 10000000000LL) {
    timing.measuredClock =
        static_cast<QelInt>(static_cast<QelInt64>(timing.samples) * 1000000000 /
                            (static_cast<QelInt64>(device->numberOfChannels) * (now - timing.clockStart)));
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info, "Audio playback device %s (%s) clock skew %u samples/sec",
                        PlaybackDeviceName(device), PlaybackDeviceId(device),
                        static_cast<QelUint>(timing.measuredClock));
    timing.clockStart = now;
    timing.samples = 0;
  }
  timing.samples += count;
  timing.previousRequest = now;
}

// The echo reference is stamped on the clock that paces the endpoint, the
// time base of the capture side's device times as well.
QelInt64 PlaybackDeviceReferenceTime(const QelAudioPlaybackDevice* device, QelInt64 monotonic) {
  const QelAudioClock* clock = device->platform != nullptr ? device->platform->clock : nullptr;
  return clock != nullptr ? clock->now(clock->context) : monotonic;
}

void PlaybackDeviceCallFrameCallbacks(QelAudioPlaybackDevice* device, const QelFloat32* out, QelUint count,
                                      QelBool speech, QelInt64 now, QelBool* failed) {
  const QelSizeT callbacks = static_cast<QelSizeT>(device->frameCallbacks.end - device->frameCallbacks.begin);
  if (callbacks == 0 || !device->frameFactoryBuilt) return;
  if (device->frameFactory.numberOfSamples != count &&
      !QelAudioFrameFactorySetNumberOfSamples(&device->frameFactory, count)) {
    *failed = true;
    return;
  }
  QelAudioFrame* factoryFrame = QelAudioFrameFactoryGetFrame(&device->frameFactory);
  QelAudioFrame frame{};
  if (factoryFrame == nullptr || QelAudioFrameConstructCopy(&frame, factoryFrame) == nullptr) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning, "Audio playback device %s: problem construct copy audio frame.",
                        PlaybackDeviceName(device));
    *failed = true;
    return;
  }
  QelAudioFrameCopyFromBuffer(&frame, out, count, &device->format);
  QelAudioFrameSetSpeechDetected(&frame, speech);
  QelMediaFrameSetTimes(&frame, 0, now);
  for (QelSizeT i = 0; i < callbacks; ++i)
    device->frameCallbacks.begin[i](device, &frame, device->callbackData.begin[i]);
  QelAudioFrameDestruct(&frame);
}

}  // namespace

QelBool QelAudioPlaybackDeviceInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_PlaybackDevice);
  return QelAudioPlaybackStreamInitialize() && QelAudioPlaybackDeviceCoreAudioInitialize();
}

void QelAudioPlaybackDeviceUninitialize(void) {
  QelAudioPlaybackDeviceCoreAudioUninitialize();
  QelAudioPlaybackStreamUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_PlaybackDevice);
}

QelAudioPlaybackDevice* QelAudioPlaybackDeviceConstruct(QelAudioPlaybackDevice* device,
                                                        const QelAudioDeviceInfo* description,
                                                        QelAllocator* allocator) {
  const char* name = QelStringCStr(&description->name);
  const char* id = QelStringCStr(&description->id);
  device->allocator = allocator;
  device->state = QEL_AUDIOPLAYBACKDEVICE_Stopped;
  device->started = false;
  device->startInProgress = 0;
  device->volume = 100;
  device->paused = false;
  device->sampleRate = device->numberOfChannels = 0;
  QelMediaFormatConstruct(&device->format, QEL_AUDIOFORMAT_Fl32);
  device->packetInterval = 20;
  device->previousRequestSize = 0;
  QelAudioRequestTimingConstruct(&device->timing);
  device->neverSet = false;
  device->soundStream = nullptr;
  device->soundLooping = false;
  device->soundThreadBuilt = false;
  device->soundFrame = QelAudioFrame{};
  device->streamsPaused = false;
  device->frameFactoryBuilt = false;
  device->platform = nullptr;
  device->platformThread = nullptr;
  device->kind = description->kind;
  if (QelStringConstructCopy(&device->id, &description->id) == nullptr) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                        "Failed to construct audio playback device %s (%s): ID construction failed.", name, id);
    return nullptr;
  }
  if (QelStringConstructCopy(&device->name, &description->name) != nullptr) {
    if (QelStringConstructCopy(&device->manufacturer, &description->description) != nullptr) {
      if (QelMutexConstruct(&device->lock) != nullptr) {
        if (PlaybackDeviceBuildMembers(device)) return device;
        QelMutexDestruct(&device->lock);
      } else {
        PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                            "Failed to construct audio playback device %s (%s): Mutex construction failed.", name, id);
      }
      QelStringDestruct(&device->manufacturer);
    } else {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                          "Failed to construct audio playback device %s (%s): Manufacturer construction failed.", name,
                          id);
    }
    QelStringDestruct(&device->name);
  } else {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                        "Failed to construct audio playback device %s (%s): Name construction failed.", name, id);
  }
  QelStringDestruct(&device->id);
  return nullptr;
}

void QelAudioPlaybackDeviceDestruct(QelAudioPlaybackDevice* device) {
  QelAudioPlaybackDeviceStop(device);
  while (PlaybackDeviceStreamCount(device) != 0) {
    QelAudioPlaybackDeviceRemoveStream(device, static_cast<QelAudioPlaybackStream*>(device->streams.end[-1]));
  }
  PlaybackDeviceDestroyMembers(device);
  QelMutexDestruct(&device->lock);
  QelStringDestruct(&device->manufacturer);
  QelStringDestruct(&device->name);
  QelStringDestruct(&device->id);
  device->kind = 0;
}

QelBool QelAudioPlaybackDeviceEqual(const QelAudioPlaybackDevice* a, const QelAudioPlaybackDevice* b) {
  return QelStringEqual(&a->id, &b->id) && QelStringEqual(&a->name, &b->name);
}

const QelString* QelAudioPlaybackDeviceGetName(const QelAudioPlaybackDevice* device) { return &device->name; }
const QelString* QelAudioPlaybackDeviceGetId(const QelAudioPlaybackDevice* device) { return &device->id; }
const QelString* QelAudioPlaybackDeviceGetManufacturer(const QelAudioPlaybackDevice* device) {
  return &device->manufacturer;
}

QelBool QelAudioPlaybackDeviceStart(QelAudioPlaybackDevice* device) {
  while (__atomic_load_n(&device->state, __ATOMIC_SEQ_CST) == QEL_AUDIOPLAYBACKDEVICE_Stopping) {
    QelThreadSleep(500 * kPlaybackDeviceMs);
  }
  __atomic_add_fetch(&device->startInProgress, 1, __ATOMIC_SEQ_CST);
  {
    qel::MutexLock lock(&device->lock);
    if (device->state == QEL_AUDIOPLAYBACKDEVICE_Started) {
      __atomic_sub_fetch(&device->startInProgress, 1, __ATOMIC_SEQ_CST);
      return true;
    }
    device->previousRequestSize = 0;
    if (!QelAudioPlaybackDeviceCoreAudioStart(device)) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Failed to start audio playback device %s (%s): OS specific failure.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device));
      device->state = QEL_AUDIOPLAYBACKDEVICE_Stopped;
      __atomic_sub_fetch(&device->startInProgress, 1, __ATOMIC_SEQ_CST);
      return false;
    }
    device->state = QEL_AUDIOPLAYBACKDEVICE_Started;
    if (device->sampleRate == 0)
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning, "Playback device didn't update the sampling rate.");
    device->frameFactoryBuilt =
        QelAudioFrameFactoryConstruct(&device->frameFactory, device->sampleRate, device->numberOfChannels,
                                      &device->format, 1024, PlaybackDeviceName(device), device->allocator) != nullptr;
    if (!device->frameFactoryBuilt) {
      device->state = QEL_AUDIOPLAYBACKDEVICE_Stopping;
      QelAudioPlaybackDeviceCoreAudioStop(device);
      device->state = QEL_AUDIOPLAYBACKDEVICE_Stopped;
      __atomic_sub_fetch(&device->startInProgress, 1, __ATOMIC_SEQ_CST);
      return false;
    }
    device->soundStream = QelAudioPlaybackDeviceAddStream(device, "SOUND", 0);
    if (device->soundStream != nullptr) QelAudioPlaybackStreamSetDejitter(device->soundStream, false);
    __atomic_store_n(&device->started, true, __ATOMIC_RELEASE);
    PlaybackDeviceTellState(device, QEL_AUDIOPLAYBACKDEVICE_Started);
  }
  for (QelSizeT i = 0; i < PlaybackDeviceStreamCount(device); ++i) {
    auto* stream = static_cast<QelAudioPlaybackStream*>(device->streams.begin[i]);
    if (!QelAudioPlaybackStreamIsStarted(stream) && !QelAudioPlaybackStreamStart(stream)) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "pb device: %s unable to start stream: %s", PlaybackDeviceName(device),
                          QelStringCStr(QelAudioPlaybackStreamGetName(stream)));
    }
  }
  __atomic_sub_fetch(&device->startInProgress, 1, __ATOMIC_SEQ_CST);
  PLAYBACK_DEVICE_LOG(
      QEL_LOGLEVEL_Info, "Audio playback device %s (%s) started with sample rate:  %u, number of channels: %u.",
      PlaybackDeviceName(device), PlaybackDeviceId(device), device->sampleRate, device->numberOfChannels);
  return true;
}

void QelAudioPlaybackDeviceStop(QelAudioPlaybackDevice* device) {
  QelBool wasStarted = false;
  {
    qel::MutexLock lock(&device->lock);
    if (device->state != QEL_AUDIOPLAYBACKDEVICE_Started) return;
    wasStarted = device->started;
    __atomic_store_n(&device->state, QEL_AUDIOPLAYBACKDEVICE_Stopping, __ATOMIC_SEQ_CST);
  }
  if (wasStarted) QelAudioPlaybackDeviceCoreAudioStop(device);
  QelAudioPlaybackDeviceStopSound(device);
  qel::MutexLock lock(&device->lock);
  __atomic_store_n(&device->started, false, __ATOMIC_RELEASE);
  if (device->frameFactoryBuilt) QelAudioFrameFactoryDestruct(&device->frameFactory);
  device->frameFactoryBuilt = false;
  for (QelSizeT i = 0; i < PlaybackDeviceStreamCount(device); ++i) {
    QelAudioPlaybackStreamStop(static_cast<QelAudioPlaybackStream*>(device->streams.begin[i]));
  }
  if (device->soundStream != nullptr) QelAudioPlaybackDeviceRemoveStream(device, device->soundStream);
  device->soundStream = nullptr;
  PlaybackDeviceTellState(device, QEL_AUDIOPLAYBACKDEVICE_Stopping);
  PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info, "Audio Playback device stopped: %s (%s)", PlaybackDeviceName(device),
                      PlaybackDeviceId(device));
  __atomic_store_n(&device->state, QEL_AUDIOPLAYBACKDEVICE_Stopped, __ATOMIC_SEQ_CST);
}

QelBool QelAudioPlaybackDeviceIsStarted(QelAudioPlaybackDevice* device) {
  while (__atomic_load_n(&device->startInProgress, __ATOMIC_SEQ_CST) > 0) QelThreadSleep(kPlaybackDeviceMs);
  qel::MutexLock lock(&device->lock);
  return device->started;
}

QelUint QelAudioPlaybackDeviceGetSampleRate(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->sampleRate;
}

QelUint QelAudioPlaybackDeviceGetNumberOfChannels(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->numberOfChannels;
}

QelMediaFormat QelAudioPlaybackDeviceGetFormat(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->format;
}

QelUint QelAudioPlaybackDeviceGetPacketInterval(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->packetInterval;
}

QelUint QelAudioPlaybackDeviceGetVolume(QelAudioPlaybackDevice* device) {
  return __atomic_load_n(&device->volume, __ATOMIC_ACQUIRE);
}

void QelAudioPlaybackDeviceSetVolume(QelAudioPlaybackDevice* device, QelUint volume) {
  __atomic_store_n(&device->volume, volume > 100 ? 100 : volume, __ATOMIC_RELEASE);
}

void QelAudioPlaybackDevicePause(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  device->paused = true;
}

void QelAudioPlaybackDeviceResume(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  device->paused = false;
}

QelBool QelAudioPlaybackDeviceIsPaused(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->paused;
}

QelAudioPlaybackStream* QelAudioPlaybackDeviceAddStream(QelAudioPlaybackDevice* device, const char* name, QelUint tag) {
  qel::MutexLock lock(&device->lock);
  // Each stream may need a mixing buffer in one period.
  if (PlaybackDeviceStreamCount(device) >= QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Audio playback device %s (%s) refuses stream %s: %u streams at most.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device), name,
                        QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS);
    return nullptr;
  }
  auto* stream =
      static_cast<QelAudioPlaybackStream*>(QelAllocatorAllocate(device->allocator, sizeof(QelAudioPlaybackStream)));
  if (stream == nullptr) return nullptr;
  if (QelAudioPlaybackStreamConstruct(stream, tag, device, name, device->allocator) == nullptr) {
    QelAllocatorDeallocate(device->allocator, stream, sizeof(QelAudioPlaybackStream));
    return nullptr;
  }
  void* element = stream;
  if (!QelVector_QelVoidPtrPushBack(&device->streams, &element)) {
    PlaybackDeviceDeleteStream(device, stream);
    return nullptr;
  }
  if (device->streamsPaused) QelAudioPlaybackStreamPause(stream);
  if (device->started && !QelAudioPlaybackStreamStart(stream)) {
    QelVector_QelVoidPtrErase(&device->streams, device->streams.end - 1);
    PlaybackDeviceDeleteStream(device, stream);
    return nullptr;
  }
  return stream;
}

QelBool QelAudioPlaybackDeviceRemoveStream(QelAudioPlaybackDevice* device, QelAudioPlaybackStream* stream) {
  if (QelAudioPlaybackStreamIsStarted(stream)) QelAudioPlaybackStreamStop(stream);
  qel::MutexLock lock(&device->lock);
  if (device->streamsPaused) QelAudioPlaybackStreamResume(stream);
  QelVoidPtr* at = device->streams.begin;
  while (at != device->streams.end && *at != stream) ++at;
  if (at == device->streams.end) return false;
  if (QelListNode_QelVoidPtr* node = PlaybackDeviceFindActive(device, stream)) {
    QelList_QelVoidPtrErase(&device->activeStreams, node);
  }
  PlaybackDeviceDeleteStream(device, stream);
  QelVector_QelVoidPtrErase(&device->streams, at);
  return true;
}

void QelAudioPlaybackDeviceActivateStream(QelAudioPlaybackDevice* device, QelAudioPlaybackStream* stream) {
  qel::MutexLock lock(&device->lock);
  if (QelAudioPlaybackStreamIsActive(stream)) return;
  void* element = stream;
  if (QelList_QelVoidPtrInsert(&device->activeStreams, QelList_QelVoidPtrEnd(&device->activeStreams), &element) !=
      nullptr) {
    QelAudioPlaybackStreamSetActiveStatus(stream, true);
  }
}

QelUint QelAudioPlaybackDeviceGetNumberOfStreams(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return static_cast<QelUint>(PlaybackDeviceStreamCount(device));
}

QelAudioPlaybackStream* QelAudioPlaybackDeviceGetStreamAt(QelAudioPlaybackDevice* device, QelUint index) {
  qel::MutexLock lock(&device->lock);
  if (index >= PlaybackDeviceStreamCount(device)) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Position %u exceeds the number of present audio playback devices", index);
    return nullptr;
  }
  return static_cast<QelAudioPlaybackStream*>(device->streams.begin[index]);
}

QelBool QelAudioPlaybackDeviceGetActiveStreamDebug(QelAudioPlaybackDevice* device, QelVector_QelVoidPtr* statistics) {
  qel::MutexLock lock(&device->lock);
  QelList_QelVoidPtr* list = &device->activeStreams;
  for (QelListNode_QelVoidPtr* node = QelList_QelVoidPtrBegin(list); node != QelList_QelVoidPtrEnd(list);
       node = QelList_QelVoidPtrNext(node)) {
    auto* stream = static_cast<QelAudioPlaybackStream*>(node->element);
    auto* record = static_cast<QelAudioBufferStatistics*>(
        QelAllocatorAllocate(device->allocator, sizeof(QelAudioBufferStatistics)));
    if (record == nullptr) return false;
    if (QelAudioBufferStatisticsConstruct(record, "", device->allocator) == nullptr) {
      QelAllocatorDeallocate(device->allocator, record, sizeof(QelAudioBufferStatistics));
      return false;
    }
    const QelBool got = QelAudioPlaybackStreamGetDebugInfo(stream, record);
    void* element = record;
    if (got && QelVector_QelVoidPtrPushBack(statistics, &element)) continue;
    QelAudioBufferStatisticsDestruct(record);
    QelAllocatorDeallocate(device->allocator, record, sizeof(QelAudioBufferStatistics));
    if (got) return false;
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning, "Playback device %s (%s): unable to get debug info for stream %s.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device),
                        QelStringCStr(QelAudioPlaybackStreamGetName(stream)));
  }
  return true;
}

QelUint QelAudioPlaybackDeviceGetClockSkew(QelAudioPlaybackDevice* device) {
  return static_cast<QelUint>(device->timing.measuredClock);
}

QelBool QelAudioPlaybackDeviceRegisterCallbacks(QelAudioPlaybackDevice* device,
                                                QelAudioPlaybackDeviceFrameCallback frameCallback,
                                                QelAudioPlaybackDeviceStateCallback stateCallback, void* data) {
  if (data != nullptr) {
    qel::MutexLock lock(&device->lock);
    if (QelVector_QelAudioPlaybackDeviceFrameCallbackPushBack(&device->frameCallbacks, &frameCallback)) {
      if (QelVector_QelVoidPtrPushBack(&device->callbackData, &data)) {
        if (QelVector_QelAudioPlaybackDeviceStateCallbackPushBack(&device->stateCallbacks, &stateCallback)) {
          PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info, "Playback Device %s: callback registration successfull.",
                              PlaybackDeviceName(device));
          return true;
        }
        QelVector_QelVoidPtrErase(&device->callbackData, device->callbackData.end - 1);
      }
      QelVector_QelAudioPlaybackDeviceFrameCallbackErase(&device->frameCallbacks, device->frameCallbacks.end - 1);
    }
  }
  PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Playback Device %s: unable to register callback to playback device.",
                      PlaybackDeviceName(device));
  return false;
}

void QelAudioPlaybackDeviceUnregisterCallbacks(QelAudioPlaybackDevice* device,
                                               QelAudioPlaybackDeviceFrameCallback frameCallback,
                                               QelAudioPlaybackDeviceStateCallback stateCallback, void* data) {
  qel::MutexLock lock(&device->lock);
  const QelSizeT count = static_cast<QelSizeT>(device->frameCallbacks.end - device->frameCallbacks.begin);
  for (QelSizeT i = 0; i < count; ++i) {
    if (device->frameCallbacks.begin[i] == frameCallback && device->stateCallbacks.begin[i] == stateCallback &&
        device->callbackData.begin[i] == data) {
      QelVector_QelAudioPlaybackDeviceFrameCallbackErase(&device->frameCallbacks, device->frameCallbacks.begin + i);
      QelVector_QelVoidPtrErase(&device->callbackData, device->callbackData.begin + i);
      QelVector_QelAudioPlaybackDeviceStateCallbackErase(&device->stateCallbacks, device->stateCallbacks.begin + i);
      return;
    }
  }
  PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Playback Device %s: did not find the callback/data in the callback vector.",
                      PlaybackDeviceName(device));
}

QelBool QelAudioPlaybackDeviceGetSamples(QelAudioPlaybackDevice* device, QelFloat32* out, QelUint count) {
  const QelInt64 now = QelTimeGetCurrentMonotonicTime();
  const QelUint perSecond = device->numberOfChannels * device->sampleRate;
  const QelInt64 duration = perSecond == 0 ? 0 : static_cast<QelInt64>(count) * 1000000000 / perSecond;
  if (!__atomic_load_n(&device->started, __ATOMIC_ACQUIRE) ||
      __atomic_load_n(&device->startInProgress, __ATOMIC_SEQ_CST) > 0) {
    for (QelUint i = 0; i < count; ++i) out[i] = 0.0f;
    return false;
  }
  PlaybackDeviceNoteRequest(device, now, count);
  if (count > QEL_AUDIOPLAYBACKDEVICE_MIX_SAMPLES) return false;
  {
    qel::MutexLock lock(&device->lock);
    QelBool speech = false;
    if (!QelAudioPlaybackDeviceMixSamplesFromStreams(device, out, count, &speech)) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning, "Audio playback device %s: problem mixing samples from streams",
                          PlaybackDeviceName(device));
      for (QelUint i = 0; i < count; ++i) out[i] = 0.0f;
    }
    QelBool failed = false;
    PlaybackDeviceCallFrameCallbacks(device, out, count, speech, PlaybackDeviceReferenceTime(device, now), &failed);
    if (failed) return false;
  }
  const QelInt64 took = QelTimeGetCurrentMonotonicTime() - now;
  if (took > duration) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning,
                        "Audio playback device %s (%s): Playback get samples function took longer than the time "
                        "reflected by the number of samples requested by %i microseconds.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device),
                        static_cast<QelInt>((took - duration) / 1000));
  }
  device->previousRequestSize = count;
  return true;
}

QelBool QelAudioPlaybackDeviceMixSamplesFromStreams(QelAudioPlaybackDevice* device, QelFloat32* out, QelUint count,
                                                    QelBool* speech) {
  qel::MutexLock lock(&device->lock);
  QelUint used = 0;
  *speech = false;
  QelList_QelVoidPtr* list = &device->activeStreams;
  for (QelListNode_QelVoidPtr* node = QelList_QelVoidPtrBegin(list); node != QelList_QelVoidPtrEnd(list);) {
    auto* stream = static_cast<QelAudioPlaybackStream*>(node->element);
    QelAudioPlaybackDevice* owner = QelAudioPlaybackStreamGetPlaybackDevice(stream);
    if (owner == nullptr || !QelAudioPlaybackDeviceEqual(owner, device)) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning,
                          "Playback device %s is not the playback device associated with stream %s",
                          PlaybackDeviceName(device), QelStringCStr(QelAudioPlaybackStreamGetName(stream)));
      node = QelList_QelVoidPtrNext(node);
      continue;
    }
    QelBool streamSpeech = false;
    if (used < QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS &&
        QelAudioPlaybackStreamGetSamples(stream, device->mixBuffers[used], count, &streamSpeech)) {
      *speech = *speech || streamSpeech;
      ++used;
      node = QelList_QelVoidPtrNext(node);
    } else {
      QelAudioPlaybackStreamSetActiveStatus(stream, false);
      node = QelList_QelVoidPtrErase(list, node);
    }
  }
  if (QelAudioToneGeneratorIsActive(&device->toneGenerator)) {
    if (used >= QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Warning,
                          "Audio playback device %s (%s): Unable to play tone, max number of buffers reached.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device));
    } else if (QelAudioToneGeneratorGetSamples(&device->toneGenerator, device->mixBuffers[used],
                                               count / device->numberOfChannels, device->sampleRate,
                                               device->numberOfChannels)) {
      ++used;
    } else {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Audio playback device %s (%s): Unable to get tone from the generator.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device));
    }
  }
  if (used == 0) {
    for (QelUint i = 0; i < count; ++i) out[i] = 0.0f;
  } else {
    QelAudioMixFloatBuffers(device->mixBuffers, out, count, used);
  }
  return true;
}

QelBool QelAudioPlaybackDevicePlayTone(QelAudioPlaybackDevice* device, char tone, QelUint duration) {
  return QelAudioToneGeneratorAddTone(&device->toneGenerator, tone, duration, device->sampleRate);
}

QelBool QelAudioPlaybackDevicePlayToneContinuously(QelAudioPlaybackDevice* device, char tone) {
  return QelAudioToneGeneratorAddContinuousTone(&device->toneGenerator, tone);
}

void QelAudioPlaybackDeviceStopTones(QelAudioPlaybackDevice* device) {
  QelAudioToneGeneratorStop(&device->toneGenerator);
}

QelBool QelAudioPlaybackDevicePlaySound(QelAudioPlaybackDevice* device, const QelAudioFrame* frame, QelBool loop) {
  {
    qel::MutexLock lock(&device->lock);
    if (!device->started) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info,
                          "Audio playback device %s (%s) could not play the sound since it has not been started.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device));
      return false;
    }
    if (__atomic_load_n(&device->soundLooping, __ATOMIC_ACQUIRE)) {
      PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                          "Audio playback device %s (%s) is currently already playing a sound in loop mode.",
                          PlaybackDeviceName(device), PlaybackDeviceId(device));
      return false;
    }
  }
  QelAudioPlaybackDeviceStopSound(device);
  QelMediaFrameSetTimes(frame, 0, 0);
  if (!loop) {
    if (QelAudioPlaybackStreamPlayAudioFrame(device->soundStream, frame)) return true;
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Audio playback device %s (%s) failed to play the sound audio frame.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device));
    return false;
  }
  if (QelAudioFrameConstructCopy(&device->soundFrame, frame) == nullptr) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                        "Audio playback device %s (%s) failed to construct the sound's audio frame.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device));
    device->soundFrame = QelAudioFrame{};
    return false;
  }
  __atomic_store_n(&device->soundLooping, true, __ATOMIC_RELEASE);
  if (QelThreadConstruct(&device->soundThread, "QelAudioPlaybackDeviceSound", QelThreadGetNormalPriority(), 0,
                         QelAudioPlaybackDeviceSoundThread, device) == nullptr) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                        "Audio playback device %s (%s) failed to construct thread for playing the sound.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device));
  } else if (!QelThreadStart(&device->soundThread)) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error,
                        "Audio playback device %s (%s) failed to start the thread to play the sound.",
                        PlaybackDeviceName(device), PlaybackDeviceId(device));
    QelThreadDestruct(&device->soundThread);
  } else {
    device->soundThreadBuilt = true;
    return true;
  }
  __atomic_store_n(&device->soundLooping, false, __ATOMIC_RELEASE);
  QelAudioFrameDestruct(&device->soundFrame);
  device->soundFrame = QelAudioFrame{};
  return false;
}

QelBool QelAudioPlaybackDeviceStopSound(QelAudioPlaybackDevice* device) {
  __atomic_store_n(&device->soundLooping, false, __ATOMIC_RELEASE);
  if (device->soundThreadBuilt) {
    QelThreadJoin(&device->soundThread);
    QelThreadDestruct(&device->soundThread);
    device->soundThreadBuilt = false;
  }
  return true;
}

QelInt QelAudioPlaybackDeviceSoundThread(QelThread*, void* argument) {
  auto* device = static_cast<QelAudioPlaybackDevice*>(argument);
  const QelAudioFrame* frame = &device->soundFrame;
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  const QelUint rate = QelAudioFrameGetSampleRate(frame);
  const QelInt64 period =
      rate == 0 || channels == 0
          ? 20 * kPlaybackDeviceMs
          : static_cast<QelInt64>(QelAudioFrameGetNumberOfSamples(frame) / channels * 1000 / rate) * kPlaybackDeviceMs;
  QelInt64 next = QelTimeGetCurrentMonotonicTime();
  QelInt64 elapsed = 0;
  while (__atomic_load_n(&device->soundLooping, __ATOMIC_ACQUIRE)) {
    {
      qel::MutexLock lock(&device->lock);
      if (__atomic_load_n(&device->soundLooping, __ATOMIC_ACQUIRE) && device->soundStream != nullptr) {
        QelMediaFrameSetTimes(frame, elapsed, 0);
        if (QelTimeGetCurrentMonotonicTime() >= next) {
          QelAudioPlaybackStreamPlayAudioFrame(device->soundStream, frame);
          elapsed += period;
          next += period;
        }
      }
    }
    QelThreadSleep(5 * kPlaybackDeviceMs);
  }
  qel::MutexLock lock(&device->lock);
  QelAudioFrameDestruct(&device->soundFrame);
  device->soundFrame = QelAudioFrame{};
  return 0;
}

QelBool QelAudioPlaybackDeviceSetMode(QelAudioPlaybackDevice* device, QelInt mode) {
  static const char* const kModes[] = {"exclusive", "mixed", "ducked"};
  const char* text = mode >= 0 && mode <= 2 ? kModes[mode] : "unknown";
  if (mode >= 0 && mode <= 2 && QelAudioPlaybackDeviceCoreAudioSetMode(device, mode)) {
    PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Info, "Audio playback mode set to %s", text);
    return true;
  }
  PLAYBACK_DEVICE_LOG(QEL_LOGLEVEL_Error, "Audio playback device %s (%s) failed to set audio playback mode to %s.",
                      PlaybackDeviceName(device), PlaybackDeviceId(device), text);
  return false;
}

QelBool QelAudioPlaybackDevicePauseStreams(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  if (device->streamsPaused) return true;
  for (QelSizeT i = 0; i < PlaybackDeviceStreamCount(device); ++i) {
    if (!QelAudioPlaybackStreamPause(static_cast<QelAudioPlaybackStream*>(device->streams.begin[i]))) return false;
  }
  device->streamsPaused = true;
  return true;
}

void QelAudioPlaybackDeviceResumeStreams(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  if (device->streamsPaused && device->started) {
    for (QelSizeT i = 0; i < PlaybackDeviceStreamCount(device); ++i) {
      QelAudioPlaybackStreamResume(static_cast<QelAudioPlaybackStream*>(device->streams.begin[i]));
    }
  }
  device->streamsPaused = false;
}

QelBool QelAudioPlaybackDeviceAreStreamsPaused(QelAudioPlaybackDevice* device) {
  qel::MutexLock lock(&device->lock);
  return device->streamsPaused;
}

QelBool QelAudioPlaybackDeviceGetMasterVolume(QelAudioPlaybackDevice* device, QelUint* volume) {
  return QelAudioPlaybackDeviceCoreAudioGetMasterVolume(device, volume);
}

QelBool QelAudioPlaybackDeviceSetMasterVolume(QelAudioPlaybackDevice* device, QelUint volume) {
  return QelAudioPlaybackDeviceCoreAudioSetMasterVolume(device, volume);
}

QelBool QelAudioPlaybackDeviceCanGetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can) {
  return QelAudioPlaybackDeviceCoreAudioCanGetMasterVolume(device, can);
}

QelBool QelAudioPlaybackDeviceCanSetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can) {
  return QelAudioPlaybackDeviceCoreAudioCanSetMasterVolume(device, can);
}

QelBool QelAudioPlaybackDeviceIsStartingOrStopping(QelAudioPlaybackDevice* device) {
  return __atomic_load_n(&device->startInProgress, __ATOMIC_SEQ_CST) > 0;
}
