#include "Audio/QelAudioStreamFormat.h"

#include "Audio/QelAudioSampleFormat.h"

QelAudioStreamFormat* QelAudioStreamFormatConstruct(QelAudioStreamFormat* stream, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format) {
  stream->sampleRate = sampleRate;
  stream->numberOfChannels = numberOfChannels;
  QelMediaFormatConstructCopy(&stream->format, format);
  return stream;
}

QelAudioStreamFormat* QelAudioStreamFormatConstructDefault(QelAudioStreamFormat* stream) {
  QelMediaFormat none;
  QelMediaFormatConstruct(&none, QEL_AUDIOFORMAT_Null);
  return QelAudioStreamFormatConstruct(stream, 0, 0, &none);
}

QelAudioStreamFormat* QelAudioStreamFormatConstructCopy(QelAudioStreamFormat* stream,
                                                        const QelAudioStreamFormat* source) {
  return QelAudioStreamFormatConstruct(stream, source->sampleRate, source->numberOfChannels, &source->format);
}

void QelAudioStreamFormatDestruct(QelAudioStreamFormat* stream) { QelMediaFormatDestruct(&stream->format); }
