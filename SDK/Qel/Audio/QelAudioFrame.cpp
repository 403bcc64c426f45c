#include "Audio/QelAudioFrame.h"

#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"

#include <cstring>

namespace {

constexpr const char* kEnergy = "energy";
constexpr const char* kSpeechDetected = "speechDetected";
constexpr const char* kDiscontinuous = "discontinuous";

// Pays the reallocation warning only every 100th time; a plain counter, as
// it only paces a message.
QelInt reconstructAllocationsUntilWarning = 100;

#define FRAME_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Frame, __VA_ARGS__)

void DeleteImpl(QelMediaFrame* base, QelAllocator* allocator) {
  QelMediaFrameDestruct(base);
  QelAllocatorDeallocate(allocator, base, sizeof(QelAudioFrameImpl));
}

bool CheckShape(const QelMediaFormat* format, QelUint size, QelUint samples, QelUint channels, bool external) {
  if (channels != 0 && samples != 0 && samples % channels != 0) {
    FRAME_LOG(QEL_LOGLEVEL_Error, "number of samples should be a multiple of number of channels.\n");
    return false;
  }
  const QelUint bytesPerSample = QelAudioFormatGetBytesPerSample(format);
  if (bytesPerSample == 0 && (external || format->code != QEL_AUDIOFORMAT_Null)) {
    char text[16];
    FRAME_LOG(QEL_LOGLEVEL_Error, "invalid format for an audio frame: %s.", QelMediaFormatToCStr(format, text));
  }
  if (static_cast<QelUint64>(size) < static_cast<QelUint64>(samples) * bytesPerSample) {
    FRAME_LOG(QEL_LOGLEVEL_Error, "size is too small for the given format.");
    return false;
  }
  return true;
}

// Shares a built implementation; on failure it is destroyed and freed. A
// caller's buffer stays the caller's until the frame exists, so a failure
// here does not release it.
QelAudioFrame* Share(QelAudioFrame* frame, QelAudioFrameImpl* impl, QelUint samples, QelUint rate, QelUint channels,
                     QelAllocator* allocator, bool externalBuffer) {
  impl->numberOfSamples = samples;
  impl->sampleRate = rate;
  impl->numberOfChannels = channels;
  if (QelSharedPtr_QelMediaFrameConstruct(frame, &impl->base, DeleteImpl, allocator) != nullptr) return frame;
  if (externalBuffer) impl->base.release = nullptr;
  DeleteImpl(&impl->base, allocator);
  return nullptr;
}

QelAudioFrameImpl* AllocateImpl(QelAllocator* allocator) {
  return static_cast<QelAudioFrameImpl*>(QelAllocatorAllocate(allocator, sizeof(QelAudioFrameImpl)));
}

void RemoveFrameFacts(const QelAudioFrame* frame) {
  QelProperties* properties = QelAudioFrameGetProperties(frame);
  QelPropertiesRemoveValue(properties, kEnergy);
  QelPropertiesRemoveValue(properties, kSpeechDetected);
  QelPropertiesRemoveValue(properties, kDiscontinuous);
}

QelUint BytesForReconstruct(const QelMediaFormat* format) { return format->code == QEL_AUDIOFORMAT_In16 ? 2 : 4; }

}  // namespace

QelAudioFrame* QelAudioFrameConstruct(QelAudioFrame* frame, const QelMediaFormat* format, const void* data,
                                      QelUint size, QelUint numberOfSamples, QelUint sampleRate,
                                      QelUint numberOfChannels, const QelProperties* properties,
                                      QelAllocator* allocator) {
  if (!CheckShape(format, size, numberOfSamples, numberOfChannels, false)) return nullptr;
  QelAudioFrameImpl* impl = AllocateImpl(allocator);
  if (impl == nullptr) return nullptr;
  if (QelMediaFrameConstruct(&impl->base, data, size, format, QEL_MEDIATYPE_Audio, properties, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  return Share(frame, impl, numberOfSamples, sampleRate, numberOfChannels, allocator, false);
}

QelAudioFrame* QelAudioFrameConstructWithExternalBuffer(QelAudioFrame* frame, const QelMediaFormat* format,
                                                        QelUint8* buffer, QelUint size, void* releaseContext,
                                                        QelMediaFrameReleaseFunction release, QelUint numberOfSamples,
                                                        QelUint sampleRate, QelUint numberOfChannels,
                                                        const QelProperties* properties, QelAllocator* allocator) {
  if (!CheckShape(format, size, numberOfSamples, numberOfChannels, true)) return nullptr;
  QelAudioFrameImpl* impl = AllocateImpl(allocator);
  if (impl == nullptr) return nullptr;
  if (QelMediaFrameConstructWithExternalBuffer(&impl->base, buffer, size, releaseContext, release, format,
                                               QEL_MEDIATYPE_Audio, properties, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  return Share(frame, impl, numberOfSamples, sampleRate, numberOfChannels, allocator, true);
}

QelAudioFrame* QelAudioFrameConstructDefault(QelAudioFrame* frame, QelAllocator* allocator) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Null);
  return QelAudioFrameConstruct(frame, &format, nullptr, 0, 0, 0, 0, nullptr, allocator);
}

QelAudioFrame* QelAudioFrameConstructCopy(QelAudioFrame* frame, const QelAudioFrame* source) {
  return QelSharedPtr_QelMediaFrameConstructCopy(frame, source);
}

// Only frames this file built carry the audio shape behind their base; any
// other media frame, even one typed audio, would be read past its end.
QelAudioFrame* QelAudioFrameConstructFromMediaFrame(QelAudioFrame* frame, const QelSharedPtr_QelMediaFrame* media) {
  if (media->ref == nullptr || QelMediaFrameGetType(media->object) != QEL_MEDIATYPE_Audio ||
      media->deleter != DeleteImpl) {
    return nullptr;
  }
  return QelSharedPtr_QelMediaFrameConstructCopy(frame, media);
}

QelAudioFrame* QelAudioFrameAssign(QelAudioFrame* frame, const QelAudioFrame* source) {
  return QelSharedPtr_QelMediaFrameAssign(frame, source);
}

void QelAudioFrameDestruct(QelAudioFrame* frame) { QelSharedPtr_QelMediaFrameDestruct(frame); }

QelInt QelAudioFrameReconstruct(QelAudioFrame* frame, const QelMediaFormat* format, QelUint numberOfSamples,
                                QelUint sampleRate, QelUint numberOfChannels) {
  if (!QelAudioFrameIsUnique(frame)) {
    FRAME_LOG(QEL_LOGLEVEL_Error, "Audio frames with multiple references can't be reconstructed.");
    return QEL_AUDIOFRAME_RECONSTRUCT_Failed;
  }
  if (numberOfChannels != 0 && numberOfSamples % numberOfChannels != 0) {
    FRAME_LOG(QEL_LOGLEVEL_Error, "number of samples should be a multiple of number of channels.\n");
    return QEL_AUDIOFRAME_RECONSTRUCT_Failed;
  }
  const QelUint64 needed = static_cast<QelUint64>(numberOfSamples) * BytesForReconstruct(format);
  QelAudioFrameImpl* impl = QelAudioFrameGetImpl(frame);
  const QelUint oldSize = impl->base.size;
  if (needed <= oldSize) {
    impl->numberOfChannels = numberOfChannels;
    impl->sampleRate = sampleRate;
    impl->numberOfSamples = numberOfSamples;
    QelMediaFormatAssign(&impl->base.format, format);
    RemoveFrameFacts(frame);
    return QEL_AUDIOFRAME_RECONSTRUCT_KeptBuffer;
  }
  if (needed > 0xFFFFFFFFu) return QEL_AUDIOFRAME_RECONSTRUCT_Failed;
  QelAudioFrame replacement;
  if (QelAudioFrameConstruct(&replacement, format, nullptr, static_cast<QelUint>(needed), numberOfSamples, sampleRate,
                             numberOfChannels, nullptr, impl->base.allocator) == nullptr) {
    return QEL_AUDIOFRAME_RECONSTRUCT_Failed;
  }
  QelSharedPtr_QelMediaFrameSwap(frame, &replacement);
  QelAudioFrameDestruct(&replacement);
  if (oldSize == 0) {
    FRAME_LOG(QEL_LOGLEVEL_Debug, "reconstruct frame has no buffer, allocating new buffer.");
  } else if (--reconstructAllocationsUntilWarning <= 0) {
    FRAME_LOG(QEL_LOGLEVEL_Warning, "allocating new buffer in audio frame reconstruct 100 times.");
    reconstructAllocationsUntilWarning = 100;
  }
  return QEL_AUDIOFRAME_RECONSTRUCT_NewBuffer;
}

QelUint QelAudioFrameGetNumberOfSamples(const QelAudioFrame* frame) {
  return QelAudioFrameGetImpl(frame)->numberOfSamples;
}

QelUint QelAudioFrameGetSampleRate(const QelAudioFrame* frame) { return QelAudioFrameGetImpl(frame)->sampleRate; }

QelUint QelAudioFrameGetNumberOfChannels(const QelAudioFrame* frame) {
  return QelAudioFrameGetImpl(frame)->numberOfChannels;
}

QelUint QelAudioFrameGetBitsPerSample(const QelAudioFrame* frame) {
  return QelAudioFormatGetBytesPerSample(&frame->object->format) * 8;
}

// An empty ("NULL") frame has neither rate nor channels and lasts nothing,
// rather than dividing by zero.
QelInt64 QelAudioFrameGetDuration(const QelAudioFrame* frame) {
  const QelAudioFrameImpl* impl = QelAudioFrameGetImpl(frame);
  const QelUint64 perSecond = static_cast<QelUint64>(impl->sampleRate) * impl->numberOfChannels;
  if (perSecond == 0) return 0;
  return static_cast<QelInt64>(static_cast<QelUint64>(impl->numberOfSamples) * 1000000000u / perSecond);
}

QelBool QelAudioFrameSetEnergy(const QelAudioFrame* frame, QelInt energy) {
  return QelPropertiesSetInt(QelAudioFrameGetProperties(frame), kEnergy, energy, true);
}

QelInt QelAudioFrameGetEnergy(const QelAudioFrame* frame) {
  const QelInt* energy = QelPropertiesGetInt(QelAudioFrameGetProperties(frame), kEnergy);
  return energy != nullptr ? *energy : QEL_AUDIO_SILENCE_DB;
}

QelBool QelAudioFrameHasEnergy(const QelAudioFrame* frame) {
  return QelPropertiesGetInt(QelAudioFrameGetProperties(frame), kEnergy) != nullptr;
}

QelBool QelAudioFrameSetSpeechDetected(const QelAudioFrame* frame, QelBool speechDetected) {
  return QelPropertiesSetBool(QelAudioFrameGetProperties(frame), kSpeechDetected, speechDetected, true);
}

QelBool QelAudioFrameGetSpeechDetected(const QelAudioFrame* frame, QelBool* speechDetected) {
  const QelBool* stored = QelPropertiesGetBool(QelAudioFrameGetProperties(frame), kSpeechDetected);
  if (stored == nullptr) {
    *speechDetected = false;
    FRAME_LOG(QEL_LOGLEVEL_Debug, "can't get speech detected property.");
    return false;
  }
  *speechDetected = *stored;
  return true;
}

QelBool QelAudioFrameSetDiscontinuityBit(const QelAudioFrame* frame, QelBool discontinuous) {
  return QelPropertiesSetBool(QelAudioFrameGetProperties(frame), kDiscontinuous, discontinuous, true);
}

QelBool QelAudioFrameGetDiscontinuityBit(const QelAudioFrame* frame, QelBool* discontinuous) {
  const QelBool* stored = QelPropertiesGetBool(QelAudioFrameGetProperties(frame), kDiscontinuous);
  if (stored == nullptr) {
    FRAME_LOG(QEL_LOGLEVEL_Debug, "can't get marker bit property.");
    return false;
  }
  *discontinuous = *stored;
  return true;
}

// The count is held against the buffer too: a count above the frame's
// samples would otherwise write past the buffer.
QelBool QelAudioFrameCopyFromBuffer(const QelAudioFrame* frame, const void* source, QelUint count,
                                    const QelMediaFormat* format) {
  const QelMediaFrame* base = frame->object;
  const QelUint bytesPerSample = QelAudioFormatGetBytesPerSample(format);
  if (bytesPerSample == 0 || !QelMediaFormatEqual(format, &base->format) ||
      count < QelAudioFrameGetNumberOfSamples(frame) || count > base->size / bytesPerSample) {
    return false;
  }
  if (count != 0) std::memcpy(base->data, source, static_cast<QelSizeT>(count) * bytesPerSample);
  return true;
}
