#include "AudioDevice/QelAudioMixer.h"

#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "Os/QelTimeInline.h"

#include <cmath>

namespace {

void AudioMixerDelete(QelAudioMixerImpl* mixer, QelAllocator* allocator) {
  QelAudioFrameDestruct(&mixer->floatFrame);
  QelAudioFrameConverterDestruct(&mixer->outputConverter);
  QelDataBufferDestruct(&mixer->accumulator);
  QelAudioFramePoolDestruct(&mixer->framePool);
  QelVector_QelAudioStreamDestruct(&mixer->activeStreams);
  QelVector_QelAudioStreamDestruct(&mixer->allStreams);
  QelMutexDestruct(&mixer->lock);
  QelStringDestruct(&mixer->name);
  QelAllocatorDeallocate(allocator, mixer, sizeof(QelAudioMixerImpl));
}

void AudioMixerClear(QelAudioFrame* frame) {
  QelAudioFrameDestruct(frame);
  *frame = QelAudioFrame{};
}

QelAudioStream* AudioMixerFind(QelVector_QelAudioStream* streams, const QelAudioStream* stream) {
  for (QelAudioStream* it = streams->begin; it != streams->end; ++it) {
    if (QelAudioStreamEqual(it, stream)) return it;
  }
  return nullptr;
}

// Takes the stream at `position` off the active list (under the lock).
void AudioMixerDeactivate(QelAudioMixerImpl* mixer, QelAudioStream* position) {
  QelAudioStreamSetActive(position, false);
  QelVector_QelAudioStreamErase(&mixer->activeStreams, position);
}

// The sum of every active stream's frame in the working frame; the number of
// streams that contributed.
QelUint AudioMixerSum(QelAudioMixerImpl* mixer, QelAudioFrame* working, QelUint sampleRate, QelUint channels,
                      QelUint samples, QelInt64 duration, QelBool* speech, QelBool* failed) {
  const QelMediaFormat fl32 = {QEL_AUDIOFORMAT_Fl32};
  QelVector_QelAudioStream* active = &mixer->activeStreams;
  const QelSizeT count = static_cast<QelSizeT>(active->end - active->begin);
  if (count == 0) return 0;
  if (count == 1) {
    QelAudioStream* only = active->begin;
    if (QelAudioStreamImplConstructAudioFrame(only->object, working, sampleRate, channels, &fl32, duration) ==
        nullptr) {
      AudioMixerDeactivate(mixer, only);
      return 0;
    }
    QelAudioFrameGetSpeechDetected(working, speech);
    return 1;
  }
  if (!QelDataBufferReserveEmpty(&mixer->accumulator, static_cast<QelSizeT>(samples) * 4, mixer->allocator)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Mixer, "Failed to make QelDataBuffer exclusive.");
    *failed = true;
    return 0;
  }
  auto* sum = reinterpret_cast<QelFloat32*>(mixer->accumulator.data);
  for (QelUint i = 0; i < samples; ++i) sum[i] = 0.0f;
  QelUint contributions = 0;
  for (QelAudioStream* it = active->begin; it != active->end;) {
    QelAudioFrame piece{};
    if (QelAudioStreamImplConstructAudioFrame(it->object, &piece, sampleRate, channels, &fl32, duration) == nullptr) {
      AudioMixerDeactivate(mixer, it);  // the next stream moves into this place
      continue;
    }
    QelBool pieceSpeech = false;
    if (QelAudioFrameGetSpeechDetected(&piece, &pieceSpeech)) *speech = *speech || pieceSpeech;
    const auto* samplesIn = reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(&piece));
    for (QelUint i = 0; i < samples; ++i) sum[i] += samplesIn[i];
    ++contributions;
    QelAudioFrameDestruct(&piece);
    ++it;
  }
  if (contributions == 0) return 0;
  AudioMixerClear(working);
  if (QelAudioFramePoolConstructEmptyFrame(&mixer->framePool, working, samples, sampleRate, channels, &fl32) ==
      nullptr) {
    *failed = true;
    return 0;
  }
  auto* out = reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(working));
  for (QelUint i = 0; i < samples; ++i) out[i] = sum[i] > 1.0f ? 1.0f : sum[i] < -1.0f ? -1.0f : sum[i];
  return contributions;
}

}  // namespace

QelAudioMixer* QelAudioMixerConstruct(QelAudioMixer* mixer, const QelString* name, QelBool alwaysOutput,
                                      QelAllocator* allocator) {
  auto* impl = static_cast<QelAudioMixerImpl*>(QelAllocatorAllocate(allocator, sizeof(QelAudioMixerImpl)));
  const QelMediaFormat in16 = {QEL_AUDIOFORMAT_In16};
  QelInt built = 0;  // the steps done, for the undo below
  if (impl != nullptr && QelStringConstructCopy(&impl->name, name) != nullptr && ++built &&
      QelMutexConstruct(&impl->lock) != nullptr && ++built &&
      QelAudioFramePoolConstruct(&impl->framePool, 10, allocator) != nullptr && ++built &&
      QelDataBufferConstruct(&impl->accumulator, 0, allocator) != nullptr && ++built &&
      QelAudioFrameConverterConstruct(&impl->outputConverter, &in16, 0, 0, allocator) != nullptr && ++built) {
    impl->allocator = allocator;
    impl->volume = 100;
    impl->mute = false;
    impl->alwaysOutput = alwaysOutput;
    impl->runningTimestamp = 0;
    QelVector_QelAudioStreamConstructDefault(&impl->allStreams, allocator);
    QelVector_QelAudioStreamConstructDefault(&impl->activeStreams, allocator);
    QelAudioRequestTimingConstruct(&impl->timing);
    impl->floatFrame = QelAudioFrame{};
    QelString poolName;
    if (QelStringConstructFormat(&poolName, allocator, "Mixer-%s", QelStringCStr(name)) != nullptr) {
      QelAudioFramePoolSetName(&impl->framePool, QelStringCStr(&poolName));
      QelStringDestruct(&poolName);
    }
    if (QelSharedPtr_QelAudioMixerImplConstruct(mixer, impl, AudioMixerDelete, allocator) != nullptr) return mixer;
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Mixer, "Error constructing shared pointer for impl %s ",
                      QelStringCStr(name));
    AudioMixerDelete(impl, allocator);
    return nullptr;
  }
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Mixer, "Unable to construct impl %s", QelStringCStr(name));
  if (built >= 4) QelDataBufferDestruct(&impl->accumulator);
  if (built >= 3) QelAudioFramePoolDestruct(&impl->framePool);
  if (built >= 2) QelMutexDestruct(&impl->lock);
  if (built >= 1) QelStringDestruct(&impl->name);
  if (impl != nullptr) QelAllocatorDeallocate(allocator, impl, sizeof(QelAudioMixerImpl));
  return nullptr;
}

QelAudioMixer* QelAudioMixerConstructCopy(QelAudioMixer* mixer, const QelAudioMixer* source) {
  return QelSharedPtr_QelAudioMixerImplConstructCopy(mixer, source);
}

QelAudioMixer* QelAudioMixerAssign(QelAudioMixer* mixer, const QelAudioMixer* source) {
  QelAudioMixer* assigned = QelSharedPtr_QelAudioMixerImplAssign(mixer, source);
  if (assigned == nullptr) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Mixer, "Error assigning base calss shared pointer for plugin");
  }
  return assigned;
}

void QelAudioMixerDestruct(QelAudioMixer* mixer) { QelSharedPtr_QelAudioMixerImplDestruct(mixer); }

QelBool QelAudioMixerEqual(const QelAudioMixer* a, const QelAudioMixer* b) { return a->object == b->object; }

QelAudioStream* QelAudioMixerCreateStream(const QelAudioMixer* mixer, const QelString* name, QelBool deJitter) {
  QelAudioMixerImpl* impl = mixer->object;
  auto* stream = static_cast<QelAudioStream*>(QelAllocatorAllocate(impl->allocator, sizeof(QelAudioStream)));
  if (stream == nullptr) return nullptr;
  QelWeakPtr_QelAudioMixerImpl weak;
  QelWeakPtr_QelAudioMixerImplConstructFromSharedPtr(&weak, mixer);
  QelAudioStream* built = QelAudioStreamConstruct(stream, &weak, name, deJitter, impl->allocator);
  QelWeakPtr_QelAudioMixerImplDestruct(&weak);
  if (built != nullptr) {
    qel::MutexLock lock(&impl->lock);
    if (QelVector_QelAudioStreamPushBack(&impl->allStreams, stream)) return stream;
    QelAudioStreamDestruct(stream);
  }
  QelAllocatorDeallocate(impl->allocator, stream, sizeof(QelAudioStream));
  return nullptr;
}

void QelAudioMixerRemoveStream(const QelAudioMixer* mixer, QelAudioStream* stream) {
  QelAudioMixerImpl* impl = mixer->object;
  {
    qel::MutexLock lock(&impl->lock);
    if (QelAudioStream* at = AudioMixerFind(&impl->allStreams, stream))
      QelVector_QelAudioStreamErase(&impl->allStreams, at);
    if (QelAudioStream* at = AudioMixerFind(&impl->activeStreams, stream)) {
      QelVector_QelAudioStreamErase(&impl->activeStreams, at);
    }
  }
  QelAudioStreamDestruct(stream);
  QelAllocatorDeallocate(impl->allocator, stream, sizeof(QelAudioStream));
}

QelBool QelAudioMixerSetStreamActive(const QelAudioMixer* mixer, const QelAudioStream* stream, QelBool active) {
  QelAudioMixerImpl* impl = mixer->object;
  qel::MutexLock lock(&impl->lock);
  QelAudioStream* at = AudioMixerFind(&impl->activeStreams, stream);
  if (active && at == nullptr && !QelVector_QelAudioStreamPushBack(&impl->activeStreams, stream)) return false;
  if (!active && at != nullptr) QelVector_QelAudioStreamErase(&impl->activeStreams, at);
  QelAudioStreamSetActive(stream, active);
  return true;
}

QelAudioFrame* QelAudioMixerImplConstructMixedAudioFrame(QelAudioMixerImpl* mixer, QelAudioFrame* frame,
                                                         QelUint sampleRate, QelUint numberOfChannels,
                                                         const QelMediaFormat* format, QelInt64 duration) {
  const QelInt64 now = QelTimeGetCurrentMonotonicTime();
  const QelUint samples =
      static_cast<QelUint>(static_cast<QelInt64>(sampleRate) * numberOfChannels * duration / 1000000000);
  const QelMediaFormat fl32 = {QEL_AUDIOFORMAT_Fl32};
  QelAudioFrame* working = nullptr;
  if (format->code == QEL_AUDIOFORMAT_Fl32) {
    working = frame;
  } else if (format->code == QEL_AUDIOFORMAT_In16) {
    working = &mixer->floatFrame;
  } else {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Mixer, "invalid audio format.");
    return nullptr;
  }
  const char* name = QelStringCStr(&mixer->name);
  qel::MutexLock lock(&mixer->lock);
  QelBool speech = false;
  QelBool failed = false;
  const QelUint contributions =
      AudioMixerSum(mixer, working, sampleRate, numberOfChannels, samples, duration, &speech, &failed);
  if (failed) return nullptr;
  if (contributions == 0) {
    AudioMixerClear(working);
    if (!mixer->alwaysOutput || QelAudioFramePoolConstructEmptyFrame(&mixer->framePool, working, samples, sampleRate,
                                                                     numberOfChannels, &fl32) == nullptr) {
      return nullptr;
    }
  }
  QelMediaFrameSetTimes(working, now, mixer->runningTimestamp);
  auto* data = reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(working));
  QelInt energy = QEL_AUDIO_SILENCE_DB;
  if (__atomic_load_n(&mixer->mute, __ATOMIC_ACQUIRE) || contributions == 0) {
    for (QelUint i = 0; i < samples; ++i) data[i] = 0.0f;
  } else {
    const QelUint volume = __atomic_load_n(&mixer->volume, __ATOMIC_ACQUIRE);
    if (volume != 100) QelAudioScaleFl32(static_cast<QelFloat32>(volume) / 100.0f, data, samples);
    energy = QelAudioGetEnergyFl32(data, samples, numberOfChannels, true);
  }
  QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Debug, QEL_AUDIOLOG_Mixer, "Energy (%s): \t%d(dBFS) \t %d(dB) \tSpeech: \t%d", name,
                    energy, energy + 96, speech ? 1 : 0);
  QelAudioFrameSetEnergy(working, energy);
  QelAudioFrameSetSpeechDetected(working, speech);
  mixer->runningTimestamp += duration;
  QelAudioRequestTimingNote(&mixer->timing, now, duration, samples, numberOfChannels,
                            QelAudioLogCategory(QEL_AUDIOLOG_Mixer), name);
  if (working == frame) return frame;
  AudioMixerClear(frame);
  const QelMediaFormat in16 = {QEL_AUDIOFORMAT_In16};
  const QelBool converted = QelAudioFramePoolConstructEmptyFrame(&mixer->framePool, frame, samples, sampleRate,
                                                                 numberOfChannels, &in16) != nullptr &&
                            QelAudioFrameConverterConvertFrame(&mixer->outputConverter, frame, working);
  AudioMixerClear(working);
  if (!converted) AudioMixerClear(frame);
  return converted ? frame : nullptr;
}

QelUint QelAudioMixerGetVolume(const QelAudioMixer* mixer) {
  return __atomic_load_n(&mixer->object->volume, __ATOMIC_ACQUIRE);
}

void QelAudioMixerSetVolume(const QelAudioMixer* mixer, QelUint volume) {
  __atomic_store_n(&mixer->object->volume, volume, __ATOMIC_RELEASE);
}

void QelAudioMixerSetMute(const QelAudioMixer* mixer, QelBool mute) {
  __atomic_store_n(&mixer->object->mute, mute, __ATOMIC_RELEASE);
}

QelFloat32 QelAudioPowf(QelFloat32 x, QelFloat32 y) {
  return static_cast<QelFloat32>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
