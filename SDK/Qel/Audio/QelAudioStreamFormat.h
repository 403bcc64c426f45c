// The shape of an audio stream: rate, channels and sample format.
#pragma once

#include "Utils/QelMediaFormat.h"

struct QelAudioStreamFormat {
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelMediaFormat format;
};

QelAudioStreamFormat* QelAudioStreamFormatConstruct(QelAudioStreamFormat* stream, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format);
// 0 Hz, no channels, "NULL".
QelAudioStreamFormat* QelAudioStreamFormatConstructDefault(QelAudioStreamFormat* stream);
QelAudioStreamFormat* QelAudioStreamFormatConstructCopy(QelAudioStreamFormat* stream,
                                                        const QelAudioStreamFormat* source);
void QelAudioStreamFormatDestruct(QelAudioStreamFormat* stream);
