#include "AudioDevice/QelAudioWaveFileReader.h"

#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "Os/QelTimeInline.h"

#include <cstring>

namespace {

#define WAVE_FILE_READER_LOG(level, ...) QEL_AUDIOCORE_LOG((level), QEL_AUDIOLOG_WaveFileReader, __VA_ARGS__)

QelUint WaveFileReaderFormatCode(const QelWavFile* wav) {
  if (wav->formatTag == QEL_WAVFILE_FORMAT_Pcm && wav->bitsPerSample == 16) return QEL_AUDIOFORMAT_In16;
  if (wav->formatTag == QEL_WAVFILE_FORMAT_Float && wav->bitsPerSample == 32) return QEL_AUDIOFORMAT_Fl32;
  return 0;
}

QelUint64 WaveFileReaderPacketBytes(const QelAudioWaveFileReader* reader) {
  return QelUint64(reader->samplesPerPacket) * reader->bytesPerSample;
}

bool WaveFileReaderFrameFits(const QelAudioWaveFileReader* reader, const QelAudioFrame* frame) {
  if (QelAudioFrameIsEmpty(frame) || !QelMediaFormatEqual(&frame->object->format, &reader->format)) {
    char expected[16];
    char got[16];
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "wrong audio frame format expected %s got %s.",
                         QelMediaFormatToCStr(&reader->format, expected),
                         QelAudioFrameIsEmpty(frame) ? "nothing" : QelMediaFormatToCStr(&frame->object->format, got));
    return false;
  }
  if (QelAudioFrameGetNumberOfChannels(frame) != reader->numberOfChannels) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "wrong number of channels in the audio frame.");
    return false;
  }
  if (QelAudioFrameGetSampleRate(frame) != reader->sampleRate) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "wrong sampling rate in the audio frame.");
    return false;
  }
  // The packet is copied whole: a frame of another length would be overrun
  // or left partly stale.
  if (QelAudioFrameGetNumberOfSamples(frame) != reader->samplesPerPacket ||
      QelAudioFrameGetDataSize(frame) < WaveFileReaderPacketBytes(reader)) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "wrong number of samples in the audio frame: %u, packets hold %u.",
                         QelAudioFrameGetNumberOfSamples(frame), reader->samplesPerPacket);
    return false;
  }
  return true;
}

void WaveFileReaderStamp(QelAudioWaveFileReader* reader, const QelAudioFrame* frame) {
  QelMediaFrameSetTimes(frame, reader->elapsedTime, QelTimeGetCurrentMonotonicTime());
  reader->elapsedTime += reader->packetDuration;
}

bool WaveFileReaderOpen(QelAudioWaveFileReader* reader, const QelString* path, QelUint packetInterval) {
  if (QelFileOpen(&reader->file, QelStringCStr(path), QEL_FILEMODE_Read | QEL_FILEMODE_Binary) == nullptr) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "Failed to open file %s for reading", QelStringCStr(path));
    return false;
  }
  QelWavFile* wav = &reader->wavFile;
  if (QelWavFileConstruct(wav, &reader->file, reader->allocator) == nullptr) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "Failed to construct Qel Wav File.");
    QelFileClose(&reader->file);
    return false;
  }
  const QelUint code = WaveFileReaderFormatCode(wav);
  const QelUint64 samplesPerPacket = QelUint64(wav->numberOfChannels) * wav->sampleRate * packetInterval / 1000;
  const char* refusal = nullptr;
  if (code == 0) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "unacceptable wav file format: %u", wav->formatTag);
    refusal = "format";
  } else if (samplesPerPacket == 0 || samplesPerPacket > QEL_AUDIOWAVEFILEREADER_MAX_PACKET_SAMPLES ||
             samplesPerPacket % wav->numberOfChannels != 0) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "packets of %u ms cannot hold whole frames at %u Hz.", packetInterval,
                         wav->sampleRate);
    refusal = "packet";
  }
  if (refusal != nullptr) {
    QelWavFileDestruct(wav);
    QelFileClose(&reader->file);
    return false;
  }
  QelMediaFormatConstruct(&reader->format, code);
  reader->formatTag = wav->formatTag;
  reader->numberOfChannels = wav->numberOfChannels;
  reader->sampleRate = wav->sampleRate;
  reader->byteRate = wav->byteRate;
  reader->blockAlign = wav->blockAlign;
  reader->bitsPerSample = wav->bitsPerSample;
  reader->samplesPerPacket = QelUint(samplesPerPacket);
  reader->bytesPerSample = wav->bitsPerSample / 8;
  reader->totalSamples = wav->dataChunk->size / wav->blockAlign * wav->numberOfChannels;
  return true;
}

void WaveFileReaderClose(QelAudioWaveFileReader* reader) {
  QelMediaFormatDestruct(&reader->format);
  QelWavFileDestruct(&reader->wavFile);
  QelFileClose(&reader->file);
}

}  // namespace

QelAudioWaveFileReader* QelAudioWaveFileReaderConstruct(QelAudioWaveFileReader* reader, const QelString* path,
                                                        QelUint packetInterval, QelAllocator* allocator) {
  if (packetInterval == 0) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "Packetization should be greater than 0.");
    return nullptr;
  }
  reader->file.stream = nullptr;
  reader->allocator = allocator;
  if (!WaveFileReaderOpen(reader, path, packetInterval)) return nullptr;
  reader->packetBuffer =
      static_cast<QelUint8*>(QelAllocatorAllocate(allocator, QelSizeT(WaveFileReaderPacketBytes(reader))));
  if (reader->packetBuffer == nullptr) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "Failed to allocate buffer for %u samples", reader->samplesPerPacket);
    WaveFileReaderClose(reader);
    return nullptr;
  }
  reader->packetDuration = QelTime{packetInterval} * 1000000;
  reader->elapsedTime = 0;
  if (!QelAudioWaveFileReaderRewind(reader)) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "can't rewind wave file.\n");
    QelAllocatorDeallocate(allocator, reader->packetBuffer, QelSizeT(WaveFileReaderPacketBytes(reader)));
    WaveFileReaderClose(reader);
    return nullptr;
  }
  return reader;
}

void QelAudioWaveFileReaderDestruct(QelAudioWaveFileReader* reader) {
  QelAllocatorDeallocate(reader->allocator, reader->packetBuffer, QelSizeT(WaveFileReaderPacketBytes(reader)));
  WaveFileReaderClose(reader);
  QelFileDestruct(&reader->file);
}

QelBool QelAudioWaveFileReaderFillAudioFrame(QelAudioWaveFileReader* reader, QelAudioFrame* frame, QelBool* more) {
  if (reader->endOfFile) return false;
  if (!WaveFileReaderFrameFits(reader, frame)) return false;
  const QelUint64 packetBytes = WaveFileReaderPacketBytes(reader);
  std::memset(reader->packetBuffer, 0, packetBytes);
  const QelUint64 left = reader->totalSamples - reader->samplesRead;
  const QelUint count = left < reader->samplesPerPacket ? QelUint(left) : reader->samplesPerPacket;
  const QelSizeT bytes = QelSizeT(count) * reader->bytesPerSample;
  if (QelFileRead(&reader->file, reader->packetBuffer, bytes) != bytes) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "incorrect number of samples read.\n");
    return false;
  }
  reader->samplesRead += count;
  reader->endOfFile = reader->samplesRead == reader->totalSamples;
  *more = !reader->endOfFile;
  std::memcpy(QelAudioFrameGetData(frame), reader->packetBuffer, packetBytes);
  WaveFileReaderStamp(reader, frame);
  return true;
}

QelBool QelAudioWaveFileReaderFillSilence(QelAudioWaveFileReader* reader, QelAudioFrame* frame) {
  if (!WaveFileReaderFrameFits(reader, frame)) return false;
  std::memset(QelAudioFrameGetData(frame), 0, WaveFileReaderPacketBytes(reader));
  WaveFileReaderStamp(reader, frame);
  return true;
}

QelBool QelAudioWaveFileReaderRewind(QelAudioWaveFileReader* reader) {
  if (!QelFileSetPosition(&reader->file, QelInt64(reader->wavFile.dataChunk->dataPosition))) {
    WAVE_FILE_READER_LOG(QEL_LOGLEVEL_Error, "can't set file position to data offset.\n");
    return false;
  }
  reader->samplesRead = 0;
  reader->endOfFile = reader->totalSamples == 0;
  return true;
}

QelUint QelAudioWaveFileReaderGetSampleRate(const QelAudioWaveFileReader* reader) { return reader->sampleRate; }
QelUint QelAudioWaveFileReaderGetNumberOfChannels(const QelAudioWaveFileReader* reader) {
  return reader->numberOfChannels;
}
const QelMediaFormat* QelAudioWaveFileReaderGetFormat(const QelAudioWaveFileReader* reader) { return &reader->format; }
QelUint64 QelAudioWaveFileReaderGetNumberOfSamples(const QelAudioWaveFileReader* reader) {
  return reader->totalSamples;
}
QelTime QelAudioWaveFileReaderGetPacketDuration(const QelAudioWaveFileReader* reader) { return reader->packetDuration; }
