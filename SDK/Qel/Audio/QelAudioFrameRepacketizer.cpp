#include "Audio/QelAudioFrameRepacketizer.h"

#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"

#include <algorithm>
#include <cstring>

namespace {

#define REPACKETIZER_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Frame, __VA_ARGS__)

const char* NameOf(const QelAudioFrameRepacketizer* repacketizer) { return QelStringCStr(&repacketizer->name); }

// Whole time steps: at 22050 Hz a 10 ms frame of three channels would
// otherwise hold 661 samples, which no frame of three channels can.
QelUint SamplesPerFrame(const QelAudioFrameRepacketizer* repacketizer, QelUint interval) {
  return static_cast<QelUint>(static_cast<QelUint64>(repacketizer->inputRate) * interval / 1000) *
         repacketizer->inputChannels;
}

QelSizeT Bytes(const QelAudioFrameRepacketizer* repacketizer, QelUint samples) {
  return static_cast<QelSizeT>(samples) * repacketizer->bytesPerSample;
}

// Gives the accumulation frame the shape of one output frame, keeping the
// samples it holds: in place when its buffer is large enough, else in a new
// frame that takes them over. The per-frame flags go either way.
bool Shape(QelAudioFrameRepacketizer* repacketizer) {
  QelAudioFrame* accumulation = &repacketizer->accumulationFrame;
  const QelUint samples = repacketizer->samplesPerOutputFrame;
  if (QelAudioFrameGetDataSize(accumulation) >= Bytes(repacketizer, samples)) {
    return QelAudioFrameReconstruct(accumulation, &repacketizer->inputFormat, samples, repacketizer->inputRate,
                                    repacketizer->inputChannels) != QEL_AUDIOFRAME_RECONSTRUCT_Failed;
  }
  QelAudioFrame replacement;
  if (QelAudioFrameConstruct(&replacement, &repacketizer->inputFormat, nullptr,
                             static_cast<QelUint>(Bytes(repacketizer, samples)), samples, repacketizer->inputRate,
                             repacketizer->inputChannels, nullptr, repacketizer->allocator) == nullptr) {
    return false;
  }
  if (repacketizer->fillPosition != 0) {
    std::memcpy(QelAudioFrameGetData(&replacement), QelAudioFrameGetData(accumulation),
                Bytes(repacketizer, repacketizer->fillPosition));
  }
  QelAudioFrameAssign(accumulation, &replacement);
  QelAudioFrameDestruct(&replacement);
  return true;
}

bool Prime(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* input) {
  QelMediaFormatAssign(&repacketizer->inputFormat, &input->object->format);
  repacketizer->inputRate = QelAudioFrameGetSampleRate(input);
  repacketizer->inputChannels = QelAudioFrameGetNumberOfChannels(input);
  repacketizer->bytesPerSample = QelAudioFormatGetBytesPerSample(&repacketizer->inputFormat);
  repacketizer->samplesPerOutputFrame = SamplesPerFrame(repacketizer, repacketizer->interval);
  repacketizer->readPosition = 0;
  repacketizer->fillPosition = 0;
  repacketizer->needsPriming = repacketizer->samplesPerOutputFrame == 0 || !Shape(repacketizer);
  return !repacketizer->needsPriming;
}

bool ShapeChanged(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* input) {
  bool changed = false;
  const QelMediaFormat* format = &input->object->format;
  if (!QelMediaFormatEqual(format, &repacketizer->inputFormat)) {
    char before[16], after[16];
    REPACKETIZER_LOG(QEL_LOGLEVEL_Info, "Frame repacketizer %s, input format changed from %s to %s.",
                     NameOf(repacketizer), QelMediaFormatToCStr(&repacketizer->inputFormat, before),
                     QelMediaFormatToCStr(format, after));
    changed = true;
  }
  if (QelAudioFrameGetSampleRate(input) != repacketizer->inputRate) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Info, "Frame repacketizer %s, input sampling rate changed from %u to %u",
                     NameOf(repacketizer), repacketizer->inputRate, QelAudioFrameGetSampleRate(input));
    changed = true;
  }
  changed = changed || QelAudioFrameGetNumberOfChannels(input) != repacketizer->inputChannels;
  if (changed) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Info, "Frame repacketizer %s, re-priming the internal objects mid use.",
                     NameOf(repacketizer));
  }
  return changed;
}

// The accumulation frame's flag becomes its own OR the input's.
void MergeFlag(QelAudioFrameRepacketizer* repacketizer, QelBool value, bool speech) {
  const QelAudioFrame* accumulation = &repacketizer->accumulationFrame;
  QelBool held = false;
  const bool has = speech ? QelAudioFrameGetSpeechDetected(accumulation, &held)
                          : QelAudioFrameGetDiscontinuityBit(accumulation, &held);
  const QelBool merged = has ? (held || value) : value;
  const bool set = speech ? QelAudioFrameSetSpeechDetected(accumulation, merged)
                          : QelAudioFrameSetDiscontinuityBit(accumulation, merged);
  if (set) return;
  if (speech) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Warning, "Frame repacketizer %s problem setting speech detected.",
                     NameOf(repacketizer));
  } else {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Warning, "Frame repacketizer %s problem setting marker bit.", NameOf(repacketizer));
  }
}

// The handle is emptied too: a later assignment would release it again.
void ReleaseInput(QelAudioFrameRepacketizer* repacketizer) {
  QelAudioFrameDestruct(&repacketizer->inputFrame);
  repacketizer->inputFrame = QelAudioFrame{};
}

void CopyFromInputToOutput(QelAudioFrameRepacketizer* repacketizer) {
  const QelAudioFrame* input = &repacketizer->inputFrame;
  const QelUint spf = repacketizer->samplesPerOutputFrame;
  QelUint n = 0;
  if (!QelAudioFrameIsEmpty(input) && repacketizer->fillPosition < spf) {
    n = std::min(QelAudioFrameGetNumberOfSamples(input) - repacketizer->readPosition, spf - repacketizer->fillPosition);
  }
  if (n != 0) {
    std::memcpy(
        QelAudioFrameGetData(&repacketizer->accumulationFrame) + Bytes(repacketizer, repacketizer->fillPosition),
        QelAudioFrameGetData(input) + Bytes(repacketizer, repacketizer->readPosition), Bytes(repacketizer, n));
    if (repacketizer->hasSpeech) MergeFlag(repacketizer, repacketizer->speech, true);
    // Only the first output frame with samples of the input carries its mark.
    if (repacketizer->hasMarker) MergeFlag(repacketizer, repacketizer->marker, false);
    repacketizer->hasMarker = false;
  }
  repacketizer->readPosition += n;
  repacketizer->fillPosition += n;
  repacketizer->outputReady = repacketizer->fillPosition >= spf;
  if (!repacketizer->outputReady) ReleaseInput(repacketizer);
}

void ForgetInput(QelAudioFrameRepacketizer* repacketizer) {
  ReleaseInput(repacketizer);
  repacketizer->hasSpeech = false;
  repacketizer->hasMarker = false;
  repacketizer->inputElapsedTime = QEL_TIME_INFINITE;
  repacketizer->inputTimestamp = QEL_TIME_INFINITE;
}

// A time moved by an offset; an absent time stays absent. Media times from a
// peer may lie anywhere, so the sum wraps instead of overflowing.
QelTime Shift(QelTime time, QelInt64 offset) {
  return time == QEL_TIME_INFINITE
             ? time
             : static_cast<QelTime>(static_cast<QelUint64>(time) + static_cast<QelUint64>(offset));
}

}  // namespace

QelAudioFrameRepacketizer* QelAudioFrameRepacketizerConstruct(QelAudioFrameRepacketizer* repacketizer,
                                                              const QelMediaFormat* outputFormat, QelUint outputRate,
                                                              QelUint outputChannels, QelUint interval,
                                                              QelAllocator* allocator) {
  if (interval == 0 || interval % 10 != 0) return nullptr;
  if (QelAudioFrameConverterConstruct(&repacketizer->converter, outputFormat, outputRate, outputChannels, allocator) ==
      nullptr) {
    return nullptr;
  }
  if (QelAudioFrameConstructDefault(&repacketizer->accumulationFrame, allocator) != nullptr) {
    if (QelStringConstructCStr(&repacketizer->name, "", allocator) != nullptr) {
      repacketizer->allocator = allocator;
      repacketizer->interval = interval;
      repacketizer->needsPriming = true;
      repacketizer->inputFrame = QelAudioFrame{};
      repacketizer->inputRate = 0;
      repacketizer->inputChannels = 0;
      repacketizer->bytesPerSample = 0;
      QelMediaFormatConstruct(&repacketizer->inputFormat, QEL_AUDIOFORMAT_Null);
      repacketizer->readPosition = 0;
      repacketizer->samplesPerOutputFrame = 0;
      repacketizer->fillPosition = 0;
      repacketizer->outputReady = false;
      ForgetInput(repacketizer);
      return repacketizer;
    }
    QelAudioFrameDestruct(&repacketizer->accumulationFrame);
  }
  QelAudioFrameConverterDestruct(&repacketizer->converter);
  return nullptr;
}

void QelAudioFrameRepacketizerDestruct(QelAudioFrameRepacketizer* repacketizer) {
  QelAudioFrameDestruct(&repacketizer->inputFrame);
  QelStringDestruct(&repacketizer->name);
  QelMediaFormatDestruct(&repacketizer->inputFormat);
  QelAudioFrameDestruct(&repacketizer->accumulationFrame);
  QelAudioFrameConverterDestruct(&repacketizer->converter);
}

QelBool QelAudioFrameRepacketizerSetName(QelAudioFrameRepacketizer* repacketizer, const char* name) {
  return QelStringAssignCStr(&repacketizer->name, name) != nullptr &&
         QelAudioFrameConverterSetName(&repacketizer->converter, name);
}

// The pending output is checked before the input's shape, so that a refused
// input leaves it intact.
QelBool QelAudioFrameRepacketizerInputAudioFrame(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* input,
                                                 QelBool* dataAvailable) {
  if (repacketizer->outputReady) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Error,
                     "Frame repacketizer %s, data available for output use fill audio frame function before "
                     "inputting new data.",
                     NameOf(repacketizer));
    return false;
  }
  if (QelAudioFrameIsEmpty(input) || QelAudioFrameGetSampleRate(input) == 0 ||
      QelAudioFrameGetNumberOfChannels(input) == 0 || QelAudioFormatGetBytesPerSample(&input->object->format) == 0) {
    return false;
  }
  if (!repacketizer->needsPriming && ShapeChanged(repacketizer, input)) repacketizer->needsPriming = true;
  if (repacketizer->needsPriming && !Prime(repacketizer, input)) return false;
  QelAudioFrameAssign(&repacketizer->inputFrame, input);
  repacketizer->readPosition = 0;
  repacketizer->inputElapsedTime = QelMediaFrameGetElapsedTime(input);
  repacketizer->inputTimestamp = QelMediaFrameGetTimestamp(input);
  repacketizer->hasSpeech = QelAudioFrameGetSpeechDetected(input, &repacketizer->speech);
  repacketizer->hasMarker = QelAudioFrameGetDiscontinuityBit(input, &repacketizer->marker);
  CopyFromInputToOutput(repacketizer);
  *dataAvailable = repacketizer->outputReady;
  return true;
}

QelBool QelAudioFrameRepacketizerFillAudioFrame(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* output,
                                                QelBool* dataAvailable) {
  if (!repacketizer->outputReady) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Error,
                     "Frame repacketizer %s, audio not enough input in the repacketizer to ouput data.",
                     NameOf(repacketizer));
    return false;
  }
  if (!QelAudioFrameConverterConvertFrame(&repacketizer->converter, output, &repacketizer->accumulationFrame)) {
    return false;
  }
  // The output's first sample lies `fill - read` samples before the saved
  // input's first one: exact also for later frames cut from one long input.
  const QelInt64 perSecond = static_cast<QelInt64>(repacketizer->inputRate) * repacketizer->inputChannels;
  const QelInt64 offset =
      (static_cast<QelInt64>(repacketizer->readPosition) - repacketizer->fillPosition) * 1000000000 / perSecond;
  QelMediaFrameSetTimes(output, Shift(repacketizer->inputElapsedTime, offset),
                        Shift(repacketizer->inputTimestamp, offset));
  const QelUint samples = QelAudioFrameGetNumberOfSamples(output);
  const QelUint channels = QelAudioFrameGetNumberOfChannels(output);
  const QelInt energy = output->object->format.code == QEL_AUDIOFORMAT_In16
                            ? QelAudioGetEnergyIn16(reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(output)),
                                                    samples, channels, true)
                            : QelAudioGetEnergyFl32(reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(output)),
                                                    samples, channels, true);
  QelAudioFrameSetEnergy(output, energy);
  // Samples beyond one frame (after a shorter interval) move to the front.
  const QelUint carried = repacketizer->fillPosition - repacketizer->samplesPerOutputFrame;
  if (!Shape(repacketizer)) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Warning, "Frame repacketizer %s, problem reconstructing output frame.",
                     NameOf(repacketizer));
    return false;
  }
  QelUint8* data = QelAudioFrameGetData(&repacketizer->accumulationFrame);
  if (carried != 0) {
    std::memmove(data, data + Bytes(repacketizer, repacketizer->samplesPerOutputFrame), Bytes(repacketizer, carried));
  }
  repacketizer->fillPosition = carried;
  CopyFromInputToOutput(repacketizer);
  *dataAvailable = repacketizer->outputReady;
  return true;
}

QelBool QelAudioFrameRepacketizerSetFrameInterval(QelAudioFrameRepacketizer* repacketizer, QelUint interval,
                                                  QelBool* dataAvailable) {
  if (repacketizer->outputReady) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Error,
                     "Frame repacketizer %s, has output frames available, get them out first before setting new "
                     "frame interval.",
                     NameOf(repacketizer));
    return false;
  }
  *dataAvailable = false;
  if (interval == repacketizer->interval) return true;
  if (interval == 0) return false;
  repacketizer->interval = interval;
  if (repacketizer->needsPriming) return true;  // the next input primes with it
  const QelUint samples = SamplesPerFrame(repacketizer, interval);
  if (samples == 0) {
    repacketizer->needsPriming = true;
    return true;
  }
  repacketizer->samplesPerOutputFrame = samples;
  if (!Shape(repacketizer)) {
    REPACKETIZER_LOG(QEL_LOGLEVEL_Error, "Frame repacketizer %s, error reconstruction repacketized input frame.",
                     NameOf(repacketizer));
    repacketizer->needsPriming = true;
    return false;
  }
  CopyFromInputToOutput(repacketizer);
  *dataAvailable = repacketizer->outputReady;
  return true;
}

QelBool QelAudioFrameRepacketizerReset(QelAudioFrameRepacketizer* repacketizer) {
  ForgetInput(repacketizer);
  repacketizer->outputReady = false;
  repacketizer->fillPosition = 0;
  repacketizer->needsPriming = true;
  return true;
}
