#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"

#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"

#include <cerrno>
#include <cmath>

#define PLAYBACK_LAYER_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_PlaybackCoreAudio, __VA_ARGS__)

namespace {

constexpr QelInt64 kPlaybackLayerWait = 100000000;  // ns between looks at the stop

QelInt PlaybackLayerSaturate16(QelInt value) { return value < -32768 ? -32768 : value > 32767 ? 32767 : value; }

QelFloat32 PlaybackLayerClamp(QelFloat32 value) { return value > 1.0f ? 1.0f : value < -1.0f ? -1.0f : value; }

struct PlaybackLayerAreas {
  QelAllocator* allocator;
  QelFloat32* mix;
  QelUint8* out;
  QelSizeT mixBytes;
  QelSizeT outBytes;
  ~PlaybackLayerAreas() {
    if (mix != nullptr) QelAllocatorDeallocate(allocator, mix, mixBytes);
    if (out != nullptr) QelAllocatorDeallocate(allocator, out, outBytes);
  }
};

}  // namespace

QelBool QelAudioPlaybackDeviceCoreAudioInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_PlaybackCoreAudio);
  return QelAudioCommonCoreAudioInitialize();
}

void QelAudioPlaybackDeviceCoreAudioUninitialize(void) {
  QelAudioCommonCoreAudioUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_PlaybackCoreAudio);
}

QelAudioPlaybackDeviceCoreAudio* QelAudioPlaybackDeviceCoreAudioConstruct(QelAudioPlaybackDevice* device) {
  auto* layer = static_cast<QelAudioPlaybackDeviceCoreAudio*>(
      QelAllocatorAllocate(device->allocator, sizeof(QelAudioPlaybackDeviceCoreAudio)));
  if (layer == nullptr) return nullptr;
  *layer = QelAudioPlaybackDeviceCoreAudio{};
  layer->allocator = device->allocator;
  layer->format = device->format;
  layer->clock = nullptr;
  QelAudioDeviceInfo endpoint;
  if (QelAudioDeviceManagerCoreAudioGetDeviceFromId(&device->id, true, device->allocator, &endpoint) == nullptr) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to get device from id %s", QelStringCStr(&device->id));
    QelAllocatorDeallocate(device->allocator, layer, sizeof(QelAudioPlaybackDeviceCoreAudio));
    return nullptr;
  }
  QelAudioDeviceInfoDestruct(&endpoint);
  device->platform = layer;
  return layer;
}

void QelAudioPlaybackDeviceCoreAudioDestruct(QelAudioPlaybackDevice* device) {
  if (device->platform == nullptr) return;
  QelAllocatorDeallocate(device->allocator, device->platform, sizeof(QelAudioPlaybackDeviceCoreAudio));
  device->platform = nullptr;
}

void QelAudioPlaybackDeviceCoreAudioSetClock(QelAudioPlaybackDevice* device, const QelAudioClock* clock) {
  device->platform->clock = clock;
}

QelBool QelAudioPlaybackDeviceCoreAudioStart(QelAudioPlaybackDevice* device) {
  QelAudioPlaybackDeviceCoreAudio* layer = device->platform;
  const char* name = QelStringCStr(&device->name);
  if (!QelAudioPlaybackDeviceCoreAudioStart_(device, device->sampleRate, device->numberOfChannels, &device->format,
                                             &device->id, &device->name)) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Core Audio PlaybackDevice construction failed for %s", name);
    return false;
  }
  __atomic_store_n(&layer->shutdown, 0, __ATOMIC_RELEASE);
  if (QelThreadConstruct(&layer->thread, "QelAudioPlaybackDevice", QelThreadGetMaxPriority(), 0,
                         QelAudioPlaybackDeviceLoop, device) == nullptr) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to construct thread for audio playback device %s", name);
  } else if (!QelThreadStart(&layer->thread)) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to start new thread for audio playback device %s", name);
    QelThreadDestruct(&layer->thread);
  } else {
    device->platformThread = &layer->thread;
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Info, "Audio playback device '%s' has been started", name);
    return true;
  }
  QelAudioPcmClose(&layer->pcm);
  layer->pcmOpen = false;
  return false;
}

QelBool QelAudioPlaybackDeviceCoreAudioStart_(QelAudioPlaybackDevice* device, QelUint sampleRate,
                                              QelUint numberOfChannels, const QelMediaFormat* format,
                                              const QelString* id, const QelString* name) {
  QelAudioPlaybackDeviceCoreAudio* layer = device->platform;
  layer->bitsPerSample = format->code == QEL_AUDIOFORMAT_In16 ? 16 : 32;
  const QelUint rate = sampleRate != 0 ? sampleRate : 48000;
  const QelUint channels = numberOfChannels != 0 ? numberOfChannels : 2;
  if (!QelAudioPcmOpen(&layer->pcm, QelStringCStr(id), true, rate, channels, device->packetInterval * rate / 1000,
                       layer->clock)) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Failed to get device from id %s, error: %s", QelStringCStr(id),
                       "the PCM could not be opened");
    return false;
  }
  layer->pcmOpen = true;
  layer->bufferFrames = layer->pcm.bufferFrames;
  layer->sampleFormat = layer->pcm.sampleFormat;
  layer->sampleRate = layer->pcm.sampleRate;
  layer->numberOfChannels = layer->pcm.numberOfChannels;
  layer->format = *format;
  device->sampleRate = layer->sampleRate;
  device->numberOfChannels = layer->numberOfChannels;
  PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Info, "Audio playback device %s plays %u Hz, %u channels, %s samples",
                     QelStringCStr(name), layer->sampleRate, layer->numberOfChannels,
                     QelAudioPcmSampleFormatName(layer->sampleFormat));
  return true;
}

void QelAudioPlaybackDeviceCoreAudioStop(QelAudioPlaybackDevice* device) {
  QelAudioPlaybackDeviceCoreAudio* layer = device->platform;
  if (device->platformThread == nullptr) return;
  __atomic_store_n(&layer->shutdown, 1, __ATOMIC_RELEASE);
  QelAudioPcmWake(&layer->pcm);
  QelThreadJoin(&layer->thread);
  QelThreadDestruct(&layer->thread);
  device->platformThread = nullptr;
  if (layer->pcmOpen) QelAudioPcmClose(&layer->pcm);
  layer->pcmOpen = false;
  PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Info, "Audio playback device '%s' has been stopped", QelStringCStr(&device->name));
}

QelBool QelAudioPlaybackDeviceCoreAudioConvert(const void* samples, const QelMediaFormat* format, QelUint count,
                                               QelInt sampleFormat, void* out) {
  if (format->code == QEL_AUDIOFORMAT_Fl32) {
    const auto* in = static_cast<const QelFloat32*>(samples);
    for (QelUint i = 0; i < count; ++i) {
      const QelFloat32 sample = PlaybackLayerClamp(in[i]);
      if (sampleFormat == QEL_AUDIOPCM_Float32) {
        static_cast<QelFloat32*>(out)[i] = sample;
      } else if (sampleFormat == QEL_AUDIOPCM_Int32) {
        static_cast<QelInt*>(out)[i] = static_cast<QelInt>(std::trunc(sample * 32767.0f)) * 65536;
      } else {
        static_cast<QelInt16*>(out)[i] =
            static_cast<QelInt16>(PlaybackLayerSaturate16(static_cast<QelInt>(sample * 32767.0f)));
      }
    }
    return true;
  }
  if (format->code == QEL_AUDIOFORMAT_In16) {
    const auto* in = static_cast<const QelInt16*>(samples);
    for (QelUint i = 0; i < count; ++i) {
      if (sampleFormat == QEL_AUDIOPCM_Float32) {
        static_cast<QelFloat32*>(out)[i] = static_cast<QelFloat32>(in[i]) / 32768.0f;
      } else if (sampleFormat == QEL_AUDIOPCM_Int32) {
        static_cast<QelInt*>(out)[i] = static_cast<QelInt>(in[i]) * 65536;
      } else {
        static_cast<QelInt16*>(out)[i] = in[i];
      }
    }
    return true;
  }
  PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "invalid media format for playback.");
  return false;
}

QelInt QelAudioPlaybackDeviceLoop(QelThread*, void* argument) {
  auto* device = static_cast<QelAudioPlaybackDevice*>(argument);
  QelAudioPlaybackDeviceCoreAudio* layer = device->platform;
  const char* name = QelStringCStr(&device->name);
  const QelUint framesPerWrite = device->packetInterval * layer->sampleRate / 1000;
  const QelUint samplesPerWrite = layer->numberOfChannels * framesPerWrite;
  while (QelAudioPlaybackDeviceIsStartingOrStopping(device)) QelThreadSleep(1000000);
  device->timing.measuredClock = static_cast<QelInt>(layer->sampleRate);
  PlaybackLayerAreas areas{layer->allocator, nullptr, nullptr, samplesPerWrite * sizeof(QelFloat32),
                           samplesPerWrite * sizeof(QelFloat32)};
  areas.mix = static_cast<QelFloat32*>(QelAllocatorAllocate(layer->allocator, areas.mixBytes));
  areas.out = static_cast<QelUint8*>(QelAllocatorAllocate(layer->allocator, areas.outBytes));
  if (areas.mix == nullptr || areas.out == nullptr) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Error, "Unable to allocate buffer");
    return 0;
  }
  if (!QelAudioCommonCoreAudioJoinProAudio()) {
    PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Warning, "Unable to set real time priority on audio playback thread: %d", errno);
  }
  while (__atomic_load_n(&device->started, __ATOMIC_ACQUIRE) && !__atomic_load_n(&layer->shutdown, __ATOMIC_ACQUIRE)) {
    if (!QelAudioPcmWait(&layer->pcm, kPlaybackLayerWait) || __atomic_load_n(&layer->shutdown, __ATOMIC_ACQUIRE)) {
      continue;
    }
    if (!QelAudioPlaybackDeviceGetSamples(device, areas.mix, samplesPerWrite)) continue;
    if (!QelAudioPlaybackDeviceCoreAudioConvert(areas.mix, &device->format, samplesPerWrite, layer->sampleFormat,
                                                areas.out)) {
      continue;
    }
    if (QelAudioPcmWrite(&layer->pcm, areas.out, framesPerWrite) < 0) {
      PLAYBACK_LAYER_LOG(QEL_LOGLEVEL_Warning, "Failed to get buffer from core audio, error %s for %s",
                         "the endpoint is gone", name);
      break;
    }
  }
  return 0;
}

QelBool QelAudioPlaybackDeviceCoreAudioSetMasterVolume(QelAudioPlaybackDevice* device, QelUint volume) {
  return QelAudioCommonCoreAudioSetMasterVolume(QelStringCStr(&device->id), true, volume,
                                                QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_PlaybackCoreAudio));
}

QelBool QelAudioPlaybackDeviceCoreAudioGetMasterVolume(QelAudioPlaybackDevice* device, QelUint* volume) {
  return QelAudioCommonCoreAudioGetMasterVolume(QelStringCStr(&device->id), true, volume,
                                                QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_PlaybackCoreAudio));
}

QelBool QelAudioPlaybackDeviceCoreAudioSetMode(QelAudioPlaybackDevice*, QelInt) { return false; }

QelBool QelAudioPlaybackDeviceCoreAudioCanGetMasterVolume(QelAudioPlaybackDevice*, QelBool* can) {
  *can = true;
  return true;
}

QelBool QelAudioPlaybackDeviceCoreAudioCanSetMasterVolume(QelAudioPlaybackDevice*, QelBool* can) {
  *can = true;
  return true;
}
