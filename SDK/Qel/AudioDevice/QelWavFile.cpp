#include "AudioDevice/QelWavFile.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <cstring>

namespace {

constexpr QelSizeT kWavFileFormatBytes = 16;
constexpr QelSizeT kWavFileExtensibleBytes = 40;
// The sub-format GUID after its first two bytes (the plain tag).
constexpr QelUint8 kWavFileSubFormatSuffix[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

QelUint16 WavFileRead16(const QelUint8* bytes) { return QelUint16(bytes[0] | bytes[1] << 8); }

QelUint WavFileRead32(const QelUint8* bytes) {
  return QelUint(bytes[0]) | QelUint(bytes[1]) << 8 | QelUint(bytes[2]) << 16 | QelUint(bytes[3]) << 24;
}

bool WavFileRefuse(const char* why) {
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_WaveFileReader, "invalid wav file: %s.", why);
  return false;
}

// The format chunk's fields, the extensible form reduced to its plain tag.
bool WavFileReadFormat(QelWavFile* wav, QelFile* file) {
  const QelRiffChunk* chunk = wav->formatChunk;
  if (chunk->size < kWavFileFormatBytes) return WavFileRefuse("fmt chunk shorter than 16 bytes");
  QelUint8 bytes[kWavFileExtensibleBytes];
  const QelSizeT wanted = chunk->size >= kWavFileExtensibleBytes ? kWavFileExtensibleBytes : kWavFileFormatBytes;
  if (!QelFileSetPosition(file, QelInt64(chunk->dataPosition)) || QelFileRead(file, bytes, wanted) != wanted) {
    return WavFileRefuse("fmt chunk cut short");
  }
  wav->formatTag = WavFileRead16(bytes);
  wav->numberOfChannels = WavFileRead16(bytes + 2);
  wav->sampleRate = WavFileRead32(bytes + 4);
  wav->byteRate = WavFileRead32(bytes + 8);
  wav->blockAlign = WavFileRead16(bytes + 12);
  wav->bitsPerSample = WavFileRead16(bytes + 14);
  if (wav->formatTag == QEL_WAVFILE_FORMAT_Extensible) {
    if (wanted != kWavFileExtensibleBytes || WavFileRead16(bytes + 16) < 22 ||
        std::memcmp(bytes + 26, kWavFileSubFormatSuffix, sizeof kWavFileSubFormatSuffix) != 0) {
      return WavFileRefuse("extensible fmt without a known sub-format");
    }
    wav->formatTag = WavFileRead16(bytes + 24);
  }
  return true;
}

// Sizes are products of fields: all in 64 bits, so no field can wrap another.
bool WavFileCheckFields(const QelWavFile* wav, QelInt64 fileSize) {
  if (wav->numberOfChannels == 0 || wav->numberOfChannels > QEL_WAVFILE_MAX_CHANNELS) {
    return WavFileRefuse("channel count out of range");
  }
  if (wav->sampleRate < QEL_WAVFILE_MIN_RATE || wav->sampleRate > QEL_WAVFILE_MAX_RATE) {
    return WavFileRefuse("sample rate out of range");
  }
  if (wav->bitsPerSample == 0 || wav->bitsPerSample % 8 != 0 || wav->bitsPerSample > 64) {
    return WavFileRefuse("bits per sample not whole bytes");
  }
  const QelUint64 blockAlign = QelUint64(wav->numberOfChannels) * (wav->bitsPerSample / 8);
  if (wav->blockAlign != blockAlign) return WavFileRefuse("block align does not match channels and bits");
  if (wav->byteRate != QelUint64(wav->sampleRate) * blockAlign) {
    return WavFileRefuse("byte rate does not match rate and block align");
  }
  const QelRiffChunk* data = wav->dataChunk;
  if (fileSize < 0 || data->dataPosition + data->size > QelUint64(fileSize)) {
    return WavFileRefuse("data chunk runs past the end of the file");
  }
  return true;
}

}  // namespace

QelWavFile* QelWavFileConstruct(QelWavFile* wav, QelFile* file, QelAllocator* allocator) {
  if (!QelFileSetPosition(file, 0) || QelRiffChunkConstructFromFile(&wav->riff, file, allocator) == nullptr) {
    WavFileRefuse("no RIFF chunk tree");
    return nullptr;
  }
  wav->formatChunk = QelRiffChunkFind(&wav->riff, "fmt ");
  wav->dataChunk = QelRiffChunkFind(&wav->riff, "data");
  bool valid = false;
  if (std::strcmp(wav->riff.id, "RIFF") != 0 || std::strcmp(wav->riff.listType, "WAVE") != 0) {
    WavFileRefuse("not a RIFF WAVE file");
  } else if (wav->formatChunk == nullptr || wav->dataChunk == nullptr) {
    WavFileRefuse("fmt or data chunk missing");
  } else {
    valid = WavFileReadFormat(wav, file) && WavFileCheckFields(wav, QelFileGetSize(file));
  }
  if (!valid) {
    QelRiffChunkDestruct(&wav->riff);
    return nullptr;
  }
  return wav;
}

void QelWavFileDestruct(QelWavFile* wav) { QelRiffChunkDestruct(&wav->riff); }
