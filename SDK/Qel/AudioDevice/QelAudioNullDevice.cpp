#include "AudioDevice/QelAudioNullDevice.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "Os/QelMutex.h"

#include <cmath>
#include <cstring>

namespace {

QelMutex nullDeviceLock = QEL_MUTEX_INITIALIZER;
QelAudioNullDeviceConfig nullDevices[QEL_AUDIONULL_MAX_DEVICES];
QelUint nullDeviceCount = 0;

QelInt NullDeviceIndex(const char* id) {
  for (QelUint i = 0; i < nullDeviceCount; ++i) {
    if (std::strcmp(nullDevices[i].id, id) == 0) return static_cast<QelInt>(i);
  }
  return -1;
}

QelUint NullDeviceLe16(const QelUint8* p) { return QelUint(p[0]) | QelUint(p[1]) << 8; }
QelUint NullDeviceLe32(const QelUint8* p) { return NullDeviceLe16(p) | NullDeviceLe16(p + 2) << 16; }

void NullDevicePut32(QelUint8* p, QelUint value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<QelUint8>(value >> (8 * i));
}

// Stores one float sample in the endpoint's sample format.
void NullDeviceStore(void* data, QelUint index, QelInt format, QelFloat32 value) {
  const double v = value > 1.0f ? 1.0 : value < -1.0f ? -1.0 : value;
  if (format == QEL_AUDIOPCM_Float32) {
    static_cast<QelFloat32*>(data)[index] = static_cast<QelFloat32>(v);
  } else if (format == QEL_AUDIOPCM_Int32) {
    static_cast<QelInt*>(data)[index] = static_cast<QelInt>(std::lround(v * 2147418112.0));
  } else {
    static_cast<QelInt16*>(data)[index] = static_cast<QelInt16>(std::lround(v * 32767.0));
  }
}

// Finds "fmt " and "data" in a RIFF/WAVE file and leaves the file at the data.
QelBool NullDeviceOpenWav(QelAudioNullEndpoint* endpoint) {
  QelAudioNullDeviceConfig& config = endpoint->config;
  QelUint8 header[12];
  if (QelFileRead(&endpoint->file, header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    return false;
  }
  QelBool haveFormat = false;
  for (;;) {
    QelUint8 chunk[8];
    if (QelFileRead(&endpoint->file, chunk, 8) != 8) return false;
    const QelUint size = NullDeviceLe32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      QelUint8 format[16];
      if (size < 16 || QelFileRead(&endpoint->file, format, 16) != 16) return false;
      const QelUint tag = NullDeviceLe16(format);
      const QelUint channels = NullDeviceLe16(format + 2);
      const QelUint rate = NullDeviceLe32(format + 4);
      const QelUint bits = NullDeviceLe16(format + 14);
      const QelBool pcm16 = (tag == 1 || tag == 0xFFFE) && bits == 16;
      const QelBool float32 = (tag == 3 || tag == 0xFFFE) && bits == 32;
      if ((!pcm16 && !float32) || channels == 0 || channels > 8 || rate < 8000 || rate > 192000) return false;
      config.numberOfChannels = channels;
      config.sampleRate = rate;
      endpoint->sourceBits = bits;
      haveFormat = true;
      if (!QelFileSetPosition(&endpoint->file, QelFileGetPosition(&endpoint->file) + (size - 16) + (size & 1))) {
        return false;
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      endpoint->dataRemaining = size;
      return haveFormat;
    } else if (!QelFileSetPosition(&endpoint->file, QelFileGetPosition(&endpoint->file) + size + (size & 1))) {
      return false;
    }
  }
}

// The header of a float WAV file of `dataBytes` bytes.
QelBool NullDeviceWriteWavHeader(QelAudioNullEndpoint* endpoint, QelUint64 dataBytes) {
  const QelAudioNullDeviceConfig& config = endpoint->config;
  const QelUint bytes = dataBytes > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<QelUint>(dataBytes);
  QelUint8 header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0};
  header[22] = static_cast<QelUint8>(config.numberOfChannels);
  NullDevicePut32(header + 4, 36 + bytes);
  NullDevicePut32(header + 24, config.sampleRate);
  NullDevicePut32(header + 28, config.sampleRate * config.numberOfChannels * 4);
  header[32] = static_cast<QelUint8>(config.numberOfChannels * 4);
  header[34] = 32;
  std::memcpy(header + 36, "data", 4);
  NullDevicePut32(header + 40, bytes);
  return QelFileSetPosition(&endpoint->file, 0) && QelFileWrite(&endpoint->file, header, 44) == 44;
}

}  // namespace

void QelAudioNullDeviceConfigSetDefaults(QelAudioNullDeviceConfig* config, const char* id) {
  std::memset(config, 0, sizeof(*config));
  std::strncpy(config->id, id, QEL_AUDIONULL_TEXT - 1);
  std::strncpy(config->name, id, QEL_AUDIONULL_TEXT - 1);
  config->sampleRate = 48000;
  config->numberOfChannels = 2;
  config->periodFrames = 960;
  config->sampleFormat = QEL_AUDIOPCM_Float32;
  config->source = QEL_AUDIONULL_SourceSilence;
  config->toneFrequency = 1000.0f;
  config->sink = QEL_AUDIONULL_SinkDiscard;
  config->clock = nullptr;
  config->volume = 100;
}

QelBool QelAudioNullDeviceRegister(const QelAudioNullDeviceConfig* config) {
  qel::MutexLock lock(&nullDeviceLock);
  QelInt index = NullDeviceIndex(config->id);
  if (index < 0) {
    if (nullDeviceCount == QEL_AUDIONULL_MAX_DEVICES) return false;
    index = static_cast<QelInt>(nullDeviceCount++);
  }
  nullDevices[index] = *config;
  nullDevices[index].id[QEL_AUDIONULL_TEXT - 1] = '\0';
  nullDevices[index].name[QEL_AUDIONULL_TEXT - 1] = '\0';
  nullDevices[index].sourcePath[QEL_AUDIONULL_TEXT - 1] = '\0';
  nullDevices[index].sinkPath[QEL_AUDIONULL_TEXT - 1] = '\0';
  return true;
}

void QelAudioNullDeviceUnregister(const char* id) {
  qel::MutexLock lock(&nullDeviceLock);
  const QelInt index = NullDeviceIndex(id);
  if (index < 0) return;
  for (QelUint i = static_cast<QelUint>(index); i + 1 < nullDeviceCount; ++i) nullDevices[i] = nullDevices[i + 1];
  --nullDeviceCount;
}

QelBool QelAudioNullDeviceFind(const char* id, QelAudioNullDeviceConfig* config) {
  qel::MutexLock lock(&nullDeviceLock);
  const QelInt index = NullDeviceIndex(id);
  if (index < 0) return false;
  *config = nullDevices[index];
  return true;
}

QelUint QelAudioNullDeviceGetCount(void) {
  qel::MutexLock lock(&nullDeviceLock);
  return nullDeviceCount;
}

QelBool QelAudioNullDeviceGetAt(QelUint index, QelAudioNullDeviceConfig* config) {
  qel::MutexLock lock(&nullDeviceLock);
  if (index >= nullDeviceCount) return false;
  *config = nullDevices[index];
  return true;
}

QelBool QelAudioNullDeviceSetVolume(const char* id, QelUint volume) {
  qel::MutexLock lock(&nullDeviceLock);
  const QelInt index = NullDeviceIndex(id);
  if (index < 0 || volume > 100) return false;
  nullDevices[index].volume = volume;
  return true;
}

QelBool QelAudioNullEndpointOpen(QelAudioNullEndpoint* endpoint, const QelAudioNullDeviceConfig* config,
                                 QelBool render) {
  endpoint->config = *config;
  endpoint->render = render;
  endpoint->file.stream = nullptr;
  endpoint->dataRemaining = 0;
  endpoint->sourceBits = 0;
  endpoint->frames = 0;
  endpoint->bytesWritten = 0;
  if (render && config->sink == QEL_AUDIONULL_SinkWav) {
    if (QelFileOpen(&endpoint->file, config->sinkPath, QEL_FILEMODE_Write | QEL_FILEMODE_Binary) == nullptr)
      return false;
    return NullDeviceWriteWavHeader(endpoint, 0);
  }
  if (!render && config->source == QEL_AUDIONULL_SourceWav) {
    if (QelFileOpen(&endpoint->file, config->sourcePath, QEL_FILEMODE_Read | QEL_FILEMODE_Binary) == nullptr) {
      return false;
    }
    if (!NullDeviceOpenWav(endpoint)) {
      QEL_AUDIODEVICE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIODEVICELOG_CommonCoreAudio,
                          "Null device %s: %s is not a WAV file of 16-bit or float samples.", config->id,
                          config->sourcePath);
      QelFileClose(&endpoint->file);
      return false;
    }
  }
  return true;
}

void QelAudioNullEndpointRead(QelAudioNullEndpoint* endpoint, void* data, QelUint frames) {
  const QelAudioNullDeviceConfig& config = endpoint->config;
  const QelUint channels = config.numberOfChannels;
  for (QelUint frame = 0; frame < frames; ++frame) {
    for (QelUint channel = 0; channel < channels; ++channel) {
      QelFloat32 value = 0.0f;
      if (config.source == QEL_AUDIONULL_SourceTone) {
        const double t = static_cast<double>(endpoint->frames + frame) / config.sampleRate;
        value = static_cast<QelFloat32>(0.5 * std::sin(2.0 * M_PI * config.toneFrequency * t));
      } else if (config.source == QEL_AUDIONULL_SourceWav && endpoint->dataRemaining >= endpoint->sourceBits / 8) {
        QelUint8 bytes[4] = {0, 0, 0, 0};
        const QelUint width = endpoint->sourceBits / 8;
        if (QelFileRead(&endpoint->file, bytes, width) == width) {
          if (width == 2) {
            value = static_cast<QelFloat32>(static_cast<QelInt16>(NullDeviceLe16(bytes))) / 32768.0f;
          } else {
            const QelUint bits = NullDeviceLe32(bytes);
            std::memcpy(&value, &bits, 4);
          }
        }
        endpoint->dataRemaining -= width;
      }
      NullDeviceStore(data, frame * channels + channel, config.sampleFormat, value);
    }
  }
  endpoint->frames += frames;
}

QelBool QelAudioNullEndpointWrite(QelAudioNullEndpoint* endpoint, const void* data, QelUint frames) {
  endpoint->frames += frames;
  if (endpoint->file.stream == nullptr) return true;
  // The sink keeps floats whatever the endpoint's sample format.
  const QelAudioNullDeviceConfig& config = endpoint->config;
  const QelUint count = frames * config.numberOfChannels;
  for (QelUint i = 0; i < count; ++i) {
    QelFloat32 value = 0.0f;
    if (config.sampleFormat == QEL_AUDIOPCM_Float32) {
      value = static_cast<const QelFloat32*>(data)[i];
    } else if (config.sampleFormat == QEL_AUDIOPCM_Int32) {
      value = static_cast<QelFloat32>(static_cast<const QelInt*>(data)[i] / 2147483648.0);
    } else {
      value = static_cast<QelFloat32>(static_cast<const QelInt16*>(data)[i]) / 32768.0f;
    }
    if (QelFileWrite(&endpoint->file, &value, 4) != 4) return false;
  }
  endpoint->bytesWritten += static_cast<QelUint64>(count) * 4;
  return true;
}

void QelAudioNullEndpointClose(QelAudioNullEndpoint* endpoint) {
  if (endpoint->file.stream == nullptr) return;
  if (endpoint->render) NullDeviceWriteWavHeader(endpoint, endpoint->bytesWritten);
  QelFileClose(&endpoint->file);
}
