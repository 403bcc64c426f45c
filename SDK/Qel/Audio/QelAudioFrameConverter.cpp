#include "Audio/QelAudioFrameConverter.h"

#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"

#include <algorithm>
#include <cstring>

namespace {

#define CONVERTER_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Frame, __VA_ARGS__)

// The interpolators' sizes are 16-bit counts.
constexpr QelUint kMaxRateStageSamples = 65536;

// Whole time steps at the new rate: a sample count made as steps x channels x
// rate / input rate can fall between time steps (110 steps of 11025 Hz
// stereo to 16000 Hz would give 319 samples), and no frame of that shape
// exists to take the output.
QelUint OutputSteps(QelUint steps, QelUint inRate, QelUint outRate) {
  return static_cast<QelUint>(static_cast<QelUint64>(steps) * outRate / inRate);
}

const char* NameOf(const QelAudioFrameConverter* converter) { return QelStringCStr(&converter->name); }

bool HasRateStage(const QelAudioFrameConverter* converter) { return converter->outputRate != 0; }

const QelMediaFormat* FormatOf(const QelAudioFrame* frame) { return &frame->object->format; }

template <class T>
const T* SamplesOf(const QelAudioFrame* frame) {
  return reinterpret_cast<const T*>(QelAudioFrameGetData(frame));
}

template <class T>
T* MutableSamplesOf(const QelAudioFrame* frame) {
  return reinterpret_cast<T*>(QelAudioFrameGetData(frame));
}

// The facts of the input that the output carries.
struct Facts {
  QelString codec;
  QelTime elapsed;
  QelTime timestamp;
  QelInt energy;
  QelBool hasSpeech, speech;
  QelBool hasMarker, marker;
};

bool ReadFacts(const QelAudioFrame* input, QelAllocator* allocator, Facts* facts) {
  if (QelStringConstructCStr(&facts->codec, "", allocator) == nullptr) return false;
  QelMediaFrameGetCodecMimeType(input, &facts->codec);
  facts->elapsed = QelMediaFrameGetElapsedTime(input);
  facts->timestamp = QelMediaFrameGetTimestamp(input);
  facts->energy = QelAudioFrameGetEnergy(input);
  facts->hasSpeech = QelAudioFrameGetSpeechDetected(input, &facts->speech);
  facts->marker = false;
  facts->hasMarker = QelAudioFrameGetDiscontinuityBit(input, &facts->marker);
  return true;
}

bool WriteFacts(const QelAudioFrame* output, const Facts* facts) {
  return QelMediaFrameSetCodecMimeType(output, &facts->codec) &&
         QelMediaFrameSetTimes(output, facts->elapsed, facts->timestamp) &&
         QelAudioFrameSetEnergy(output, facts->energy) &&
         (!facts->hasSpeech || QelAudioFrameSetSpeechDetected(output, facts->speech)) &&
         (!facts->hasMarker || QelAudioFrameSetDiscontinuityBit(output, facts->marker));
}

// "fl32" to "in16" saturates at both ends: inputs below -1.0 would otherwise
// wrap to large positive values.
QelInt16 ToIn16(QelFloat32 value) { return static_cast<QelInt16>(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)); }

bool FormatStage(QelAudioFrameConverter* converter, const QelMediaFormat* target) {
  const QelAudioFrame* from = converter->current;
  if (QelMediaFormatEqual(FormatOf(from), target)) return true;
  const QelUint samples = QelAudioFrameGetNumberOfSamples(from);
  if (QelAudioFrameReconstruct(&converter->formatStage, target, samples, QelAudioFrameGetSampleRate(from),
                               QelAudioFrameGetNumberOfChannels(from)) == QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    return false;
  }
  const QelAudioFrame* to = &converter->formatStage;
  if (target->code == QEL_AUDIOFORMAT_Fl32) {
    QelFloat32* out = MutableSamplesOf<QelFloat32>(to);
    QelAudioIn16ToFl32(SamplesOf<QelInt16>(from), out, samples);
    QelAudioScaleFl32(1.0f / 32768.0f, out, samples);
  } else {
    const QelFloat32* in = SamplesOf<QelFloat32>(from);
    QelInt16* out = MutableSamplesOf<QelInt16>(to);
    for (QelUint i = 0; i < samples; ++i) out[i] = ToIn16(in[i]);
  }
  converter->current = to;
  return true;
}

bool ChannelStage(QelAudioFrameConverter* converter, QelUint target) {
  const QelAudioFrame* from = converter->current;
  const QelUint channels = QelAudioFrameGetNumberOfChannels(from);
  if (channels == target) return true;
  const QelUint steps = QelAudioFrameGetNumberOfSamples(from) / channels;
  if (QelAudioFrameReconstruct(&converter->channelStage, FormatOf(from), steps * target,
                               QelAudioFrameGetSampleRate(from), target) == QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    return false;
  }
  const QelAudioFrame* to = &converter->channelStage;
  const QelUint bytes = QelAudioFormatGetBytesPerSample(FormatOf(from));
  const QelUint8* in = QelAudioFrameGetData(from);
  QelUint8* out = QelAudioFrameGetData(to);
  // Fewer channels keep the first ones; more repeat the input's in turn.
  for (QelUint step = 0; step < steps; ++step) {
    for (QelUint c = 0; c < target; ++c) {
      std::memcpy(out + (static_cast<QelSizeT>(step) * target + c) * bytes,
                  in + (static_cast<QelSizeT>(step) * channels + c % channels) * bytes, bytes);
    }
  }
  converter->current = to;
  return true;
}

bool RateStage(QelAudioFrameConverter* converter, QelUint target) {
  const QelAudioFrame* from = converter->current;
  const QelUint rate = QelAudioFrameGetSampleRate(from);
  if (rate == target) return true;
  const QelUint samples = QelAudioFrameGetNumberOfSamples(from);
  const QelUint channels = QelAudioFrameGetNumberOfChannels(from);
  const QelUint64 stageSamples = static_cast<QelUint64>(OutputSteps(samples / channels, rate, target)) * channels;
  if (samples >= kMaxRateStageSamples || stageSamples >= kMaxRateStageSamples) return false;
  const QelMediaFormat* format = FormatOf(from);
  const bool integer = format->code == QEL_AUDIOFORMAT_In16;
  QelAudioInterpolator* interpolator = integer ? &converter->integerInterpolator : &converter->floatInterpolator;
  if (converter->outputFormat.code == QEL_AUDIOFORMAT_Null) {
    if (!QelMediaFormatEqual(format, &converter->lastInputFormat)) {
      QelMediaFormatAssign(&converter->lastInputFormat, format);
      QelAudioInterpolatorReset(interpolator);
    }
  } else if (!QelMediaFormatEqual(format, &converter->outputFormat)) {
    return false;
  }
  if (QelAudioFrameReconstruct(&converter->rateStage, format, static_cast<QelUint>(stageSamples), target, channels) ==
      QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    return false;
  }
  if (!QelAudioInterpolatorResample(interpolator, QelAudioFrameGetData(from), samples,
                                    QelAudioFrameGetData(&converter->rateStage), static_cast<QelUint>(stageSamples),
                                    converter->outputChannels, format)) {
    return false;
  }
  converter->current = &converter->rateStage;
  return true;
}

bool CheckOutput(const QelAudioFrameConverter* converter, const QelAudioFrame* output, const QelAudioFrame* input,
                 const QelMediaFormat* format, QelUint rate, QelUint channels, QelUint samples) {
  const char* name = NameOf(converter);
  if (output->object == input->object) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error, "Audio frame converter %s can't convert frames that have the same impl.", name);
    return false;
  }
  if (QelAudioFrameGetSampleRate(output) != rate) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error, "Audio frame converter %s output sampling rate and frame sampling rate mismatch.",
                  name);
    return false;
  }
  if (QelAudioFrameGetNumberOfChannels(output) != channels) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error,
                  "Audio frame converter %s output number of channels and frame number of channels mismatch.", name);
    return false;
  }
  if (!QelMediaFormatEqual(FormatOf(output), format)) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error, "Audio frame converter %s output format and frame format mismatch.", name);
    return false;
  }
  if (QelAudioFrameGetNumberOfSamples(output) != samples) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error,
                  "Audio frame converter %s output number of samples and frame number of samples mismatch.", name);
    return false;
  }
  return true;
}

bool RunStages(QelAudioFrameConverter* converter, const QelAudioFrame* output, const QelAudioFrame* input,
               const QelMediaFormat* format, QelUint rate, QelUint channels) {
  converter->current = input;
  const bool converted = (converter->outputFormat.code == QEL_AUDIOFORMAT_Null || FormatStage(converter, format)) &&
                         (converter->outputChannels == 0 || ChannelStage(converter, channels)) &&
                         (!HasRateStage(converter) || RateStage(converter, rate));
  const QelSizeT bytes = static_cast<QelSizeT>(QelAudioFrameGetNumberOfSamples(output)) *
                         QelAudioFormatGetBytesPerSample(FormatOf(output));
  if (!converted || QelAudioFrameGetDataSize(converter->current) < bytes || QelAudioFrameGetDataSize(output) < bytes) {
    return false;
  }
  if (bytes != 0) std::memcpy(QelAudioFrameGetData(output), QelAudioFrameGetData(converter->current), bytes);
  return true;
}

}  // namespace

QelAudioFrameConverter* QelAudioFrameConverterConstruct(QelAudioFrameConverter* converter,
                                                        const QelMediaFormat* outputFormat, QelUint outputRate,
                                                        QelUint outputChannels, QelAllocator* allocator) {
  if ((outputRate != 0 && outputChannels == 0) ||
      (outputFormat->code != QEL_AUDIOFORMAT_Null && QelAudioFormatGetBytesPerSample(outputFormat) == 0)) {
    return nullptr;
  }
  converter->outputChannels = outputChannels;
  converter->outputRate = outputRate;
  converter->allocator = allocator;
  converter->current = nullptr;
  if (QelStringConstructCStr(&converter->name, "", allocator) == nullptr) return nullptr;
  QelMediaFormat in16, fl32;
  QelMediaFormatConstruct(&in16, QEL_AUDIOFORMAT_In16);
  QelMediaFormatConstruct(&fl32, QEL_AUDIOFORMAT_Fl32);
  if (!HasRateStage(converter) ||
      QelAudioInterpolatorConstruct(&converter->floatInterpolator, outputChannels, &fl32, allocator) != nullptr) {
    if (!HasRateStage(converter) ||
        QelAudioInterpolatorConstruct(&converter->integerInterpolator, outputChannels, &in16, allocator) != nullptr) {
      if (QelAudioFrameConstructDefault(&converter->channelStage, allocator) != nullptr) {
        if (QelAudioFrameConstructDefault(&converter->formatStage, allocator) != nullptr) {
          if (QelAudioFrameConstructDefault(&converter->rateStage, allocator) != nullptr) {
            QelMediaFormatConstructCopy(&converter->outputFormat, outputFormat);
            QelMediaFormatConstructCopy(&converter->lastInputFormat, &in16);
            return converter;
          }
          QelAudioFrameDestruct(&converter->formatStage);
        }
        QelAudioFrameDestruct(&converter->channelStage);
      }
      if (HasRateStage(converter)) QelAudioInterpolatorDestruct(&converter->integerInterpolator);
    }
    if (HasRateStage(converter)) QelAudioInterpolatorDestruct(&converter->floatInterpolator);
  }
  QelStringDestruct(&converter->name);
  return nullptr;
}

void QelAudioFrameConverterDestruct(QelAudioFrameConverter* converter) {
  QelAudioFrameDestruct(&converter->rateStage);
  QelAudioFrameDestruct(&converter->formatStage);
  QelAudioFrameDestruct(&converter->channelStage);
  if (HasRateStage(converter)) {
    QelAudioInterpolatorDestruct(&converter->integerInterpolator);
    QelAudioInterpolatorDestruct(&converter->floatInterpolator);
  }
  QelMediaFormatDestruct(&converter->lastInputFormat);
  QelMediaFormatDestruct(&converter->outputFormat);
  QelStringDestruct(&converter->name);
}

QelBool QelAudioFrameConverterSetName(QelAudioFrameConverter* converter, const char* name) {
  return QelStringAssignCStr(&converter->name, name) != nullptr;
}

QelBool QelAudioFrameConverterReset(QelAudioFrameConverter* converter) {
  if (!HasRateStage(converter)) return true;
  return QelAudioInterpolatorReset(&converter->floatInterpolator) &&
         QelAudioInterpolatorReset(&converter->integerInterpolator);
}

QelBool QelAudioFrameConverterConvertFrame(QelAudioFrameConverter* converter, const QelAudioFrame* output,
                                           const QelAudioFrame* input) {
  const QelUint inRate = QelAudioFrameGetSampleRate(input);
  const QelUint inChannels = QelAudioFrameGetNumberOfChannels(input);
  const QelMediaFormat* inFormat = FormatOf(input);
  // A frame without rate or channels, or of another format, has no samples
  // to convert (and its counts would divide by zero).
  if (inRate == 0 || inChannels == 0 || QelAudioFormatGetBytesPerSample(inFormat) == 0) {
    CONVERTER_LOG(QEL_LOGLEVEL_Error, "unable to convert frame.");
    return false;
  }
  const QelMediaFormat* format =
      converter->outputFormat.code == QEL_AUDIOFORMAT_Null ? inFormat : &converter->outputFormat;
  const QelUint rate = converter->outputRate != 0 ? converter->outputRate : inRate;
  const QelUint channels = converter->outputChannels != 0 ? converter->outputChannels : inChannels;
  const QelUint samples = OutputSteps(QelAudioFrameGetNumberOfSamples(input) / inChannels, inRate, rate) * channels;
  if (!CheckOutput(converter, output, input, format, rate, channels, samples)) return false;
  Facts facts;
  if (!ReadFacts(input, converter->allocator, &facts)) return false;
  const bool converted = RunStages(converter, output, input, format, rate, channels) && WriteFacts(output, &facts);
  QelStringDestruct(&facts.codec);
  if (!converted) CONVERTER_LOG(QEL_LOGLEVEL_Error, "unable to convert frame.");
  return converted;
}
