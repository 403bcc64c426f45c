// Helpers of the audio core's tests: formats by name and frames of a shape.
#pragma once

#include "Audio/QelAudioFrame.h"

#include <gtest/gtest.h>

namespace qel::test {

inline QelMediaFormat AudioFormat(const char* text) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, text);
  return format;
}

// An "in16" frame owning a zeroed buffer of exactly its samples.
inline QelAudioFrame MakeIn16Frame(QelAllocator* allocator, QelUint samples, QelUint rate = 48000,
                                   QelUint channels = 1) {
  const QelMediaFormat format = AudioFormat("in16");
  QelAudioFrame frame{};
  EXPECT_NE(nullptr,
            QelAudioFrameConstruct(&frame, &format, nullptr, samples * 2, samples, rate, channels, nullptr, allocator));
  return frame;
}

}  // namespace qel::test
