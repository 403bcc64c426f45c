// Summing float streams: clipping once at the end, buffer order, and no
// output for no buffers.
#include "Audio/QelAudioMixFloat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MixCase {
  std::vector<QelFloat32> values;  // one sample per buffer
  QelFloat32 expected;
};

TEST(AudioMixFloat, SumsAndClipsOnce) {
  const MixCase cases[] = {
      {{0.6f, 0.6f}, 0.999999f},
      {{-0.6f, -0.6f}, -0.999999f},
      {{0.6f, -0.6f}, 0.0f},
      {{1.0f}, 0.999999f},
      {{0.5f}, 0.5f},
      {{-1.5f}, -0.999999f},
      // A running sum beyond the limit comes back: only the end is clipped.
      {{0.9f, 0.9f, -0.9f, -0.5f}, 0.4f},
      {{0.1f, 0.2f, 0.3f, 0.4f, -0.5f}, (((0.0f + 0.1f) + 0.2f) + 0.3f) + 0.4f + -0.5f},
  };
  for (const MixCase& c : cases) {
    std::vector<std::vector<QelFloat32>> buffers;
    std::vector<const QelFloat32*> pointers;
    for (const QelFloat32 value : c.values) buffers.push_back({0.0f, value, 0.25f});
    for (const auto& buffer : buffers) pointers.push_back(buffer.data());
    std::vector<QelFloat32> out(3, 7.0f);
    QelAudioMixFloatBuffers(pointers.data(), out.data(), 3, static_cast<QelUint>(pointers.size()));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(c.expected, out[1]) << c.values.size() << " buffers";
  }
}

TEST(AudioMixFloat, NoBuffersLeaveTheOutput) {
  std::vector<QelFloat32> out(4, 3.0f);
  QelAudioMixFloatBuffers(nullptr, out.data(), 4, 0);
  EXPECT_EQ(std::vector<QelFloat32>(4, 3.0f), out);
}

}  // namespace
