#include "AudioDevice/QelAudioCapturerCoreAudio.h"

#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"

#include <cerrno>

#define CAPTURE_LAYER_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_CapturerCoreAudio, __VA_ARGS__)

namespace {

constexpr QelInt64 kCaptureLayerWait = 100000000;

const char* CaptureLayerName(const QelAudioCapturerCoreAudio* layer) { return QelStringCStr(&layer->name); }

}  // namespace

QelBool QelAudioCapturerCoreAudioInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_CapturerCoreAudio);
  return QelAudioCommonCoreAudioInitialize();
}

void QelAudioCapturerCoreAudioUninitialize(void) {
  QelAudioCommonCoreAudioUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_CapturerCoreAudio);
}

QelAudioCapturerCoreAudio* QelAudioCapturerCoreAudioConstruct(QelAudioCapturerCoreAudio* layer, const QelString* id,
                                                              const QelString* name, QelAudioCapturerCoreAudioSink sink,
                                                              void* capturer, QelAllocator* allocator) {
  QelAudioDeviceInfo endpoint;
  if (QelAudioDeviceManagerCoreAudioGetDeviceFromId(id, false, allocator, &endpoint) == nullptr) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to get device from id %s", QelStringCStr(id));
    return nullptr;
  }
  QelAudioDeviceInfoDestruct(&endpoint);
  if (QelStringConstructCopy(&layer->id, id) == nullptr) return nullptr;
  if (QelStringConstructCopy(&layer->name, name) == nullptr) {
    QelStringDestruct(&layer->id);
    return nullptr;
  }
  layer->pcmOpen = false;
  layer->shutdown = 0;
  layer->bufferFrames = layer->sampleRate = layer->numberOfChannels = 0;
  layer->sampleFormat = QEL_AUDIOPCM_Float32;
  layer->allocator = allocator;
  layer->sink = sink;
  layer->capturer = capturer;
  layer->clock = nullptr;
  layer->threadBuilt = false;
  return layer;
}

void QelAudioCapturerCoreAudioDestruct(QelAudioCapturerCoreAudio* layer) {
  QelAudioCapturerCoreAudioStop(layer);
  QelStringDestruct(&layer->name);
  QelStringDestruct(&layer->id);
}

void QelAudioCapturerCoreAudioSetClock(QelAudioCapturerCoreAudio* layer, const QelAudioClock* clock) {
  layer->clock = clock;
}

QelBool QelAudioCapturerCoreAudioStart(QelAudioCapturerCoreAudio* layer, QelUint sampleRate, QelUint numberOfChannels) {
  if (layer->threadBuilt) return true;
  if (!QelAudioCapturerCoreAudioStart_(layer, sampleRate, numberOfChannels)) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Error, "Core Audio Capturer construction failed for %s", CaptureLayerName(layer));
    return false;
  }
  __atomic_store_n(&layer->shutdown, 0, __ATOMIC_RELEASE);
  if (QelThreadConstruct(&layer->thread, "QelAudioCapturer", QelThreadGetMaxPriority(), 0, QelAudioCapturerLoop,
                         layer) == nullptr) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to construct thread for audio capturer %s", CaptureLayerName(layer));
  } else if (!QelThreadStart(&layer->thread)) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to start new thread for audio capturer %s", CaptureLayerName(layer));
    QelThreadDestruct(&layer->thread);
  } else {
    layer->threadBuilt = true;
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Info, "Audio capturer '%s' has been started", CaptureLayerName(layer));
    return true;
  }
  QelAudioPcmClose(&layer->pcm);
  layer->pcmOpen = false;
  return false;
}

QelBool QelAudioCapturerCoreAudioStart_(QelAudioCapturerCoreAudio* layer, QelUint sampleRate,
                                        QelUint numberOfChannels) {
  if (!QelAudioPcmOpen(&layer->pcm, QelStringCStr(&layer->id), false, sampleRate, numberOfChannels, sampleRate / 50,
                       layer->clock)) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to get device from id %s, error: %s", QelStringCStr(&layer->id),
                      "the PCM could not be opened");
    return false;
  }
  layer->pcmOpen = true;
  layer->bufferFrames = layer->pcm.bufferFrames;
  layer->sampleRate = layer->pcm.sampleRate;
  layer->numberOfChannels = layer->pcm.numberOfChannels;
  layer->sampleFormat = layer->pcm.sampleFormat;
  return true;
}

void QelAudioCapturerCoreAudioStop(QelAudioCapturerCoreAudio* layer) {
  if (!layer->threadBuilt) return;
  __atomic_store_n(&layer->shutdown, 1, __ATOMIC_RELEASE);
  QelAudioPcmWake(&layer->pcm);
  QelThreadJoin(&layer->thread);
  QelThreadDestruct(&layer->thread);
  layer->threadBuilt = false;
  if (layer->pcmOpen) QelAudioPcmClose(&layer->pcm);
  layer->pcmOpen = false;
  CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Info, "Audio capturer '%s' has been stopped", CaptureLayerName(layer));
}

void QelAudioCapturerCoreAudioDeliver(QelAudioCapturerCoreAudio* layer, const void* data, QelUint frames,
                                      QelInt64 deviceTime) {
  const QelUint channels = layer->numberOfChannels;
  const QelUint count = frames * channels;
  if (layer->sampleFormat == QEL_AUDIOPCM_Float32) {
    const QelMediaFormat fl32 = {QEL_AUDIOFORMAT_Fl32};
    layer->sink(layer->capturer, data, count, &fl32, layer->sampleRate, channels, deviceTime);
    return;
  }
  if (count > QEL_AUDIOCAPTURER_CONVERSION_SAMPLES) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Warning, "Buffer size %u is insufficient for %u frames (%s)",
                      QEL_AUDIOCAPTURER_CONVERSION_SAMPLES, frames, CaptureLayerName(layer));
  }
  // Whole frames per piece, so that every piece starts on channel 0.
  const QelUint piece = QEL_AUDIOCAPTURER_CONVERSION_SAMPLES / channels * channels;
  const QelMediaFormat in16 = {QEL_AUDIOFORMAT_In16};
  QelInt16 area[QEL_AUDIOCAPTURER_CONVERSION_SAMPLES];
  for (QelUint done = 0; done < count; done += piece) {
    const QelUint n = count - done < piece ? count - done : piece;
    for (QelUint i = 0; i < n; ++i) {
      area[i] = layer->sampleFormat == QEL_AUDIOPCM_Int32
                    ? static_cast<QelInt16>(static_cast<const QelInt*>(data)[done + i] >> 16)
                    : static_cast<const QelInt16*>(data)[done + i];
    }
    const QelInt64 time = deviceTime + static_cast<QelInt64>(done / channels) * 1000000000 / layer->sampleRate;
    layer->sink(layer->capturer, area, n, &in16, layer->sampleRate, channels, time);
  }
}

QelInt QelAudioCapturerLoop(QelThread*, void* argument) {
  auto* layer = static_cast<QelAudioCapturerCoreAudio*>(argument);
  if (!QelAudioCommonCoreAudioJoinProAudio()) {
    CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Warning, "Unable to set real time priority on audio capturer thread, error: %s",
                      strerror(errno));
  }
  const QelUint frames = layer->pcm.periodFrames;
  const QelSizeT bytes = static_cast<QelSizeT>(frames) * layer->pcm.bytesPerFrame;
  void* block = QelAllocatorAllocate(layer->allocator, bytes);
  if (block == nullptr) return 0;
  while (!__atomic_load_n(&layer->shutdown, __ATOMIC_ACQUIRE)) {
    if (!QelAudioPcmWait(&layer->pcm, kCaptureLayerWait) || __atomic_load_n(&layer->shutdown, __ATOMIC_ACQUIRE)) {
      continue;
    }
    QelInt64 deviceTime = 0;
    const QelInt read = QelAudioPcmRead(&layer->pcm, block, frames, &deviceTime);
    if (read < 0) {
      CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Warning, "Failed to get buffer in audio capturer thread:device invalidated for %s",
                        CaptureLayerName(layer));
      break;
    }
    if (read == 0) {
      CAPTURE_LAYER_LOG(QEL_LOGLEVEL_Warning, "No captured frames are available for %s", CaptureLayerName(layer));
      continue;
    }
    QelAudioCapturerCoreAudioDeliver(layer, block, static_cast<QelUint>(read), deviceTime);
  }
  QelAllocatorDeallocate(layer->allocator, block, bytes);
  return 0;
}

QelBool QelAudioCapturerCoreAudioSetMasterVolume(QelAudioCapturerCoreAudio* layer, QelUint volume) {
  return QelAudioCommonCoreAudioSetMasterVolume(QelStringCStr(&layer->id), false, volume,
                                                QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_CapturerCoreAudio));
}

QelBool QelAudioCapturerCoreAudioGetMasterVolume(QelAudioCapturerCoreAudio* layer, QelUint* volume) {
  return QelAudioCommonCoreAudioGetMasterVolume(QelStringCStr(&layer->id), false, volume,
                                                QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_CapturerCoreAudio));
}
