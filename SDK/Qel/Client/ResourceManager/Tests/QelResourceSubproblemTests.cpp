#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerLogReports.h"
#include "Client/ResourceManager/QelResourceManagerSubproblems.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::AppendConstraint;

constexpr QelUint64 kSubproblemTestNoBitrate = ~QelUint64{0};

// A sink asking for at most width x height at the interval, with constraints
// owned by the sink's own owner word.
class SizedSink {
 public:
  SizedSink(QelAllocator* allocator, const char* name, QelUint width, QelUint height, QelInt64 minInterval,
            bool withInterval = true) {
    QelVector_QelSharedPtr_QelConstraint list;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&list, allocator);
    void* owner = this;
    AppendConstraint(
        &list, QEL_MAX_WIDTH_CONSTRAINT, [&](QelConstraint* c) { QelConstraintSetUint32Value(c, width); }, owner);
    AppendConstraint(
        &list, QEL_MAX_HEIGHT_CONSTRAINT, [&](QelConstraint* c) { QelConstraintSetUint32Value(c, height); }, owner);
    if (withInterval) {
      AppendConstraint(
          &list, QEL_MIN_FRAME_INTERVAL_CONSTRAINT,
          [&](QelConstraint* c) { QelConstraintSetInt64Value(c, minInterval); }, owner);
    }
    QelVideoSinkKey key;
    QelVideoSinkKeyConstruct(&key, QEL_VIDEOSINKKIND_Source, name, 0xFFFFFFFFu, allocator);
    QelSharedPtr_QelVideoSinkHandle handle;
    EXPECT_NE(QelVideoSinkHandleCreate(&handle, &key, nullptr, allocator), nullptr);
    EXPECT_NE(QelVideoSinkConstraintsConstruct(&record_, &list, &handle, &key, owner, allocator), nullptr);
    QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
    QelVideoSinkKeyDestruct(&key);
    QelVector_QelSharedPtr_QelConstraintDestruct(&list);
  }
  ~SizedSink() { QelVideoSinkConstraintsDestruct(&record_); }
  SizedSink(const SizedSink&) = delete;
  SizedSink& operator=(const SizedSink&) = delete;
  QelVideoSinkConstraints* get() { return &record_; }

 private:
  QelVideoSinkConstraints record_;
};

class DecodeTest : public qel::test::ResourceManagerModuleTest {
 protected:
  void SetUp() override {
    ResourceManagerModuleTest::SetUp();
    ASSERT_NE(QelVideoDecodeConstraintsCreateShared(&record_, allocator_), nullptr);
    QelVector_QelVideoSinkConfigurationConstructDefault(&out_, allocator_);
  }
  void TearDown() override {
    QelVector_QelVideoSinkConfigurationDestruct(&out_);
    QelSharedPtr_QelVideoDecodeConstraintsDestruct(&record_);
    ResourceManagerModuleTest::TearDown();
  }
  QelVideoDecodeConstraints* Record() { return QelVideoDecodeConstraintsGet(&record_); }
  void AddRate(const char* className, QelUint64 value) {
    QelVector_QelSharedPtr_QelConstraint list;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&list, allocator_);
    AppendConstraint(&list, className, [&](QelConstraint* c) { QelConstraintSetUint64Value(c, value); });
    EXPECT_TRUE(QelVideoDecodeConstraintsAddConstraint(Record(), list.begin));
    QelVector_QelSharedPtr_QelConstraintDestruct(&list);
  }
  void AddSinks(std::vector<std::unique_ptr<SizedSink>>& sinks) {
    for (auto& sink : sinks) EXPECT_TRUE(QelVideoDecodeConstraintsAddSink(Record(), sink->get()));
  }

  qel::test::CountingAllocator allocator_;
  QelSharedPtr_QelVideoDecodeConstraints record_;
  QelVector_QelVideoSinkConfiguration out_;
};

TEST_F(DecodeTest, TheDecodeRateIsSharedByEachSinksWish) {
  const struct {
    QelUint64 bitrate;  // none when all bits set
    QelUint64 bitrates[2];
  } cases[] = {{kSubproblemTestNoBitrate, {kSubproblemTestNoBitrate, kSubproblemTestNoBitrate}},
               {1000000, {800000, 200000}}};
  for (const auto& c : cases) {
    QelSharedPtr_QelVideoDecodeConstraintsDestruct(&record_);
    ASSERT_NE(QelVideoDecodeConstraintsCreateShared(&record_, allocator_), nullptr);
    std::vector<std::unique_ptr<SizedSink>> sinks;
    sinks.push_back(std::make_unique<SizedSink>(allocator_, "big", 1280, 720, 40000000));
    sinks.push_back(std::make_unique<SizedSink>(allocator_, "small", 640, 360, 40000000));
    AddRate(QEL_DECODE_PIXEL_RATE_CONSTRAINT, 1280ull * 720 * 25 + 640ull * 360 * 25);
    if (c.bitrate != kSubproblemTestNoBitrate) AddRate(QEL_BITRATE_CONSTRAINT, c.bitrate);
    AddSinks(sinks);
    ASSERT_TRUE(QelVideoDecodeConstraintsDistributePixelRate(Record(), &out_));
    ASSERT_EQ(QelVector_QelVideoSinkConfigurationSize(&out_), 2u);
    EXPECT_EQ(out_.begin[0].pixelRate, 1280ull * 720 * 25);
    EXPECT_EQ(out_.begin[1].pixelRate, 640ull * 360 * 25);
    EXPECT_EQ(out_.begin[0].bitrate, c.bitrates[0]);
    EXPECT_EQ(out_.begin[1].bitrate, c.bitrates[1]);
    EXPECT_EQ(out_.begin[0].frameInterval, 40000000);
  }
}

TEST_F(DecodeTest, ABitRateLimitedIntervalIsRaisedToTheSinksShortest) {
  std::vector<std::unique_ptr<SizedSink>> sinks;
  sinks.push_back(std::make_unique<SizedSink>(allocator_, "s", 640, 360, 40000000));
  // Twice the wished rate: the interval would halve, but not below the wish.
  AddRate(QEL_DECODE_PIXEL_RATE_CONSTRAINT, 640ull * 360 * 50);
  AddRate(QEL_BITRATE_CONSTRAINT, 500000);
  AddSinks(sinks);
  ASSERT_TRUE(QelVideoDecodeConstraintsDistributePixelRate(Record(), &out_));
  EXPECT_EQ(out_.begin->frameInterval, 40000000);
}

TEST_F(DecodeTest, ASinkWithoutAShortestIntervalFailsTheDistribution) {
  std::vector<std::unique_ptr<SizedSink>> sinks;
  sinks.push_back(std::make_unique<SizedSink>(allocator_, "ok", 640, 360, 40000000));
  sinks.push_back(std::make_unique<SizedSink>(allocator_, "bare", 640, 360, 0, false));
  AddRate(QEL_DECODE_PIXEL_RATE_CONSTRAINT, 100000000);
  AddSinks(sinks);
  qel::test::LogCapture log(allocator_);
  EXPECT_FALSE(QelVideoDecodeConstraintsDistributePixelRate(Record(), &out_));
  EXPECT_TRUE(QelVector_QelVideoSinkConfigurationIsEmpty(&out_));
  EXPECT_TRUE(log.Has("source bare has no min frame interval constraint; skipping"));
}

// Forty 1080p60 sinks ask for about 5 billion pixels a second: a 32-bit
// total wraps and hands every sink several times its part. (The total counts
// whole frames per second, a share the exact rate, so the shares may exceed
// the budget by the fraction of a frame.)
TEST_F(DecodeTest, ManyLargeSinksShareTheBudgetWithoutWrapping) {
  std::vector<std::unique_ptr<SizedSink>> sinks;
  for (int i = 0; i < 40; ++i) sinks.push_back(std::make_unique<SizedSink>(allocator_, "hd", 1920, 1080, 16666667));
  const QelUint64 decodeRate = 100000000;
  AddRate(QEL_DECODE_PIXEL_RATE_CONSTRAINT, decodeRate);
  AddSinks(sinks);
  ASSERT_TRUE(QelVideoDecodeConstraintsDistributePixelRate(Record(), &out_));
  QelUint64 sum = 0;
  for (const QelVideoSinkConfiguration* c = out_.begin; c != out_.end; ++c) sum += c->pixelRate;
  EXPECT_LE(sum, decodeRate * 102 / 100);
  EXPECT_GE(sum, decodeRate * 99 / 100);
}

// A renderer may wish for an interval of 0: nothing divides by it, neither
// the distribution nor the report of the sink's configuration.
TEST_F(DecodeTest, AnIntervalOfZeroIsTheShortestThereIs) {
  std::vector<std::unique_ptr<SizedSink>> sinks;
  sinks.push_back(std::make_unique<SizedSink>(allocator_, "zero", 640, 360, 0));
  AddRate(QEL_DECODE_PIXEL_RATE_CONSTRAINT, 10000000);
  AddSinks(sinks);
  ASSERT_TRUE(QelVideoDecodeConstraintsDistributePixelRate(Record(), &out_));
  EXPECT_EQ(out_.begin->frameInterval, 0);
  EXPECT_EQ(out_.begin->pixelRate, 10000000u);

  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  ASSERT_TRUE(QelResourceUpdateSetVideoSinks(&manager.currentUpdate, &out_));
  qel::test::LogCapture log(allocator_);
  QelResourceManagerLogResourceUpdateVideoSinkConfigurations(&manager);
  EXPECT_TRUE(log.Has("Sink Id: zero, Operating Pt: 640x360 @ 0.00, 10000000 pps"));
  QelResourceManagerDestruct(&manager);
}

TEST(ResourceManagerFrameRateOf, AnIntervalOfZeroIsNoRate) {
  EXPECT_EQ(QelResourceManagerFrameRateOf(0), 0.0f);
  EXPECT_EQ(QelResourceManagerFrameRateOf(-5), 0.0f);
  EXPECT_EQ(QelResourceManagerFrameRateOf(40000000), 25.0f);
}

class AudioTest : public qel::test::ResourceManagerModuleTest {
 protected:
  qel::test::CountingAllocator allocator_;
};

TEST_F(AudioTest, TheBestCapabilityByRateRankChannelsAndBits) {
  const struct {
    std::vector<QelAudioCapability> offered;
    QelUint expected;  // index
  } cases[] = {
      {{{48000, 20000, 1, 16}, {48000, 20000, 2, 16}}, 1},
      {{{48000, 40000, 1, 16}, {48000, 10000, 1, 16}}, 1},  // rank 4 over 3
      {{{16000, 20000, 2, 16}, {32000, 2500, 1, 8}}, 1},
      {{{48000, 20000, 1, 16}, {48000, 20000, 1, 16}}, 0},  // ties keep the earlier
  };
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  for (const auto& c : cases) {
    QelResourceManagerConstraints set;
    ASSERT_NE(QelResourceManagerConstraintsConstruct(&set, &config, allocator_), nullptr);
    QelAudioSourceConstraints source;
    QelAudioSourceConstraintsConstruct(&source, allocator_);
    source.word = 9;
    for (const QelAudioCapability& capability : c.offered) {
      EXPECT_TRUE(QelVector_QelAudioCapabilityPushBack(&source.capabilities, &capability));
    }
    EXPECT_TRUE(QelVector_QelAudioSourceConstraintsPushBack(&set.audioSources, &source));
    QelVector_QelAudioSourceConfiguration out;
    QelVector_QelAudioSourceConfigurationConstructDefault(&out, allocator_);
    QelResourceManagerProcessAudioSourceConstraints(&set, &out);
    ASSERT_EQ(QelVector_QelAudioSourceConfigurationSize(&out), 1u);
    const QelAudioCapability& want = c.offered[c.expected];
    EXPECT_EQ(out.begin->values[0], want.samplingRate);
    EXPECT_EQ(out.begin->values[1], want.packetInterval);
    EXPECT_EQ(out.begin->values[2], want.channels);
    EXPECT_EQ(out.begin->values[3], want.bitsPerSample);
    EXPECT_EQ(out.begin->value, 9u);
    QelVector_QelAudioSourceConfigurationDestruct(&out);
    QelAudioSourceConstraintsDestruct(&source);
    QelResourceManagerConstraintsDestruct(&set);
  }
}

class SinkCountTest : public qel::test::ResourceManagerModuleTest {
 protected:
  void SetUp() override {
    ResourceManagerModuleTest::SetUp();
    ASSERT_NE(QelResourceManagerConstruct(&manager_, true, nullptr, nullptr, allocator_), nullptr);
  }
  void TearDown() override {
    QelResourceManagerDestruct(&manager_);
    ResourceManagerModuleTest::TearDown();
  }
  QelUint Count(QelUint64 decodeRate) {
    QelUint count = 0;
    EXPECT_TRUE(
        QelResourceManagerProcessNumVideoSinks(&manager_, &manager_.constraints, &manager_.config, decodeRate, &count));
    return count;
  }
  qel::test::CountingAllocator allocator_;
  QelResourceManager manager_;
};

TEST_F(SinkCountTest, WithoutAMaximumThereIsNoCount) {
  QelUint count = 77;
  EXPECT_FALSE(
      QelResourceManagerProcessNumVideoSinks(&manager_, &manager_.constraints, &manager_.config, 5000000, &count));
  EXPECT_EQ(count, 77u);
}

TEST_F(SinkCountTest, TheFirstCountIsRawThenEveryThirtiethAverages) {
  ASSERT_TRUE(QelResourceManagerConstraintsSetMaxSinkCount(&manager_.constraints, 10));
  EXPECT_EQ(Count(5000000), 2u);  // 5000000 / 1944000
  QelResourceManagerReset(&manager_);
  ASSERT_TRUE(QelResourceManagerConstraintsSetMaxSinkCount(&manager_.constraints, 10));
  EXPECT_EQ(Count(1000000), 1u);  // 0 raised to 1

  const struct { QelUint raw, old, next; } cases[] = {{8, 4, 5}, {2, 6, 4}, {20, 9, 10}};
  for (const auto& c : cases) {
    QelResourceManagerReset(&manager_);
    ASSERT_TRUE(QelResourceManagerConstraintsSetMaxSinkCount(&manager_.constraints, 10));
    EXPECT_EQ(Count(1944000ull * c.raw), std::min(c.raw, 10u));
    QelResourceUpdateSetVideoSinkCount(&manager_.currentUpdate, static_cast<QelInt>(c.old));
    EXPECT_EQ(Count(1944000ull * c.raw), c.next) << c.raw << " from " << c.old;
    // Between averages the count stays.
    EXPECT_EQ(Count(1944000), c.old);
  }
}

}  // namespace

namespace {

class LogReportTest : public qel::test::ResourceManagerModuleTest {
 protected:
  qel::test::CountingAllocator allocator_;
};

TEST_F(LogReportTest, ASourceWithoutLimitsReportsZeros) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelResourceManagerConstraints set;
  ASSERT_NE(QelResourceManagerConstraintsConstruct(&set, &config, allocator_), nullptr);
  qel::test::SourceRecord source(allocator_, "bare", 1);
  ASSERT_TRUE(QelResourceManagerConstraintsAddVideoSourceConstraints(&set, source.get()));
  qel::test::LogCapture log(allocator_);
  QelResourceManagerLogResourceConstraints(&set, &config);
  const std::vector<std::string> expected = {"video encoder cpu distribution: 0",
                                             "max video send bitrate static: 0",
                                             "max video send bitrate dynamic: 0",
                                             "cpu distribution dynamic: 0.000000",
                                             "cpu distribution static: 0.000000",
                                             "source id: bare",
                                             "No capabilities passed in.",
                                             "temporal Spatial Tradeoff: 0",
                                             "frame aspect (W:H): 0:0",
                                             "min, max width: 0, 0",
                                             "min, max height: 0, 0",
                                             "min, max frame Interval: 0 , 0",
                                             "min, max pixel rate: 0, 0",
                                             "preference: 0"};
  EXPECT_EQ(log.Messages(), expected);
  QelResourceManagerConstraintsDestruct(&set);
}

TEST_F(LogReportTest, SourceConfigurationsReportTheirRateInSinglePrecision) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  QelVideoOperatingMode mode;
  ASSERT_NE(QelVideoOperatingModeConstruct(&mode, 2, 1, 0, allocator_), nullptr);
  QelString id;
  QelStringConstructCStr(&id, "cam", allocator_);
  for (const QelInt64 interval : {40000000ll, 33333333ll}) {
    const QelOperatingPoint point{640, 360, interval};
    const QelUint values[5] = {3, 0, 0, 1, 0};
    QelVideoSourceConfiguration configuration;
    ASSERT_NE(QelVideoSourceConfigurationConstruct(&configuration, &id, &point, &mode, values), nullptr);
    ASSERT_TRUE(QelVector_QelVideoSourceConfigurationPushBack(&manager.currentUpdate.videoSources, &configuration));
    QelVideoSourceConfigurationDestruct(&configuration);
  }
  qel::test::LogCapture log(allocator_);
  QelResourceManagerLogResourceUpdateVideoSourceConfigurations(&manager);
  EXPECT_TRUE(
      log.Has("Source Id: cam, Operating Pt: 640x360 @ 25.000000, Operating Mode (c,s,b): (2,0,1), Encoding "
              "Threads: 3"));
  EXPECT_TRUE(
      log.Has("Source Id: cam, Operating Pt: 640x360 @ 30.000002, Operating Mode (c,s,b): (2,0,1), Encoding "
              "Threads: 3"));
  QelStringDestruct(&id);
  QelVideoOperatingModeDestruct(&mode);
  QelResourceManagerDestruct(&manager);
}

}  // namespace
