#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Client/ResourceManager/QelResourceManagerSources.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"

#include "Support/QelFakeResourceSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CapabilitySpec;
using qel::test::ProcessorRecord;
using qel::test::SourceRecord;

constexpr QelInt64 kSolverTestFps30 = 33333333;
constexpr QelInt64 kSolverTestFps10 = 100000000;

class SolverTest : public qel::test::ResourceManagerModuleTest {
 protected:
  void SetUp() override {
    ResourceManagerModuleTest::SetUp();
    QelResourceManagerConfigConstructDefault(&config_);
    ASSERT_NE(QelResourceManagerConstraintsConstruct(&set_, &config_, allocator_), nullptr);
    QelVector_QelVideoSourceConfigurationConstructDefault(&out_, allocator_);
  }
  void TearDown() override {
    QelVector_QelVideoSourceConfigurationDestruct(&out_);
    QelResourceManagerConstraintsDestruct(&set_);
    ResourceManagerModuleTest::TearDown();
  }
  void Add(QelVideoSourceConstraints* source) {
    ASSERT_TRUE(QelResourceManagerConstraintsAddVideoSourceConstraints(&set_, source));
  }

  qel::test::CountingAllocator allocator_;
  QelResourceManagerConfig config_;
  QelResourceManagerConstraints set_;
  QelVector_QelVideoSourceConfiguration out_;
};

TEST_F(SolverTest, TheBudgetIsSharedByPreference) {
  const struct {
    QelUint preferences[2];
    const char* expected[2];
  } cases[] = {
      {{5, 10}, {"Pixel rate allocation for source a: 10000000", "Pixel rate allocation for source b: 20000000"}},
      // 0 and 11 count as 5, in the sum and in the source's own share.
      {{0, 11}, {"Pixel rate allocation for source a: 15000000", "Pixel rate allocation for source b: 15000000"}},
  };
  for (const auto& c : cases) {
    QelResourceManagerConstraintsClear(&set_);
    SourceRecord a(allocator_, "a", 1);
    SourceRecord b(allocator_, "b", 2);
    QelVideoSourceConstraintsSetPreference(a.get(), c.preferences[0], true);
    QelVideoSourceConstraintsSetPreference(b.get(), c.preferences[1], true);
    Add(a.get());
    Add(b.get());
    qel::test::LogCapture log(allocator_);
    EXPECT_TRUE(QelResourceManagerProcessVideoSourceConstraints(nullptr, &set_, &config_, 30000000, &out_));
    EXPECT_TRUE(log.Has(c.expected[0])) << c.preferences[0];
    EXPECT_TRUE(log.Has(c.expected[1])) << c.preferences[1];
  }
}

TEST_F(SolverTest, HeightLimitIsTheTallestThatFitsAtTheSlowestRate) {
  const struct {
    QelUint64 allocation;
    QelUint limit;
  } cases[] = {
      {320ull * 180 * 7 - 1, 1080},  // below the smallest point: the top of the ladder
      {320ull * 180 * 7, 180},
      {1280ull * 720 * 7, 720},
      {1920ull * 1080 * 7, 1080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelResourceManagerComputeHeightLimit(c.allocation, &config_.codec), c.limit) << c.allocation;
  }
}

TEST_F(SolverTest, TradeoffLevels) {
  const struct {
    bool present;
    QelUint tradeoff, levels;
    QelUint level, half;
    bool favourFrameRate;
  } cases[] = {
      {false, 0, 0, 0, 1, false},
      {true, 16, 5, 0, 2, false},
      {true, 0, 4, 2, 2, true},
      {true, 32, 4, 2, 2, false},
      {true, 24, 4, 1, 2, false},
      // One level, or none, has nowhere to move; 40 levels would make the step 0.
      {true, 0, 1, 0, 1, false},
      {true, 0, 0, 0, 1, false},
      {true, 0, 40, 16, 20, true},
  };
  for (const auto& c : cases) {
    SourceRecord source(allocator_, "s", 1);
    if (c.present) {
      QelVideoSourceConstraintsSetTemporalSpatialTradeoff(source.get(), c.tradeoff, true);
      QelVideoSourceConstraintsSetTradeoffLevels(source.get(), c.levels, true);
    }
    QelUint level = 99;
    QelUint half = 99;
    QelBool favour = false;
    QelResourceManagerComputeTradeoff(source.get(), &level, &half, &favour);
    EXPECT_EQ(level, c.level) << c.tradeoff << "/" << c.levels;
    EXPECT_EQ(half, c.half) << c.tradeoff << "/" << c.levels;
    EXPECT_EQ(favour, c.favourFrameRate) << c.tradeoff << "/" << c.levels;
  }
}

TEST_F(SolverTest, TheTargetMovesTowardsFrameRateOrSize) {
  QelUint width = 0;
  QelUint height = 0;
  QelInt64 interval = 0;
  // The diagonal of 640x360 at about 15 fps: the level moves it.
  const QelUint64 allocation = 640ull * 360 * 15;
  QelResourceManagerComputeTargetOperatingPoint(allocation, 180,
                                                QelResourceManagerComputeHeightLimit(allocation, &config_.codec), false,
                                                0, 1, &config_, &width, &height, &interval);
  const QelUint diagonalHeight = height;
  const QelInt64 diagonalInterval = interval;
  EXPECT_LE(static_cast<QelUint64>(width) * height * (1000000000 / interval), allocation * 101 / 100);
  QelResourceManagerComputeTargetOperatingPoint(allocation, 180, 720, true, 2, 2, &config_, &width, &height, &interval);
  EXPECT_LT(interval, diagonalInterval);
  EXPECT_LE(height, diagonalHeight);
  QelResourceManagerComputeTargetOperatingPoint(allocation, 180, 720, false, 2, 2, &config_, &width, &height,
                                                &interval);
  EXPECT_EQ(interval, 1000000000 / 7);
  EXPECT_GE(height, diagonalHeight);
}

TEST_F(SolverTest, ASourceWithoutAUsableCandidateGetsTheInvalidConfiguration) {
  SourceRecord source(allocator_, "cam", 7, {{1280, 720, kSolverTestFps10, kSolverTestFps30}});
  QelVideoSourceConstraintsSetMaxWidth(source.get(), 100, true);
  Add(source.get());
  qel::test::LogCapture log(allocator_);
  EXPECT_FALSE(QelResourceManagerProcessVideoSourceConstraints(nullptr, &set_, &config_, 100000000, &out_));
  ASSERT_EQ(QelVector_QelVideoSourceConfigurationSize(&out_), 1u);
  const QelVideoSourceConfiguration* c = out_.begin;
  EXPECT_TRUE(QelVideoSourceConfigurationIsInvalid(c));
  EXPECT_EQ(c->encoderThreads, 1u);
  EXPECT_EQ(c->bitrate, 0u);
  EXPECT_EQ(c->active, 0u);
  EXPECT_EQ(c->encoderTag, 7u);
  EXPECT_TRUE(log.Has("Video source Id cam does not have valid capability"));
}

TEST_F(SolverTest, ACameraGetsTheBestCandidateWithinItsShare) {
  SourceRecord source(
      allocator_, "cam", 3,
      {{640, 360, kSolverTestFps10, kSolverTestFps30}, {1280, 720, kSolverTestFps10, kSolverTestFps30}});
  Add(source.get());
  // Enough for 1280x720 at 30 fps.
  ASSERT_TRUE(QelResourceManagerProcessVideoSourceConstraints(nullptr, &set_, &config_, 1280ull * 720 * 31, &out_));
  ASSERT_EQ(QelVector_QelVideoSourceConfigurationSize(&out_), 1u);
  const QelVideoSourceConfiguration* c = out_.begin;
  EXPECT_EQ(c->operatingPoint.width, 1280u);
  EXPECT_EQ(c->operatingPoint.height, 720u);
  EXPECT_EQ(c->operatingPoint.frameInterval, kSolverTestFps30);
  EXPECT_EQ(c->bitrate, 30u * 1280 * 720 / 17);
  EXPECT_EQ(c->active, 1u);
  EXPECT_EQ(c->encoderTag, 3u);
}

class SolverManagerTest : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    ASSERT_NE(QelResourceManagerConstruct(&manager_, true, nullptr, nullptr, allocator_), nullptr);
    session_.Attach(&manager_);
  }
  void TearDown() override {
    QelResourceManagerDestruct(&manager_);
    SolverTest::TearDown();
  }
  QelResourceManager manager_;
  qel::test::QelFakeResourceSession session_;
};

TEST_F(SolverManagerTest, ANonCameraKeepsItsSizeAndRunsAsFastAsItsShareAllows) {
  SourceRecord source(allocator_, "screen", 1, {{1920, 1080, 1000000000, kSolverTestFps30}});
  Add(source.get());
  session_.sourceTypes["screen"] = QEL_SOURCETYPE_NoninteractiveVideo;
  const struct {
    QelUint64 allocation;
    QelInt64 interval;
  } cases[] = {{1920ull * 1080 * 10, kSolverTestFps10}, {1920ull * 1080 * 100, kSolverTestFps30}};
  for (const auto& c : cases) {
    QelVector_QelVideoSourceConfigurationClear(&out_);
    ASSERT_TRUE(QelResourceManagerProcessVideoSourceConstraints(&manager_, &set_, &config_, c.allocation, &out_));
    EXPECT_EQ(out_.begin->operatingPoint.width, 1920u);
    EXPECT_EQ(out_.begin->operatingPoint.frameInterval, c.interval);
  }
}

// The share would allow 30 frames a second; the screen delivers 10 at that size.
TEST_F(SolverManagerTest, ANonCameraIsNeverAskedFasterThanItDelivers) {
  SourceRecord source(allocator_, "screen", 1, {{1920, 1080, 1000000000, kSolverTestFps10}});
  Add(source.get());
  session_.sourceTypes["screen"] = QEL_SOURCETYPE_NoninteractiveVideo;
  ASSERT_TRUE(QelResourceManagerProcessVideoSourceConstraints(&manager_, &set_, &config_, 1920ull * 1080 * 100, &out_));
  EXPECT_EQ(out_.begin->operatingPoint.frameInterval, kSolverTestFps10);
}

TEST_F(SolverManagerTest, OnlyCamerasMayUseMoreThreadsThanCores) {
  ProcessorRecord processor(allocator_, 4, 200);  // a small budget per core
  QelResourceManagerConstraintsSetProcessorInfo(&set_, processor.get());
  SourceRecord source(allocator_, "s", 1, {{1920, 1080, kSolverTestFps10, kSolverTestFps30}});
  Add(source.get());
  const struct {
    QelUint type;
    QelUint threads;
  } cases[] = {{QEL_SOURCETYPE_InteractiveVideo, 8}, {QEL_SOURCETYPE_NoninteractiveVideo, 4}};
  for (const auto& c : cases) {
    session_.sourceTypes["s"] = c.type;
    QelVector_QelVideoSourceConfigurationClear(&out_);
    ASSERT_TRUE(
        QelResourceManagerProcessVideoSourceConstraints(&manager_, &set_, &config_, 1920ull * 1080 * 40, &out_));
    EXPECT_EQ(out_.begin->encoderThreads, c.threads) << c.type;
  }
}

TEST_F(SolverTest, BudgetsFromScoreSharesAndBitRates) {
  ProcessorRecord processor(allocator_, 4, 2500);  // score 10000
  QelResourceManagerConstraintsSetProcessorInfo(&set_, processor.get());
  const struct {
    QelUint maxSend;
    QelUint64 capEncode;
  } cases[] = {
      {0, 17ull * 10000000},
      {500000, 8500000},
      // 17 x 300 Mbit/s does not fit 32 bits.
      {300000000, 5100000000ull},
  };
  for (const auto& c : cases) {
    if (c.maxSend != 0) QelResourceManagerConstraintsSetMaxVideoSendBitrate(&set_, c.maxSend, true);
    QelResourceManagerBudgets budgets;
    QelResourceManagerComputeBudgets(nullptr, &set_, &config_, &budgets);
    EXPECT_EQ(budgets.score, 10000u);
    EXPECT_EQ(budgets.cpuEncode, 10000ull * 2970 / 100 * 45);
    EXPECT_EQ(budgets.capEncode, c.capEncode) << c.maxSend;
    EXPECT_EQ(budgets.encodePixelRate, std::min(budgets.cpuEncode, c.capEncode));
    EXPECT_EQ(budgets.cpuDecode, 10000ull * 8910 / 100 * 45);
  }
}

TEST_F(SolverManagerTest, TheSessionsFactorsReplaceTheDefaults) {
  const struct { QelUint reported, used; } cases[] = {{0, 2970}, {1000, 1000}};
  for (const auto& c : cases) {
    session_.encodeFactor = c.reported;
    session_.decodeFactor = c.reported;
    EXPECT_EQ(QelResourceManagerGetEncodeFactor(&manager_), c.used);
    EXPECT_EQ(QelResourceManagerGetDecodeFactor(&manager_), c.reported != 0 ? c.reported : 8910u);
  }
  EXPECT_EQ(QelResourceManagerGetEncodeFactor(nullptr), 2970u);
  EXPECT_EQ(QelResourceManagerGetDecodeFactor(nullptr), 8910u);
}

TEST_F(SolverManagerTest, TheMaskChoosesWhatTheUpdateReceives) {
  SourceRecord source(allocator_, "cam", 1, {{640, 360, kSolverTestFps10, kSolverTestFps30}});
  Add(source.get());
  session_.sourceTypes["cam"] = QEL_SOURCETYPE_InteractiveVideo;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, allocator_);
  EXPECT_TRUE(QelResourceManagerProcessConstraints(&manager_, &set_, QEL_SOLVEKIND_Decode, &update));
  EXPECT_TRUE(QelVector_QelVideoSourceConfigurationIsEmpty(&update.videoSources));
  EXPECT_TRUE(QelResourceManagerProcessConstraints(&manager_, &set_, QEL_SOLVEKIND_Encode, &update));
  EXPECT_EQ(QelVector_QelVideoSourceConfigurationSize(&update.videoSources), 1u);
  // No maximum number of sinks: the sink count cannot be solved.
  EXPECT_FALSE(QelResourceManagerProcessConstraints(&manager_, &set_, QEL_SOLVEKIND_SinkCount, &update));
  QelResourceUpdateDestruct(&update);
}

TEST_F(SolverTest, TheStandaloneSelectionClampsTheShare) {
  SourceRecord source(allocator_, "cam", 1, {{640, 360, kSolverTestFps10, kSolverTestFps30}});
  QelVideoSourceConfiguration full;
  QelVideoSourceConfiguration clamped;
  ASSERT_TRUE(QelResourceManagerSelectIdealVideoSourceConfiguration(&full, source.get(), 100, allocator_));
  ASSERT_TRUE(QelResourceManagerSelectIdealVideoSourceConfiguration(&clamped, source.get(), 150, allocator_));
  EXPECT_TRUE(QelOperatingPointEqual(&full.operatingPoint, &clamped.operatingPoint));
  EXPECT_EQ(full.encoderThreads, clamped.encoderThreads);
  QelVideoSourceConfigurationDestruct(&clamped);
  QelVideoSourceConfigurationDestruct(&full);
  // A share of -5 is 0: no budget, nothing fits a camera.
  QelVideoSourceConfiguration none;
  EXPECT_FALSE(QelResourceManagerSelectIdealVideoSourceConfiguration(&none, source.get(), -5, allocator_));
}

}  // namespace
