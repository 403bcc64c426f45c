// Periodicity, the two-band filter bank and loss concealment.
#include "AudioProcessing/QelAudioPacketLossConcealment.h"
#include "AudioProcessing/QelAudioPeriodicityDetector.h"
#include "AudioProcessing/QelAudioQMF.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioPeriodicityDetector, VoicedToneIsPeriodicNoiseAndSilenceAreNot) {
  CountingAllocator allocator;
  QelAudioPeriodicityDetector detector;
  EXPECT_EQ(nullptr, QelAudioPeriodicityDetectorConstruct(&detector, 16000, 50, 100, 64, allocator));
  EXPECT_EQ(nullptr, QelAudioPeriodicityDetectorConstruct(&detector, 40, 50, 128, 64, allocator));
  ASSERT_NE(nullptr, QelAudioPeriodicityDetectorConstruct(&detector, 16000, 50, 128, 64, allocator));
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  struct Case {
    const char* name;
    bool periodic;
  };
  for (const Case& c : {Case{"tone", true}, Case{"noise", false}, Case{"silence", false}}) {
    QelAudioPeriodicityDetectorReset(&detector);
    std::vector<float> block(64);
    for (int b = 0; b < 10; ++b) {
      for (int i = 0; i < 64; ++i) {
        const int n = b * 64 + i;
        block[i] = c.name[0] == 't'   ? static_cast<float>(std::sin(2 * M_PI * 200 * n / 16000.0))
                   : c.name[0] == 'n' ? noise(random)
                                      : 0.0f;
      }
      ASSERT_TRUE(QelAudioPeriodicityDetectorProcess(&detector, block.data(), true, 64));
    }
    EXPECT_EQ(c.periodic, QelAudioPeriodicityDetectorGetPeriodic(&detector)) << c.name;
    EXPECT_TRUE(std::isfinite(QelAudioPeriodicityDetectorGetMinimum(&detector))) << c.name;
  }
  std::vector<float> block(64, 0.5f);
  EXPECT_FALSE(QelAudioPeriodicityDetectorProcess(&detector, block.data(), true, 32));
  ASSERT_TRUE(QelAudioPeriodicityDetectorProcess(&detector, block.data(), false, 64));
  EXPECT_EQ(1.0f, QelAudioPeriodicityDetectorGetMinimum(&detector));
  QelAudioPeriodicityDetectorDestruct(&detector);
  allocator.ExpectNoLeaks();
}

TEST(AudioQMF, HaarBankSplitsAndRebuildsTheSignal) {
  CountingAllocator allocator;
  QelAudioQMF qmf;
  EXPECT_EQ(nullptr, QelAudioQMFConstruct(&qmf, 3, allocator));
  ASSERT_NE(nullptr, QelAudioQMFConstruct(&qmf, 2, allocator));
  // Analysis: low = (x0 + x1) / 2, high = (x1 - x0) / 2 over each pair;
  // synthesis: even output low - high, odd output low + high.
  const float h0[] = {0.5f, 0.5f}, h1[] = {-0.5f, 0.5f}, g0[] = {1, 1}, g1[] = {-1, 1};
  EXPECT_FALSE(QelAudioQMFSetFilters(&qmf, h0, h1, g0, g1, 4));
  ASSERT_TRUE(QelAudioQMFSetFilters(&qmf, h0, h1, g0, g1, 2));
  const float input[] = {1, 3, 2, 6, 5};
  float low[3], high[3];
  EXPECT_EQ(1u, QelAudioQMFAnalysis(&qmf, input, low, high, 3));  // the third sample waits
  EXPECT_EQ(1u, QelAudioQMFAnalysis(&qmf, input + 3, low + 1, high + 1, 2));
  EXPECT_EQ((std::vector<float>{2, 4}), std::vector<float>(low, low + 2));
  EXPECT_EQ((std::vector<float>{1, 2}), std::vector<float>(high, high + 2));
  float output[4];
  QelAudioQMFSynthesis(&qmf, low, high, output, 2);
  EXPECT_EQ((std::vector<float>{1, 3, 2, 6}), std::vector<float>(output, output + 4));
  QelAudioQMFDestruct(&qmf);
  allocator.ExpectNoLeaks();
}

TEST(AudioPacketLossConcealment, MirrorsLostFramesAndCrossFadesBack) {
  CountingAllocator allocator;
  QelAudioPacketLossConcealment plc;
  EXPECT_EQ(nullptr, QelAudioPacketLossConcealmentConstruct(&plc, 8000, 1, 2, allocator));
  ASSERT_NE(nullptr, QelAudioPacketLossConcealmentConstruct(&plc, 4000, 1, 1, allocator));  // 4 samples
  std::vector<QelInt16> good = {1000, 2000, 3000, 4000};
  ASSERT_TRUE(QelAudioPacketLossConcealmentProcessAudio(&plc, good.data(), false));
  EXPECT_EQ((std::vector<QelInt16>{1000, 2000, 3000, 4000}), good);
  std::vector<QelInt16> lost(4);
  QelAudioPacketLossConcealmentProcessAudio(&plc, lost.data(), true);
  EXPECT_EQ((std::vector<QelInt16>{4000, 3000, 2000, 1000}), lost);
  QelAudioPacketLossConcealmentProcessAudio(&plc, lost.data(), true);
  EXPECT_EQ((std::vector<QelInt16>{1000, 2000, 3000, 4000}), lost);
  // Back to good: the mirror continues and fades out while the new frame fades in.
  std::vector<QelInt16> next = {100, 100, 100, 100};
  QelAudioPacketLossConcealmentProcessAudio(&plc, next.data(), false);
  const float f[] = {0.0f, std::sin(static_cast<float>(M_PI) / 8), std::sin(static_cast<float>(M_PI) / 4),
                     std::sin(3 * static_cast<float>(M_PI) / 8)};
  const int mirrored[] = {4000, 3000, 2000, 1000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<int>(mirrored[i] * f[3 - i]) + static_cast<int>(100 * f[i]), next[i]) << i;
  }
  // The new frame is stored: a loss now mirrors it.
  QelAudioPacketLossConcealmentProcessAudio(&plc, lost.data(), true);
  EXPECT_EQ((std::vector<QelInt16>(4, 100)), lost);
  // Full scale on both sides: the fades sum above 1 in the middle, which
  // saturates instead of wrapping to the other sign.
  std::vector<QelInt16> loud(4, 32767);
  QelAudioPacketLossConcealmentProcessAudio(&plc, loud.data(), false);
  QelAudioPacketLossConcealmentProcessAudio(&plc, loud.data(), true);
  std::vector<QelInt16> back(4, 32767);
  QelAudioPacketLossConcealmentProcessAudio(&plc, back.data(), false);
  EXPECT_EQ(32767, back[1]);
  EXPECT_EQ(32767, back[2]);
  QelAudioPacketLossConcealmentDestruct(&plc);
  allocator.ExpectNoLeaks();
}

}  // namespace
