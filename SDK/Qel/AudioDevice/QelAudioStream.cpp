#include "AudioDevice/QelAudioStream.h"

#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioMixer.h"
#include "Os/QelElementTraits.h"
#include "Os/QelTimeInline.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelAudioStream> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelAudioStream* destination, const QelAudioStream* source) {
    return QelAudioStreamConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelAudioStream* destination, const QelAudioStream* source) {
    return QelAudioStreamAssign(destination, source) != nullptr;
  }
  static void Destruct(QelAudioStream* stream) { QelAudioStreamDestruct(stream); }
  static bool Equal(const QelAudioStream* a, const QelAudioStream* b) { return QelAudioStreamEqual(a, b); }
};

QEL_VECTOR_DEFINE(QelAudioStream)

namespace {

void AudioStreamDelete(QelAudioStreamImpl* stream, QelAllocator* allocator) {
  if (stream->jitterBufferBuilt) QelAudioBufferDestruct(&stream->jitterBuffer);
  QelAudioFrameDestruct(&stream->outputFrame);
  QelStringDestruct(&stream->name);
  QelWeakPtr_QelAudioMixerImplDestruct(&stream->mixer);
  QelMutexDestruct(&stream->lock);
  QelAllocatorDeallocate(allocator, stream, sizeof(QelAudioStreamImpl));
}

// The jitter buffer of the requested shape, built or rebuilt as needed.
QelBool AudioStreamShapeBuffer(QelAudioStreamImpl* stream, QelUint sampleRate, QelUint numberOfChannels,
                               const QelMediaFormat* format, QelInt64 duration) {
  if (stream->jitterBufferBuilt && stream->sampleRate == sampleRate && stream->numberOfChannels == numberOfChannels &&
      QelMediaFormatEqual(&stream->format, format)) {
    return true;
  }
  qel::MutexLock lock(&stream->lock);
  if (stream->jitterBufferBuilt) QelAudioBufferDestruct(&stream->jitterBuffer);
  stream->jitterBufferBuilt = QelAudioBufferConstruct(&stream->jitterBuffer, sampleRate, numberOfChannels, format,
                                                      static_cast<QelUint>(duration / 1000000), 2000,
                                                      QelStringCStr(&stream->name), stream->allocator) != nullptr;
  if (!stream->jitterBufferBuilt) return false;
  stream->sampleRate = sampleRate;
  stream->numberOfChannels = numberOfChannels;
  stream->format = *format;
  QelAudioBufferSetDeJitter(&stream->jitterBuffer, stream->deJitter);
  return true;
}

// The output frame reshaped; a frame the mixer still holds is replaced.
QelBool AudioStreamShapeOutput(QelAudioStreamImpl* stream, const QelMediaFormat* format, QelUint samples,
                               QelUint sampleRate, QelUint numberOfChannels) {
  if (QelAudioFrameIsUnique(&stream->outputFrame) &&
      QelAudioFrameReconstruct(&stream->outputFrame, format, samples, sampleRate, numberOfChannels) !=
          QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    return true;
  }
  QelAudioFrame replacement{};
  if (QelAudioFrameConstruct(&replacement, format, nullptr, samples * QelAudioFormatGetBytesPerSample(format), samples,
                             sampleRate, numberOfChannels, nullptr, stream->allocator) == nullptr) {
    return false;
  }
  QelAudioFrameDestruct(&stream->outputFrame);
  stream->outputFrame = replacement;
  return true;
}

}  // namespace

QelAudioStream* QelAudioStreamConstruct(QelAudioStream* stream, const QelWeakPtr_QelAudioMixerImpl* mixer,
                                        const QelString* name, QelBool deJitter, QelAllocator* allocator) {
  auto* impl = static_cast<QelAudioStreamImpl*>(QelAllocatorAllocate(allocator, sizeof(QelAudioStreamImpl)));
  if (impl == nullptr || QelMutexConstruct(&impl->lock) == nullptr) {
    if (impl != nullptr) QelAllocatorDeallocate(allocator, impl, sizeof(QelAudioStreamImpl));
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "Unable to construct impl %s", QelStringCStr(name));
    return nullptr;
  }
  impl->allocator = allocator;
  impl->jitterBufferBuilt = 0;
  QelMediaFormatConstruct(&impl->format, QEL_AUDIOFORMAT_Null);
  impl->sampleRate = impl->numberOfChannels = 0;
  impl->deJitter = deJitter;
  impl->active = false;
  impl->volume = 100;
  QelAudioRequestTimingConstruct(&impl->timing);
  QelWeakPtr_QelAudioMixerImplConstructCopy(&impl->mixer, mixer);
  const QelBool built = QelStringConstructCopy(&impl->name, name) != nullptr;
  if (!built || QelAudioFrameConstructDefault(&impl->outputFrame, allocator) == nullptr) {
    if (built) QelStringDestruct(&impl->name);
    QelWeakPtr_QelAudioMixerImplDestruct(&impl->mixer);
    QelMutexDestruct(&impl->lock);
    QelAllocatorDeallocate(allocator, impl, sizeof(QelAudioStreamImpl));
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "Unable to construct impl %s", QelStringCStr(name));
    return nullptr;
  }
  if (QelSharedPtr_QelAudioStreamImplConstruct(stream, impl, AudioStreamDelete, allocator) == nullptr) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "Error constructing shared pointer for impl %s ",
                      QelStringCStr(name));
    AudioStreamDelete(impl, allocator);
    return nullptr;
  }
  return stream;
}

QelAudioStream* QelAudioStreamConstructCopy(QelAudioStream* stream, const QelAudioStream* source) {
  return QelSharedPtr_QelAudioStreamImplConstructCopy(stream, source);
}

QelAudioStream* QelAudioStreamAssign(QelAudioStream* stream, const QelAudioStream* source) {
  QelAudioStream* assigned = QelSharedPtr_QelAudioStreamImplAssign(stream, source);
  if (assigned == nullptr) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "Error assigning base calss shared pointer for plugin");
  }
  return assigned;
}

void QelAudioStreamDestruct(QelAudioStream* stream) { QelSharedPtr_QelAudioStreamImplDestruct(stream); }

QelBool QelAudioStreamEqual(const QelAudioStream* a, const QelAudioStream* b) { return a->object == b->object; }

QelBool QelAudioStreamInsertAudioFrame(const QelAudioStream* stream, const QelAudioFrame* frame) {
  QelAudioStreamImpl* impl = stream->object;
  if (!__atomic_load_n(&impl->active, __ATOMIC_ACQUIRE)) {
    QelAudioMixer mixer;
    if (QelSharedPtr_QelAudioMixerImplConstructFromWeakPtr(&mixer, &impl->mixer) != nullptr) {
      QelAudioMixerSetStreamActive(&mixer, stream, true);
      QelAudioMixerDestruct(&mixer);
    }
  }
  qel::MutexLock lock(&impl->lock);
  return impl->jitterBufferBuilt && QelAudioBufferInsertAudioFrame(&impl->jitterBuffer, frame);
}

QelAudioFrame* QelAudioStreamImplConstructAudioFrame(QelAudioStreamImpl* stream, QelAudioFrame* frame,
                                                     QelUint sampleRate, QelUint numberOfChannels,
                                                     const QelMediaFormat* format, QelInt64 duration) {
  const QelInt64 now = QelTimeGetCurrentMonotonicTime();
  if (!AudioStreamShapeBuffer(stream, sampleRate, numberOfChannels, format, duration)) return nullptr;
  const QelUint samples =
      static_cast<QelUint>(static_cast<QelInt64>(numberOfChannels) * sampleRate * duration / 1000000000);
  if (!AudioStreamShapeOutput(stream, format, samples, sampleRate, numberOfChannels)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "unable to reconstruct audio frame.");
    return nullptr;
  }
  if (!QelAudioBufferFillAudioFrame(&stream->jitterBuffer, &stream->outputFrame)) return nullptr;
  const void* data = QelAudioFrameGetData(&stream->outputFrame);
  const QelInt energy =
      format->code == QEL_AUDIOFORMAT_Fl32
          ? QelAudioGetEnergyFl32(static_cast<const QelFloat32*>(data), samples, numberOfChannels, true)
          : QelAudioGetEnergyIn16(static_cast<const QelInt16*>(data), samples, numberOfChannels, true);
  QelAudioFrameSetEnergy(&stream->outputFrame, energy);
  if (QelAudioFrameAssign(frame, &stream->outputFrame) == nullptr) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Stream, "Unable to construct copy audio frame.\n");
    return nullptr;
  }
  QelAudioRequestTimingNote(&stream->timing, now, duration, samples, numberOfChannels,
                            QelAudioLogCategory(QEL_AUDIOLOG_Stream), QelStringCStr(&stream->name));
  return frame;
}

void QelAudioStreamSetActive(const QelAudioStream* stream, QelBool active) {
  __atomic_store_n(&stream->object->active, active, __ATOMIC_RELEASE);
}

QelInt QelAudioStreamGetVolume(const QelAudioStream* stream) {
  return __atomic_load_n(&stream->object->volume, __ATOMIC_ACQUIRE);
}

void QelAudioStreamSetVolume(const QelAudioStream* stream, QelInt volume) {
  __atomic_store_n(&stream->object->volume, volume, __ATOMIC_RELEASE);
}
