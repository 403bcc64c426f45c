// The capture stream repacketizer: packets per input, channels and formats
// on the way out, saturation of 16-bit output, and what it refuses.
#include "Audio/QelAudioRepacketizer.h"
#include "Audio/Tests/QelAudioTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::AudioFormat;
using qel::test::CountingAllocator;

struct Packets {
  std::vector<std::vector<QelInt16>> in16;
  std::vector<std::vector<float>> fl32;
  bool floats = false;
};

void Collect(QelAudioRepacketizer*, const void* packet, QelUint count, void* data) {
  auto* packets = static_cast<Packets*>(data);
  if (packets->floats) {
    const auto* samples = static_cast<const float*>(packet);
    packets->fl32.emplace_back(samples, samples + count);
  } else {
    const auto* samples = static_cast<const QelInt16*>(packet);
    packets->in16.emplace_back(samples, samples + count);
  }
}

QelAudioStreamFormat Stream(QelUint rate, QelUint channels, const char* format) {
  const QelMediaFormat code = AudioFormat(format);
  QelAudioStreamFormat stream;
  QelAudioStreamFormatConstruct(&stream, rate, channels, &code);
  return stream;
}

TEST(AudioRepacketizer, OnePacketPer480InputStepsFrom48kStereoTo32kMono) {
  CountingAllocator allocator;
  const QelAudioStreamFormat in = Stream(48000, 2, "in16"), out = Stream(32000, 1, "fl32");
  Packets packets;
  packets.floats = true;
  QelAudioRepacketizer repacketizer;
  ASSERT_NE(nullptr,
            QelAudioRepacketizerConstruct(&repacketizer, &in, &out, 320, Collect, &packets, "microphone", allocator));
  std::vector<QelInt16> device(2 * 4800);
  for (std::size_t k = 0; k < 4800; ++k) {
    device[2 * k] = 8192;
    device[2 * k + 1] = -32768;  // the second channel is not used
  }
  for (std::size_t at = 0; at < device.size(); at += 2 * 441) {
    const auto count = static_cast<QelUint>(std::min<std::size_t>(2 * 441, device.size() - at));
    ASSERT_TRUE(QelAudioRepacketizerInputData(&repacketizer, device.data() + at, count));
    EXPECT_EQ(count / 2, QelAudioRepacketizerGetSamplesConsumed(&repacketizer));
  }
  // 3200 outputs and the silent one a fresh resampler starts with.
  EXPECT_EQ(10u, packets.fl32.size());
  EXPECT_EQ(1u, QelAudioRepacketizerGetPacketFill(&repacketizer));
  EXPECT_NEAR(0.25f, packets.fl32.back()[100], 0.01f);
  QelAudioRepacketizerDestruct(&repacketizer);
  allocator.ExpectNoLeaks();
}

// Beyond full scale the 16-bit output saturates at both ends.
TEST(AudioRepacketizer, MonoToStereo16BitSaturates) {
  CountingAllocator allocator;
  const QelAudioStreamFormat in = Stream(16000, 1, "fl32"), out = Stream(16000, 2, "in16");
  Packets packets;
  QelAudioRepacketizer repacketizer;
  ASSERT_NE(nullptr, QelAudioRepacketizerConstruct(&repacketizer, &in, &out, 8, Collect, &packets, "tone", allocator));
  const std::vector<float> input = {1.5f, -1.5f, 0.5f};
  ASSERT_TRUE(QelAudioRepacketizerInputData(&repacketizer, input.data(), 3));
  ASSERT_EQ(1u, packets.in16.size());
  EXPECT_EQ((std::vector<QelInt16>{0, 0, 32767, 32767, -32768, -32768, 16383, 16383}), packets.in16[0]);
  QelAudioRepacketizerDestruct(&repacketizer);
}

TEST(AudioRepacketizer, RefusesShapesItCannotServe) {
  CountingAllocator allocator;
  Packets packets;
  struct Case {
    QelAudioStreamFormat in, out;
    QelUint perPacket;
  };
  const Case cases[] = {{Stream(48000, 2, "in16"), Stream(48000, 2, "in16"), 320},
                        {Stream(48000, 1, "NULL"), Stream(48000, 1, "in16"), 320},
                        {Stream(48000, 1, "in16"), Stream(48000, 2, "in16"), 321},
                        {Stream(48000, 1, "in16"), Stream(4000, 1, "in16"), 320},
                        {Stream(48000, 1, "in16"), Stream(48000, 0, "in16"), 320}};
  for (const Case& c : cases) {
    QelAudioRepacketizer repacketizer;
    EXPECT_EQ(nullptr, QelAudioRepacketizerConstruct(&repacketizer, &c.in, &c.out, c.perPacket, Collect, &packets,
                                                     "refused", allocator));
  }
  allocator.ExpectNoLeaks();
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    const QelAudioStreamFormat in = Stream(44100, 1, "in16"), out = Stream(32000, 1, "in16");
    QelAudioRepacketizer repacketizer;
    if (QelAudioRepacketizerConstruct(&repacketizer, &in, &out, 320, Collect, &packets,
                                      "a name longer than any short buffer", refusing) != nullptr) {
      QelAudioRepacketizerDestruct(&repacketizer);
    }
  });
}

}  // namespace
