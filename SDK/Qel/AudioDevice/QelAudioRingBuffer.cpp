#include "AudioDevice/QelAudioRingBuffer.h"

#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"

QelAudioRingBuffer* QelAudioRingBufferConstruct(QelAudioRingBuffer* ring, QelUint sampleRate, QelUint numberOfChannels,
                                                const QelMediaFormat* format, QelUint interval, QelUint capacity,
                                                const char* name, QelAllocator* allocator) {
  if (QelAudioFormatGetBytesPerSample(format) == 0 || interval == 0 || capacity == 0 || sampleRate == 0 ||
      numberOfChannels == 0) {
    return nullptr;
  }
  if (QelAudioFrameConverterConstruct(&ring->outputConverter, format, sampleRate, numberOfChannels, allocator) ==
      nullptr) {
    return nullptr;
  }
  ring->slotCount = (capacity + interval - 1) / interval;
  if (ring->slotCount < 2) ring->slotCount = 2;  // one slot always stays free
  if (QelStringConstructCStr(&ring->name, name, allocator) != nullptr) {
    if (QelAudioFrameBufferConstruct(&ring->ring, ring->slotCount, name, allocator) != nullptr) {
      QelAudioFrameConverterSetName(&ring->outputConverter, name);
      ring->allocator = allocator;
      ring->sampleRate = sampleRate;
      ring->numberOfChannels = numberOfChannels;
      ring->format = *format;
      ring->interval = interval;
      ring->intervalNs = static_cast<QelInt64>(interval) * 1000000;
      ring->samplesPerSlot =
          static_cast<QelUint>(static_cast<QelUint64>(sampleRate) * numberOfChannels * interval / 1000);
      return ring;
    }
    QelStringDestruct(&ring->name);
  }
  QelAudioFrameConverterDestruct(&ring->outputConverter);
  return nullptr;
}

void QelAudioRingBufferDestruct(QelAudioRingBuffer* ring) {
  QelAudioFrameBufferDestruct(&ring->ring);
  QelStringDestruct(&ring->name);
  QelAudioFrameConverterDestruct(&ring->outputConverter);
}

QelBool QelAudioRingBufferIsEmpty(const QelAudioRingBuffer* ring) { return QelAudioFrameBufferIsEmpty(&ring->ring); }

QelBool QelAudioRingBufferInsertAudioFrame(QelAudioRingBuffer* ring, const QelAudioFrame* frame, QelBool* full) {
  *full = false;
  if (QelAudioFrameIsEmpty(frame) || QelAudioFrameGetSampleRate(frame) != ring->sampleRate ||
      QelAudioFrameGetNumberOfChannels(frame) != ring->numberOfChannels ||
      !QelMediaFormatEqual(&frame->object->format, &ring->format) ||
      QelAudioFrameGetNumberOfSamples(frame) != ring->samplesPerSlot) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Buffer,
                      "Ring buffer %s, invalid input parameters for the audio frame.", QelStringCStr(&ring->name));
    return false;
  }
  if (!QelAudioFrameBufferPush(&ring->ring, frame, full)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Frame, "Ring buffer %s, unable to push frame into the buffer.",
                      QelStringCStr(&ring->name));
    return false;
  }
  return true;
}

QelBool QelAudioRingBufferGetAudioFrame(QelAudioRingBuffer* ring, const QelAudioFrame* frame, QelBool* empty) {
  QelAudioFrame* oldest = QelAudioFrameBufferPop(&ring->ring, empty);
  if (oldest == nullptr) return true;
  return QelAudioFrameConverterConvertFrame(&ring->outputConverter, frame, oldest);
}

QelInt64 QelAudioRingBufferGetBufferedDuration(const QelAudioRingBuffer* ring) {
  return static_cast<QelInt64>(QelAudioFrameBufferGetSize(&ring->ring)) * ring->intervalNs;
}
