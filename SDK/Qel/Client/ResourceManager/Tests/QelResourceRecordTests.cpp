#include "Client/ResourceManager/QelAudioSourceConstraints.h"
#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

constexpr QelInt64 kNoInterval = std::numeric_limits<QelInt64>::max();

class VideoSourceRecordTest : public ::testing::Test {
 protected:
  VideoSourceRecordTest() { QelVideoSourceConstraintsConstruct(&record_, allocator_); }
  ~VideoSourceRecordTest() override { QelVideoSourceConstraintsDestruct(&record_); }

  qel::test::CountingAllocator allocator_;
  QelVideoSourceConstraints record_;
};

TEST_F(VideoSourceRecordTest, DefaultsOfAnEmptyRecord) {
  EXPECT_EQ(QelVideoSourceConstraintsGetPreference(&record_), 5u);
  EXPECT_EQ(QelVideoSourceConstraintsGetDynamicPreference(&record_), 5u);
  EXPECT_EQ(QelVideoSourceConstraintsGetMinFrameInterval(&record_), kNoInterval);
  EXPECT_EQ(QelVideoSourceConstraintsGetMaxFrameInterval(&record_), kNoInterval);
  EXPECT_EQ(QelVideoSourceConstraintsGetMaxWidth(&record_), 0u);
  EXPECT_EQ(QelVideoSourceConstraintsGetTemporalSpatialTradeoff(&record_), 0u);
  EXPECT_FALSE(QelVideoSourceConstraintsHasMaxWidth(&record_));
  EXPECT_FALSE(QelVideoSourceConstraintsHasCapabilities(&record_));
  EXPECT_FALSE(QelVideoSourceConstraintsHasOperatingMode(&record_));
}

// Static 1280 and dynamic 640 give 640; one side alone gives that side.
TEST_F(VideoSourceRecordTest, EffectiveLimitIsTheSmallerPresentValue) {
  const struct {
    bool setStatic, setDynamic;
    QelUint expected;
  } cases[] = {{false, false, 0}, {true, false, 1280}, {false, true, 640}, {true, true, 640}};
  for (const auto& c : cases) {
    QelVideoSourceConstraints record;
    QelVideoSourceConstraintsConstruct(&record, allocator_);
    if (c.setStatic) QelVideoSourceConstraintsSetMaxWidth(&record, 1280, true);
    if (c.setDynamic) QelVideoSourceConstraintsSetMaxWidth(&record, 640, false);
    EXPECT_EQ(QelVideoSourceConstraintsGetMaxWidth(&record), c.expected) << c.setStatic << c.setDynamic;
    EXPECT_EQ(QelVideoSourceConstraintsHasMaxWidth(&record), c.setStatic || c.setDynamic);
    QelVideoSourceConstraintsDestruct(&record);
  }
  // Intervals compare as signed 64-bit values.
  QelVideoSourceConstraintsSetMinFrameInterval(&record_, 66666666, true);
  QelVideoSourceConstraintsSetMinFrameInterval(&record_, 33333333, false);
  EXPECT_EQ(QelVideoSourceConstraintsGetMinFrameInterval(&record_), 33333333);
}

TEST_F(VideoSourceRecordTest, CopyAndSwapCarryEveryPart) {
  QelString id;
  QelStringConstructCStr(&id, "camera", allocator_);
  QelVideoSourceConstraintsSetSourceId(&record_, &id);
  QelVideoSourceConstraintsSetPreference(&record_, 8, false);
  QelVideoSourceConstraintsSetSourceTag(&record_, 42);
  QelVideoSourceConstraints other;
  QelVideoSourceConstraintsConstruct(&other, allocator_);
  ASSERT_TRUE(QelVideoSourceConstraintsSwap(&record_, &other));
  EXPECT_STREQ(QelStringCStr(&other.sourceId), "camera");
  EXPECT_EQ(QelVideoSourceConstraintsGetPreference(&other), 8u);
  EXPECT_EQ(QelVideoSourceConstraintsGetSourceTag(&other), 42u);
  EXPECT_EQ(QelVideoSourceConstraintsGetPreference(&record_), 5u);
  QelVideoSourceConstraintsDestruct(&other);
  QelStringDestruct(&id);
}

// The record shares the mode's record with whoever gave it; copies share it too.
TEST_F(VideoSourceRecordTest, OperatingModeIsSharedAndMarkedPresent) {
  QelVideoOperatingMode mode;
  ASSERT_NE(QelVideoOperatingModeConstruct(&mode, QEL_VIDEOOPERATINGMODELEVEL_High, QEL_VIDEOOPERATINGMODELEVEL_Med,
                                           QEL_VIDEOOPERATINGMODELEVEL_Low, allocator_),
            nullptr);
  ASSERT_TRUE(QelVideoSourceConstraintsSetOperatingMode(&record_, &mode));
  EXPECT_TRUE(QelVideoSourceConstraintsHasOperatingMode(&record_));
  QelVideoOperatingModeDestruct(&mode);  // the record keeps its reference
  QelVideoSourceConstraints copy;
  ASSERT_NE(QelVideoSourceConstraintsConstructCopy(&copy, &record_), nullptr);
  EXPECT_TRUE(QelVideoOperatingModeEqual(&copy.operatingMode, &record_.operatingMode));
  EXPECT_EQ(*QelVideoOperatingModeGetComplexity(&copy.operatingMode), QEL_VIDEOOPERATINGMODELEVEL_High);
  QelVideoSourceConstraints other;
  QelVideoSourceConstraintsConstruct(&other, allocator_);
  ASSERT_TRUE(QelVideoSourceConstraintsSwap(&copy, &other));
  EXPECT_EQ(copy.operatingMode.object, nullptr);
  EXPECT_TRUE(QelVideoOperatingModeEqual(&other.operatingMode, &record_.operatingMode));
  QelVideoSourceConstraintsDestruct(&other);
  QelVideoSourceConstraintsDestruct(&copy);
}

TEST(AudioSourceRecord, WeightDefaultsToFiveAndLimitsPair) {
  qel::test::CountingAllocator allocator;
  QelAudioSourceConstraints record;
  QelAudioSourceConstraintsConstruct(&record, allocator);
  EXPECT_EQ(QelAudioSourceConstraintsGetWeight(&record), 5u);
  QelAudioSourceConstraintsSetMaxSamplingRate(&record, 48000, true);
  QelAudioSourceConstraintsSetMaxSamplingRate(&record, 16000, false);
  QelAudioSourceConstraints copy;
  ASSERT_NE(QelAudioSourceConstraintsConstructCopy(&copy, &record), nullptr);
  EXPECT_EQ(QelAudioSourceConstraintsGetMaxSamplingRate(&copy), 16000u);
  EXPECT_FALSE(QelAudioSourceConstraintsHasMinChannels(&copy));
  QelAudioSourceConstraintsDestruct(&copy);
  QelAudioSourceConstraintsDestruct(&record);
}

TEST(ResourceManagerConfig, DefaultsAndCopy) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  const QelResourceManagerCodecParameters& codec = config.codec;
  EXPECT_EQ(codec.encodePixelRateFactor, 2970u);
  EXPECT_EQ(codec.decodePixelRateFactor, 8910u);
  EXPECT_EQ(codec.minLadderHeight, 180u);
  EXPECT_EQ(codec.ladderHeightStep, 90u);
  EXPECT_EQ(codec.maxLadderHeight, 1080u);
  EXPECT_EQ(codec.minFrameRate, 7u);
  EXPECT_EQ(codec.maxFrameRate, 30u);
  EXPECT_EQ(codec.frameRateStepNumerator, 1u);
  EXPECT_EQ(config.cpu.threadPeriod, 1000u);
  EXPECT_EQ(config.cpu.cpuSampleCount, 50u);
  EXPECT_EQ(config.cpu.cpuDistributionDecreaseFactor, 0.8f);
  EXPECT_EQ(config.send.maxBitrate, 10000000u);
  EXPECT_EQ(config.receive.startupPeriod, 250u);
  // Word by word, except the one neither set nor copied.
  QelResourceManagerConfig copy;
  std::memset(&copy, 0xA5, sizeof copy);
  config.unset = 0x5A5A5A5A;
  QelResourceManagerConfigConstructCopy(&copy, &config);
  EXPECT_EQ(std::memcmp(&copy.codec, &config.codec, sizeof copy.codec), 0);
  EXPECT_EQ(std::memcmp(&copy.cpu, &config.cpu, sizeof copy.cpu), 0);
  EXPECT_EQ(std::memcmp(&copy.send, &config.send, sizeof copy.send), 0);
  EXPECT_EQ(std::memcmp(&copy.receive, &config.receive, sizeof copy.receive), 0);
  EXPECT_EQ(copy.unset, 0xA5A5A5A5u);
}

// Ladder words that would divide by zero or count heights backwards are
// refused where they are set.
TEST(ResourceManagerConfig, LadderWordsAreCheckedWhereTheyAreSet) {
  const struct {
    const char* name;
    QelUint minHeight, step, maxHeight, minRate, divisor, maxRate;
    bool accepted;
  } cases[] = {
      {"defaults", 180, 90, 1080, 7, 1, 30, true},
      {"height step 0", 180, 0, 1080, 7, 1, 30, false},
      {"minimum frame rate 0", 180, 90, 1080, 0, 1, 30, false},
      {"heights reversed", 1080, 90, 180, 7, 1, 30, false},
      {"divisor 0", 180, 90, 1080, 7, 0, 30, false},
      {"divisor beyond the rate", 180, 90, 1080, 7, 30, 30, false},
      {"maximum rate below minimum: empty ladders", 180, 90, 1080, 30, 1, 7, true},
      {"too many points", 1, 1, 100000, 1, 1, 30, false},
      {"a rung faster than a frame a nanosecond", 180, 90, 1080, 1000000000, 1, 2000000000, false},
  };
  for (const auto& c : cases) {
    QelResourceManagerConfig config;
    QelResourceManagerConfigConstructDefault(&config);
    config.codec.minLadderHeight = 1;  // changed only when accepted
    EXPECT_EQ(
        QelResourceManagerConfigSetLadder(&config, c.minHeight, c.step, c.maxHeight, c.minRate, c.divisor, c.maxRate),
        c.accepted)
        << c.name;
    EXPECT_EQ(config.codec.minLadderHeight, c.accepted ? c.minHeight : 1u) << c.name;
  }
}

TEST(ResourceUpdate, ClearKeepsNoSinkCountAndNoRates) {
  qel::test::CountingAllocator allocator;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, allocator);
  EXPECT_EQ(QelResourceUpdateGetVideoSinkCount(&update), -1);
  QelString id;
  QelStringConstructCStr(&id, "camera", allocator);
  QelOperatingPoint point{640, 360, 33333333};
  QelVideoSourceConfiguration configuration;
  const QelVideoOperatingMode none{};
  QelVideoSourceConfigurationConstruct(&configuration, &id, &point, &none, {1, 500000, 3, 4, 5});
  ASSERT_TRUE(QelVector_QelVideoSourceConfigurationPushBack(&update.videoSources, &configuration));
  QelResourceUpdateSetVideoSinkCount(&update, 3);
  QelResourceUpdateSetDecodePixelRate(&update, 1ull << 33);
  QelResourceUpdateClear(&update);
  EXPECT_TRUE(QelVector_QelVideoSourceConfigurationIsEmpty(&update.videoSources));
  EXPECT_EQ(QelResourceUpdateGetVideoSinkCount(&update), -1);
  EXPECT_EQ(update.decodePixelRate, 0u);
  QelVideoSourceConfigurationDestruct(&configuration);
  QelStringDestruct(&id);
  QelResourceUpdateDestruct(&update);
}

TEST(ResourceManagerRequests, ConstructionAndKindBits) {
  qel::test::CountingAllocator allocator;
  QelResourceManagerUpdateRequest request;
  QelResourceManagerUpdateRequestConstruct(&request, allocator);
  EXPECT_EQ(request.send.level, QEL_BANDWIDTHLEVEL_Normal);
  EXPECT_EQ(request.receive.level, QEL_BANDWIDTHLEVEL_Normal);
  EXPECT_FALSE(QelResourceManagerUpdateRequestHas(&request, QEL_RESOURCEUPDATEKIND_Cpu));
  QelResourceManagerUpdateRequestSetCpuUsage(&request, 60, 95);
  auto* source = reinterpret_cast<QelResourceManagerLocalSource*>(&request);
  EXPECT_TRUE(QelResourceManagerUpdateRequestAddShowChanged(&request, source));
  QelResourceManagerUpdateRequestMarkSinkCountChanged(&request);
  EXPECT_TRUE(QelResourceManagerUpdateRequestHas(&request, QEL_RESOURCEUPDATEKIND_Cpu));
  EXPECT_TRUE(QelResourceManagerUpdateRequestHas(&request, QEL_RESOURCEUPDATEKIND_ShowChanged));
  EXPECT_TRUE(QelResourceManagerUpdateRequestHas(&request, QEL_RESOURCEUPDATEKIND_SinkCount));
  EXPECT_FALSE(QelResourceManagerUpdateRequestHas(&request, QEL_RESOURCEUPDATEKIND_Pace));
  EXPECT_EQ(request.currentCpuUsage, 95u);
  QelResourceManagerUpdateRequestDestruct(&request);

  QelResourceManagerEncoderSettings settings;
  QelResourceManagerEncoderSettingsConstruct(&settings, allocator);
  QelResourceManagerEncoderSettingsSetBitrate(&settings, 800000);
  EXPECT_TRUE(QelBitSetIsSet(&settings.setMask, 3));
  EXPECT_FALSE(QelBitSetIsSet(&settings.setMask, 0));
  QelVideoOperatingMode mode;
  ASSERT_NE(QelVideoOperatingModeConstructDefault(&mode, allocator), nullptr);
  QelResourceManagerEncoderSettingsSetOperatingMode(&settings, &mode);
  EXPECT_TRUE(QelBitSetIsSet(&settings.setMask, 1));
  EXPECT_TRUE(QelVideoOperatingModeEqual(&settings.operatingMode, &mode));
  QelVideoOperatingModeDestruct(&mode);
  QelResourceManagerEncoderSettingsDestruct(&settings);
}

TEST(ResourceManagerEncoderPacing, ReachesTheEncodersResourceManagerSlot) {
  static struct {
    const void* settings;
    QelEncoderPlugInResourceManagerCallback callback;
    void* manager;
    QelUint first, second;
  } seen;
  QelEncoderPlugInFunctions table{};
  table.setResourceManagerSettings = [](QelCodecPlugInInstance*, const void* settings,
                                        QelEncoderPlugInResourceManagerCallback callback, void* manager, QelUint first,
                                        QelUint second) {
    seen = {settings, callback, manager, first, second};
  };
  QelCodecPlugInInstance instance{};
  instance.functions.encoder = &table;
  const int settings = 0;
  int manager = 0;
  const QelEncoderPlugInResourceManagerCallback callback = [](void*, const void*) {};
  QelResourceManagerSetEncoderPacing(&instance, &settings, callback, &manager, 3, 4);
  EXPECT_EQ(seen.settings, &settings);
  EXPECT_EQ(seen.callback, callback);
  EXPECT_EQ(seen.manager, &manager);
  EXPECT_EQ(seen.first, 3u);
  EXPECT_EQ(seen.second, 4u);
}

}  // namespace
