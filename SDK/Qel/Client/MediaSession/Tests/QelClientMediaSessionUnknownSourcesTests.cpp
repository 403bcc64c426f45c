#include "MediaSession/QelClientMediaSessionUnknownSources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QelTime kUnknownSecond = 1000000000;

struct UnknownSourcesFixture : ::testing::Test {
  void SetUp() override { QelClientMediaSessionUnknownSourcesConstruct(&sources); }
  void TearDown() override { QelClientMediaSessionUnknownSourcesDestruct(&sources); }
  QelUnknownSourceReport Note(QelUint ssrc, QelTime now) {
    return QelClientMediaSessionUnknownSourcesNote(&sources, ssrc, now);
  }
  QelClientMediaSessionUnknownSources sources;
};

// One peer repeating an SSRC: one warning, then silence, then one summary a
// period later carrying everything counted.
TEST_F(UnknownSourcesFixture, ARepeatedSsrcIsWarnedOnceThenSummed) {
  EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Warned, Note(7, 0));
  for (int i = 1; i <= 1000; ++i) EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Counted, Note(7, i * 1000000));
  EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Summed, Note(7, 10 * kUnknownSecond));
  EXPECT_EQ(0u, sources.counted);
  EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Counted, Note(7, 11 * kUnknownSecond));
  EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Warned, Note(8, 11 * kUnknownSecond));
}

// A spray of random SSRCs: a few warnings per interval, never one per packet.
TEST_F(UnknownSourcesFixture, ASprayOfSsrcsIsWarnedAboutAFewAtATime) {
  std::vector<int> warned(3, 0);
  for (QelUint i = 0; i < 30000; ++i) {
    const QelTime now = static_cast<QelTime>(i) * kUnknownSecond / 1000;  // 1000 packets a second, 30 s
    if (Note(0x10000 + i, now) == QEL_UNKNOWNSOURCEREPORT_Warned) ++warned[now / (10 * kUnknownSecond)];
  }
  for (int count : warned) EXPECT_EQ(static_cast<int>(QEL_UNKNOWNSOURCES_WARNINGS_PER_INTERVAL), count);
  EXPECT_EQ(3 * QEL_UNKNOWNSOURCES_WARNINGS_PER_INTERVAL, sources.tracked);
}

TEST_F(UnknownSourcesFixture, TheTrackedSsrcsStayBounded) {
  for (QelUint i = 0; i < 10 * QEL_UNKNOWNSOURCES_TRACKED; ++i) Note(i, i * 10 * kUnknownSecond);
  EXPECT_EQ(QEL_UNKNOWNSOURCES_TRACKED, sources.tracked);
  // The oldest were forgotten: warned about again, once.
  EXPECT_EQ(QEL_UNKNOWNSOURCEREPORT_Warned, Note(0, 10000 * kUnknownSecond));
}

}  // namespace
