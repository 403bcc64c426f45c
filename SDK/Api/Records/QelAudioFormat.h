// QelAudioFormat: the shape of a stream of PCM audio frames (sample coding,
// rate, channels, sample width, frame duration), a plain value owning no
// memory. The constructors derive the sample width from the coding ("fl32"
// 32 bits, "in16" 16, any other code 0); changing the coding afterwards
// leaves the stored width, which equality and order keep using.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"
#include "Utils/QelMediaFormat.h"

struct QelAudioFormat {
  QelMediaFormat mediaFormat;
  QelUint sampleRate;  // per second and channel
  QelUint numberOfChannels;
  QelUint bitsPerSample;
  QelTime frameInterval;  // nanoseconds
};

QelAudioFormat* QelAudioFormatConstruct(QelAudioFormat* format, const QelMediaFormat* mediaFormat, QelUint sampleRate,
                                        QelUint numberOfChannels, QelTime frameInterval);
// "fl32", 32000 Hz, one channel, 32 bits, a frame interval of 20 (the
// nanosecond field holds 20: real intervals always exceed it).
QelAudioFormat* QelAudioFormatConstructDefault(QelAudioFormat* format);
QelAudioFormat* QelAudioFormatConstructCopy(QelAudioFormat* format, const QelAudioFormat* source);
QelAudioFormat* QelAudioFormatAssign(QelAudioFormat* format, const QelAudioFormat* source);
void QelAudioFormatDestruct(QelAudioFormat* format);
QelBool QelAudioFormatSwap(QelAudioFormat* format, QelAudioFormat* other);
// Every stored field equal, the stored sample width included.
QelBool QelAudioFormatEqual(const QelAudioFormat* format, const QelAudioFormat* other);
// By media format alone when they differ, then rate, channels, width
// (unsigned) and frame interval (signed).
QelBool QelAudioFormatLess(const QelAudioFormat* format, const QelAudioFormat* other);

QelMediaFormat* QelAudioFormatGetMediaFormat(QelAudioFormat* format);
QelBool QelAudioFormatSetMediaFormat(QelAudioFormat* format, const QelMediaFormat* mediaFormat);
QelUint QelAudioFormatGetSampleRate(const QelAudioFormat* format);
QelBool QelAudioFormatSetSampleRate(QelAudioFormat* format, QelUint sampleRate);
QelUint QelAudioFormatGetNumberOfChannels(const QelAudioFormat* format);
QelBool QelAudioFormatSetNumberOfChannels(QelAudioFormat* format, QelUint numberOfChannels);
QelTime QelAudioFormatGetFrameInterval(const QelAudioFormat* format);
QelBool QelAudioFormatSetFrameInterval(QelAudioFormat* format, QelTime frameInterval);
// The width of the current coding, computed afresh (not the stored field).
QelUint QelAudioFormatGetBitsPerSample(const QelAudioFormat* format);
