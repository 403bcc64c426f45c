#include "AudioDevice/QelAudioRecording.h"

#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "Os/QelMallocAllocator.h"

#include <atomic>
#include <cstring>

namespace {

#define RECORDING_LOG(level, ...) QEL_AUDIOCORE_LOG((level), QEL_AUDIOLOG_Recording, __VA_ARGS__)

std::atomic<QelUint> recordingUseCount{0};

constexpr QelUint64 kRecordingMaxDataBytes = 0xFFFFFFFFu - (QEL_AUDIORECORDING_HEADER_BYTES - 8);

void RecordingPut16(QelUint8* at, QelUint value) {
  at[0] = QelUint8(value);
  at[1] = QelUint8(value >> 8);
}

void RecordingPut32(QelUint8* at, QelUint value) {
  RecordingPut16(at, value & 0xFFFF);
  RecordingPut16(at + 2, value >> 16);
}

QelUint RecordingBytesPerSample(const QelAudioRecording* recording) {
  return QelAudioFormatGetBytesPerSample(&recording->format);
}

void RecordingHeader(const QelAudioRecording* recording, QelUint8* header) {
  const QelUint bytes = RecordingBytesPerSample(recording);
  const QelUint dataSize = recording->samplesWritten * bytes;
  std::memcpy(header, "RIFF", 4);
  RecordingPut32(header + 4, 36 + dataSize);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  RecordingPut32(header + 16, 16);
  RecordingPut16(header + 20, recording->format.code == QEL_AUDIOFORMAT_Fl32 ? 3 : 1);
  RecordingPut16(header + 22, recording->numberOfChannels);
  RecordingPut32(header + 24, recording->sampleRate);
  RecordingPut32(header + 28, recording->sampleRate * recording->numberOfChannels * bytes);
  RecordingPut16(header + 32, recording->numberOfChannels * bytes);
  RecordingPut16(header + 34, bytes * 8);
  std::memcpy(header + 36, "data", 4);
  RecordingPut32(header + 40, dataSize);
}

bool RecordingAppendPart(QelString* name, const char* part) {
  if (part == nullptr || part[0] == '\0') return true;
  if (!QelStringIsEmpty(name) && QelStringAppendCStr(name, "_") == nullptr) return false;
  return QelStringAppendCStr(name, part) != nullptr;
}

bool RecordingBuildName(QelAudioRecording* recording, const char* prefix, const char* stageName) {
  // Checked before joining: "_" would hide a ".." at the end of the prefix.
  const bool prefixConfined = prefix == nullptr || prefix[0] == '\0' || QelAudioRecordingNameIsConfined(prefix);
  if (!prefixConfined ||
      (stageName != nullptr && (std::strchr(stageName, '/') != nullptr || std::strcmp(stageName, "..") == 0))) {
    RECORDING_LOG(QEL_LOGLEVEL_Error,
                  "refused recording name %s and stage %s: they must stay inside the recording folder.",
                  prefix != nullptr ? prefix : "", stageName != nullptr ? stageName : "");
    return false;
  }
  QelString id;
  QelStringConstructDefault(&id, recording->allocator);
  const bool built = QelAudioRecordingGetUniqueID(&id) && RecordingAppendPart(&recording->name, prefix) &&
                     RecordingAppendPart(&recording->name, QelStringCStr(&id)) &&
                     RecordingAppendPart(&recording->name, stageName);
  QelStringDestruct(&id);
  if (!built) RECORDING_LOG(QEL_LOGLEVEL_Error, "problem making name.\n");
  return built;
}

// Steps shared by both forms: checks, name, and the file with room for its header.
bool RecordingConstructCommon(QelAudioRecording* recording, const char* prefix, const char* stageName,
                              QelUint sampleRate, QelUint numberOfChannels, const QelMediaFormat* format,
                              QelAllocator* allocator) {
  if (format->code != QEL_AUDIOFORMAT_In16 && format->code != QEL_AUDIOFORMAT_Fl32) {
    char text[16];
    RECORDING_LOG(QEL_LOGLEVEL_Error, "invalid media format %s.", QelMediaFormatToCStr(format, text));
    return false;
  }
  // The header holds the byte rate in 32 bits.
  if (sampleRate == 0 || numberOfChannels == 0 || numberOfChannels > 0xFFFF ||
      QelUint64(sampleRate) * numberOfChannels * QelAudioFormatGetBytesPerSample(format) > 0xFFFFFFFFu) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "invalid shape: %u Hz, %u channels.", sampleRate, numberOfChannels);
    return false;
  }
  recording->file.stream = nullptr;
  recording->allocator = allocator;
  recording->sampleRate = sampleRate;
  recording->numberOfChannels = numberOfChannels;
  recording->samplesWritten = 0;
  QelMediaFormatConstructCopy(&recording->format, format);
  recording->samplesPerTimeStep = sampleRate * numberOfChannels;
  QelStringConstructDefault(&recording->name, allocator);
  QelStringConstructDefault(&recording->fileName, allocator);
  bool opened = false;
  if (!RecordingBuildName(recording, prefix, stageName)) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "Can't build name.");
  } else {
    RECORDING_LOG(QEL_LOGLEVEL_Info, "Name %s built.", QelStringCStr(&recording->name));
    QelString relative;
    QelStringConstructCopy(&relative, &recording->name);
    if (QelStringAppendCStr(&relative, ".wav") == nullptr) {
      RECORDING_LOG(QEL_LOGLEVEL_Error, "cant append .wav to filename string.");
    } else if (QelAudioRecordingConfinePath(QelStringCStr(&relative), &recording->fileName) &&
               QelFileOpen(&recording->file, QelStringCStr(&recording->fileName),
                           QEL_FILEMODE_Write | QEL_FILEMODE_Binary) != nullptr) {
      const QelUint8 zeros[QEL_AUDIORECORDING_HEADER_BYTES] = {};
      if (QelFileWrite(&recording->file, zeros, sizeof zeros) != sizeof zeros) {
        RECORDING_LOG(QEL_LOGLEVEL_Warning, "dummy wave header not correctly written for file %s.",
                      QelStringCStr(&recording->fileName));
      }
      RECORDING_LOG(QEL_LOGLEVEL_Info, "files for %s succesfully created.", QelStringCStr(&recording->name));
      opened = true;
    } else {
      RECORDING_LOG(QEL_LOGLEVEL_Error, "failed to open wav file for %s.", QelStringCStr(&recording->name));
    }
    QelStringDestruct(&relative);
  }
  if (!opened) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "Can't open audio recording for %s", QelStringCStr(&recording->name));
    QelStringDestruct(&recording->fileName);
    QelStringDestruct(&recording->name);
    QelMediaFormatDestruct(&recording->format);
  }
  return opened;
}

void RecordingUndoCommon(QelAudioRecording* recording) {
  QelFileClose(&recording->file);
  QelStringDestruct(&recording->fileName);
  QelStringDestruct(&recording->name);
  QelMediaFormatDestruct(&recording->format);
}

}  // namespace

QelBool QelAudioRecordingInitialize(void) {
  if (!QelMallocAllocatorInitialize()) return false;
  recordingUseCount.fetch_add(1);
  return true;
}

void QelAudioRecordingUninitialize(void) {
  if (recordingUseCount.fetch_sub(1) == 1) QelAudioRecordingUniqueIdUninitialize();
  QelMallocAllocatorUninitialize();
}

QelAudioRecording* QelAudioRecordingConstruct(QelAudioRecording* recording, const char* prefix, const char* stageName,
                                              QelUint sampleRate, QelUint numberOfChannels,
                                              const QelMediaFormat* format, QelAllocator* allocator) {
  if (!RecordingConstructCommon(recording, prefix, stageName, sampleRate, numberOfChannels, format, allocator)) {
    return nullptr;
  }
  const QelUint64 bufferBytes =
      QelUint64(RecordingBytesPerSample(recording)) * sampleRate * numberOfChannels * QEL_AUDIORECORDING_BUFFER_SECONDS;
  if (bufferBytes > 0x7FFFFFFF ||
      QelAudioGenericFileConstruct(&recording->writer, &recording->file, QelUint(bufferBytes), allocator) == nullptr) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "can't construct audio generic file.");
    RecordingUndoCommon(recording);
    return nullptr;
  }
  RECORDING_LOG(QEL_LOGLEVEL_Info, "Recording object %s constructed with sampling rate %u.",
                QelStringCStr(&recording->name), sampleRate);
  return recording;
}

QelAudioRecording* QelAudioRecordingConstructFromFrame(QelAudioRecording* recording, const char* prefix,
                                                       const char* stageName, const QelAudioFrame* frame,
                                                       QelAllocator* allocator) {
  if (QelAudioFrameIsEmpty(frame)) return nullptr;
  return QelAudioRecordingConstruct(recording, prefix, stageName, QelAudioFrameGetSampleRate(frame),
                                    QelAudioFrameGetNumberOfChannels(frame), &frame->object->format, allocator);
}

QelAudioRecording* QelAudioRecordingConstructSingleThreaded(QelAudioRecording* recording, const char* prefix,
                                                            const char* stageName, QelUint sampleRate,
                                                            QelUint numberOfChannels, const QelMediaFormat* format,
                                                            QelAllocator* allocator) {
  if (!RecordingConstructCommon(recording, prefix, stageName, sampleRate, numberOfChannels, format, allocator)) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "Can't run construct common for audio recording.");
    return nullptr;
  }
  QelAudioGenericFileConstructSingleThreaded(&recording->writer, &recording->file, allocator);
  return recording;
}

QelBool QelAudioRecordingInsertAudioFrame(QelAudioRecording* recording, const QelAudioFrame* frame) {
  if (QelAudioFrameIsEmpty(frame) || !QelMediaFormatEqual(&frame->object->format, &recording->format)) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "audio formats do not match with recording's.\n");
    return false;
  }
  if (QelAudioFrameGetSampleRate(frame) != recording->sampleRate) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "audio frame sampling rate doesn't match with recording's.\n");
    return false;
  }
  if (QelAudioFrameGetNumberOfChannels(frame) != recording->numberOfChannels) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "audio frame number of channels doesn't match with recording's.\n");
    return false;
  }
  return QelAudioRecordingInsertSamples(recording, QelAudioFrameGetData(frame), QelAudioFrameGetNumberOfSamples(frame));
}

QelBool QelAudioRecordingInsertSamples(QelAudioRecording* recording, const void* samples, QelUint count) {
  const QelUint bytes = RecordingBytesPerSample(recording);
  if ((QelUint64(recording->samplesWritten) + count) * bytes > kRecordingMaxDataBytes) {
    RECORDING_LOG(QEL_LOGLEVEL_Warning, "recording %s is full, %u samples not written.",
                  QelStringCStr(&recording->name), count);
    return false;
  }
  QelAudioGenericFileWriteToFile(&recording->writer, samples, count * bytes);
  recording->samplesWritten += count;
  return true;
}

const QelString* QelAudioRecordingGetName(const QelAudioRecording* recording) { return &recording->name; }

void QelAudioRecordingDestruct(QelAudioRecording* recording) {
  QelAudioGenericFileDestruct(&recording->writer);
  QelUint8 header[QEL_AUDIORECORDING_HEADER_BYTES];
  RecordingHeader(recording, header);
  if (!QelFileSetPosition(&recording->file, 0)) RECORDING_LOG(QEL_LOGLEVEL_Warning, "can't set file position to 0");
  if (QelFileWrite(&recording->file, header, sizeof header) != sizeof header) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "size error on writing wav header to file");
  }
  if (!QelFileClose(&recording->file)) {
    RECORDING_LOG(QEL_LOGLEVEL_Error, "file %s not closed.", QelStringCStr(&recording->fileName));
  }
  RECORDING_LOG(QEL_LOGLEVEL_Info, "Recording object %s closed file.", QelStringCStr(&recording->name));
  RECORDING_LOG(QEL_LOGLEVEL_Info, "destroy file %s with %u samples written.\n", QelStringCStr(&recording->name),
                recording->samplesWritten);
  QelStringDestruct(&recording->fileName);
  QelStringDestruct(&recording->name);
  QelMediaFormatDestruct(&recording->format);
}
