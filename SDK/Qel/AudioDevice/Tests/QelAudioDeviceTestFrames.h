// Frames for the device layer's tests: float frames of one value, with a
// media time, and a look at the first sample of a frame.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel::test {

inline QelMediaFormat DeviceTestFormat(QelUint code) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, code);
  return format;
}

// An "fl32" frame of `samples` samples, each `value`, at media time `elapsed`
// (not set when negative).
inline QelAudioFrame MakeFl32Frame(QelAllocator* allocator, QelUint samples, QelFloat32 value, QelInt64 elapsed = -1,
                                   QelUint rate = 48000, QelUint channels = 1) {
  const QelMediaFormat format = DeviceTestFormat(QEL_AUDIOFORMAT_Fl32);
  std::vector<QelFloat32> data(samples, value);
  QelAudioFrame frame{};
  EXPECT_NE(nullptr, QelAudioFrameConstruct(&frame, &format, data.data(), samples * 4, samples, rate, channels, nullptr,
                                            allocator));
  if (elapsed >= 0) QelMediaFrameSetTimes(&frame, elapsed, elapsed);
  return frame;
}

inline QelFloat32 FirstSample(const QelAudioFrame* frame) {
  return reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(frame))[0];
}

}  // namespace qel::test
