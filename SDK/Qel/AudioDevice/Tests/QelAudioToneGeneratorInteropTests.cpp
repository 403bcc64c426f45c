// The keypad tones decoded by an independent DTMF detector (dtmf2num): all
// sixteen keys, 100 ms each with 100 ms of silence between them, at 8 kHz.
#include "AudioDevice/QelAudioToneGenerator.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(AudioToneGeneratorInterop, Dtmf2numReadsEveryKey) {
  QEL_REQUIRE_PEER("/usr/bin/dtmf2num");
  qel::test::CountingAllocator allocator;
  QelAudioToneGenerator generator;
  ASSERT_NE(nullptr, QelAudioToneGeneratorConstruct(&generator, allocator));
  const std::string keys = "123A456B789C*0#D";
  for (char key : keys) {
    ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator, key, 100, 8000));
    ASSERT_TRUE(QelAudioToneGeneratorAddTone(&generator, ' ', 100, 8000));
  }
  std::vector<QelInt16> pcm;
  std::vector<QelFloat32> block(160);
  while (QelAudioToneGeneratorIsActive(&generator)) {
    ASSERT_TRUE(QelAudioToneGeneratorGetSamples(&generator, block.data(), 160, 8000, 1));
    for (QelFloat32 sample : block) pcm.push_back(static_cast<QelInt16>(std::lround(sample * 32768.0f)));
  }
  QelAudioToneGeneratorDestruct(&generator);
  EXPECT_EQ(keys.size() * 1600, pcm.size());

  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir());
  const std::string prefix = std::to_string(getpid());
  const std::filesystem::path raw = folder / (prefix + "_qel_dtmf_keys.raw");
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  const std::filesystem::path log = folder / (prefix + "_qel_dtmf2num.log");
  qel::test::PeerProcess decoder({"dtmf2num", "-r", "8000", "1", "16", raw.string()}, log);
  ASSERT_EQ(0, decoder.Wait(std::chrono::seconds(20)));
  const std::string output = decoder.Log();
  const std::string marker = "DTMF numbers:";
  const size_t at = output.find(marker);
  ASSERT_NE(std::string::npos, at) << output;
  std::string decoded;
  for (size_t i = at + marker.size(); i < output.size() && output[i] != '\n'; ++i) {
    if (output[i] != ' ') decoded += output[i];
  }
  EXPECT_EQ(keys, decoded);
  std::filesystem::remove(raw);
}

}  // namespace
