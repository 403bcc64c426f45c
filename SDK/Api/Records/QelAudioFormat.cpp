#include "Api/Records/QelAudioFormat.h"

namespace {

constexpr QelUint Code(const char (&text)[5]) {
  return static_cast<QelUint>(static_cast<QelUint8>(text[0])) |
         static_cast<QelUint>(static_cast<QelUint8>(text[1])) << 8 |
         static_cast<QelUint>(static_cast<QelUint8>(text[2])) << 16 |
         static_cast<QelUint>(static_cast<QelUint8>(text[3])) << 24;
}

constexpr QelUint kFloat32 = Code("fl32");
constexpr QelUint kInt16 = Code("in16");

QelUint WidthOf(const QelMediaFormat* mediaFormat) {
  const QelUint code = QelMediaFormatGetCode(mediaFormat);
  return code == kFloat32 ? 32 : code == kInt16 ? 16 : 0;
}

}  // namespace

QelAudioFormat* QelAudioFormatConstruct(QelAudioFormat* format, const QelMediaFormat* mediaFormat, QelUint sampleRate,
                                        QelUint numberOfChannels, QelTime frameInterval) {
  QelMediaFormatConstructCopy(&format->mediaFormat, mediaFormat);
  format->sampleRate = sampleRate;
  format->numberOfChannels = numberOfChannels;
  format->bitsPerSample = WidthOf(mediaFormat);
  format->frameInterval = frameInterval;
  return format;
}

QelAudioFormat* QelAudioFormatConstructDefault(QelAudioFormat* format) {
  QelMediaFormat floatSamples;
  QelMediaFormatConstruct(&floatSamples, kFloat32);
  return QelAudioFormatConstruct(format, &floatSamples, 32000, 1, 20);
}

QelAudioFormat* QelAudioFormatConstructCopy(QelAudioFormat* format, const QelAudioFormat* source) {
  QelMediaFormatConstructCopy(&format->mediaFormat, &source->mediaFormat);
  format->sampleRate = source->sampleRate;
  format->numberOfChannels = source->numberOfChannels;
  format->bitsPerSample = source->bitsPerSample;
  format->frameInterval = source->frameInterval;
  return format;
}

QelAudioFormat* QelAudioFormatAssign(QelAudioFormat* format, const QelAudioFormat* source) {
  QelMediaFormatAssign(&format->mediaFormat, &source->mediaFormat);
  format->sampleRate = source->sampleRate;
  format->numberOfChannels = source->numberOfChannels;
  format->bitsPerSample = source->bitsPerSample;
  format->frameInterval = source->frameInterval;
  return format;
}

void QelAudioFormatDestruct(QelAudioFormat* format) { QelMediaFormatDestruct(&format->mediaFormat); }

QelBool QelAudioFormatSwap(QelAudioFormat* format, QelAudioFormat* other) {
  QelAudioFormat copy;
  QelAudioFormatConstructCopy(&copy, format);
  QelAudioFormatAssign(format, other);
  QelAudioFormatAssign(other, &copy);
  QelAudioFormatDestruct(&copy);
  return true;
}

QelBool QelAudioFormatEqual(const QelAudioFormat* format, const QelAudioFormat* other) {
  return QelMediaFormatEqual(&format->mediaFormat, &other->mediaFormat) && format->sampleRate == other->sampleRate &&
         format->numberOfChannels == other->numberOfChannels && format->bitsPerSample == other->bitsPerSample &&
         format->frameInterval == other->frameInterval;
}

QelBool QelAudioFormatLess(const QelAudioFormat* format, const QelAudioFormat* other) {
  if (QelMediaFormatLess(&format->mediaFormat, &other->mediaFormat)) return true;
  if (QelMediaFormatLess(&other->mediaFormat, &format->mediaFormat)) return false;
  if (format->sampleRate != other->sampleRate) return format->sampleRate < other->sampleRate;
  if (format->numberOfChannels != other->numberOfChannels) return format->numberOfChannels < other->numberOfChannels;
  if (format->bitsPerSample != other->bitsPerSample) return format->bitsPerSample < other->bitsPerSample;
  return format->frameInterval < other->frameInterval;
}

QelMediaFormat* QelAudioFormatGetMediaFormat(QelAudioFormat* format) { return &format->mediaFormat; }

QelBool QelAudioFormatSetMediaFormat(QelAudioFormat* format, const QelMediaFormat* mediaFormat) {
  QelMediaFormatAssign(&format->mediaFormat, mediaFormat);
  return true;
}

QelUint QelAudioFormatGetSampleRate(const QelAudioFormat* format) { return format->sampleRate; }

QelBool QelAudioFormatSetSampleRate(QelAudioFormat* format, QelUint sampleRate) {
  format->sampleRate = sampleRate;
  return true;
}

QelUint QelAudioFormatGetNumberOfChannels(const QelAudioFormat* format) { return format->numberOfChannels; }

QelBool QelAudioFormatSetNumberOfChannels(QelAudioFormat* format, QelUint numberOfChannels) {
  format->numberOfChannels = numberOfChannels;
  return true;
}

QelTime QelAudioFormatGetFrameInterval(const QelAudioFormat* format) { return format->frameInterval; }

QelBool QelAudioFormatSetFrameInterval(QelAudioFormat* format, QelTime frameInterval) {
  format->frameInterval = frameInterval;
  return true;
}

QelUint QelAudioFormatGetBitsPerSample(const QelAudioFormat* format) { return WidthOf(&format->mediaFormat); }
