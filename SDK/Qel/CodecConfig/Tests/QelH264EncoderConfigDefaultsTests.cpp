// The encoder's default sub-configurations and the rules behind its layer
// counts, temporal modes and quantiser ranges, as tables.
#include "CodecConfig/QelH264EncoderConfigDefaults.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;

std::vector<QelUint> DefaultsValues(const QelVector_QelUint* vector) { return {vector->begin, vector->end}; }

TEST(QelH264EncoderConfigDefaults, LayerCountAndTemporalModeFollowTheLevels) {
  CountingAllocator allocator;
  const struct {
    QelUint bitrate, scalability, layers;
    QelVideoTemporalMode temporal;
  } cases[] = {
      {0, 0, 1, QEL_VIDEOTEMPORALMODE_2}, {0, 1, 1, QEL_VIDEOTEMPORALMODE_4}, {0, 2, 2, QEL_VIDEOTEMPORALMODE_4},
      {1, 0, 1, QEL_VIDEOTEMPORALMODE_4}, {1, 1, 2, QEL_VIDEOTEMPORALMODE_4}, {1, 2, 3, QEL_VIDEOTEMPORALMODE_4},
      {2, 0, 1, QEL_VIDEOTEMPORALMODE_4}, {2, 2, 3, QEL_VIDEOTEMPORALMODE_4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitrate " << c.bitrate << " scalability " << c.scalability);
    QelVideoOperatingMode mode;
    ASSERT_NE(
        QelVideoOperatingModeConstruct(&mode, QEL_VIDEOOPERATINGMODELEVEL_Med, c.bitrate, c.scalability, allocator),
        nullptr);
    EXPECT_EQ(QelH264EncoderConfigLayerCount(&mode), c.layers);
    EXPECT_EQ(QelH264EncoderConfigTemporalMode(&mode), c.temporal);
    QelVideoOperatingModeDestruct(&mode);
  }
  const QelUint temporalLayers[] = {0, 1, 2, 3, 4, 0};
  for (QelUint mode = 0; mode < 6; ++mode) EXPECT_EQ(QelH264EncoderConfigCheckTemporalMode(mode), temporalLayers[mode]);
}

TEST(QelH264EncoderConfigDefaults, QuantiserRangesBeyondTheCodecOrReversedAreRefused) {
  CountingAllocator allocator;
  const struct {
    QelUint init, min, max, status;
  } cases[] = {{40, 20, 44, 0}, {40, 30, 25, 3}, {52, 15, 37, 3}, {40, 15, 52, 3}, {51, 51, 51, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.init << " " << c.min << " " << c.max);
    QelVideoRateController controller, shared;
    ASSERT_NE(QelH264EncoderConfigDefaultRateController(&controller, allocator), nullptr);
    QelVideoRateControllerConstructCopy(&shared, &controller);
    EXPECT_EQ(QelH264EncoderConfigSetRcQps(&controller, c.init, c.min, c.max), c.status);
    const bool stored = c.status == 0;
    EXPECT_EQ(*QelVideoRateControllerGetQpInit(&controller), stored ? c.init : 40u);
    EXPECT_EQ(*QelVideoRateControllerGetQpMin(&controller), stored ? c.min : 15u);
    EXPECT_EQ(*QelVideoRateControllerGetQpMax(&controller), stored ? c.max : 37u);
    EXPECT_EQ(*QelVideoRateControllerGetQpMax(&shared), 37u);
    QelVideoRateControllerDestruct(&shared);
    QelVideoRateControllerDestruct(&controller);
  }
  QelVideoRateController empty{};
  EXPECT_EQ(QelH264EncoderConfigSetRcQps(&empty, 1, 1, 1), 3u);
  allocator.ExpectNoLeaks();
}

TEST(QelH264EncoderConfigDefaults, TheDependencyLayerTunesItsFourTemporalLayers) {
  CountingAllocator allocator;
  QelVideoEncoderDependencyLayerConfig layer;
  ASSERT_NE(QelH264EncoderConfigDefaultDependencyLayer(&layer, allocator), nullptr);
  EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetSpatialMode(&layer), QEL_VIDEOSPATIALMODE_Empty);
  EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetNumQualityLayers(&layer), 1u);
  EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetWidth(&layer), 0u);
  const QelVector_QelVideoEncoderQualityLayerConfig* qualities =
      QelVideoEncoderDependencyLayerConfigGetQualityLayerConfigs(&layer);
  ASSERT_EQ(qualities->end - qualities->begin, 1);
  const QelVideoEncoderQualityLayerConfig* quality = qualities->begin;
  EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetProfileIdc(quality), 66u);
  EXPECT_TRUE(*QelVideoEncoderQualityLayerConfigGetDeblockingOffset(quality));
  const QelVideoRateController* controller = QelVideoEncoderQualityLayerConfigGetRateController(quality);
  EXPECT_EQ(*QelVideoRateControllerGetMethod(controller), QEL_VIDEORATECONTROLLERMETHOD_FrameBased1);
  EXPECT_EQ(DefaultsValues(QelVideoRateControllerGetBitAllocationRatioPercent(controller)),
            (std::vector<QelUint>{60, 60, 20, 10}));
  EXPECT_EQ(*QelVideoRateControllerGetCodecMaxQp(controller), 51u);
  const QelVideoNewBlockQualityEnhancer* enhancer =
      QelVideoEncoderQualityLayerConfigGetNewBlockQualityEnhancer(quality);
  EXPECT_EQ(*QelVideoNewBlockQualityEnhancerGetQpDelta(enhancer), 100);
  EXPECT_TRUE(*QelVideoUncoveredRegionHandlerGetAugmentEmap(
      QelVideoEncoderQualityLayerConfigGetUncoveredRegionHandler(quality)));

  const struct {
    QelVideoIntraSkipMode intraSkip;
    QelVideoMeAccuracyMode accuracy;
    QelUint range;
  } levels[] = {{QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOMEACCURACYMODE_QtrPel, 16},
                {QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOMEACCURACYMODE_QtrPel, 16},
                {QEL_VIDEOINTRASKIPMODE_Average, QEL_VIDEOMEACCURACYMODE_QtrPel, 8},
                {QEL_VIDEOINTRASKIPMODE_Average, QEL_VIDEOMEACCURACYMODE_HalPel, 8}};
  const QelVector_QelVideoEncoderTemporalLayerConfig* temporals =
      QelVideoEncoderDependencyLayerConfigGetTemporalLayerConfigs(&layer);
  ASSERT_EQ(temporals->end - temporals->begin, 4);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const QelVideoEncoderTemporalLayerConfig* temporal = temporals->begin + t;
    EXPECT_EQ(*QelVideoEncoderTemporalLayerConfigGetIntraSkipMode(temporal), levels[t].intraSkip);
    EXPECT_EQ(*QelVideoEncoderTemporalLayerConfigGetIntraCodingMode(temporal), QEL_VIDEOINTRACODINGMODE_Fast);
    EXPECT_EQ(*QelVideoEncoderTemporalLayerConfigGetEarlySkipThresholdMode(temporal),
              QEL_VIDEOEARLYSKIPTHRESHOLDMODE_Slowest);
    const QelVideoMeConfig* me = QelVideoEncoderTemporalLayerConfigGetMeConfig(temporal);
    EXPECT_EQ(*QelVideoMeConfigGetAccuracyMode(me), levels[t].accuracy);
    EXPECT_EQ(*QelVideoMeConfigGetSearchRangeX(me), levels[t].range);
    EXPECT_EQ(*QelVideoMeConfigGetSearchRangeY(me), levels[t].range);
    EXPECT_EQ(*QelVideoMeConfigGetNonSquareBlockMode(me), QEL_VIDEOMENONSQUAREBLOCKMODE_BiggerThan8x8);
    const QelVideoHierarchicalMeConfig* hierarchical =
        QelVideoEncoderTemporalLayerConfigGetHierarchicalMeConfig(temporal);
    EXPECT_EQ(*QelVideoHierarchicalMeConfigGetSrX(hierarchical), 4u);
    EXPECT_EQ(*QelVideoHierarchicalMeConfigGetSrY(hierarchical), 4u);
    EXPECT_EQ(*QelVideoHierarchicalMeConfigGetBlkSize(hierarchical), 4u);
  }
  QelVideoEncoderDependencyLayerConfigDestruct(&layer);
  allocator.ExpectNoLeaks();
}

TEST(QelH264EncoderConfigDefaults, BuildersGiveBackEverythingWhenMemoryRunsOut) {
  const std::size_t requests = ForEachRefusal([](QelAllocator* allocator) {
    QelVideoEncoderDependencyLayerConfig layer;
    if (QelH264EncoderConfigDefaultDependencyLayer(&layer, allocator) != nullptr) {
      QelVideoEncoderDependencyLayerConfigDestruct(&layer);
    }
  });
  EXPECT_GT(requests, 20u);
  ForEachRefusal([](QelAllocator* allocator) {
    QelVideoGracefulDegradationConfig config;
    if (QelH264EncoderConfigDefaultGd(&config, allocator) != nullptr) {
      EXPECT_EQ(DefaultsValues(QelVideoGracefulDegradationConfigGetTblDropTwoLevelsQpThreshold(&config)),
                (std::vector<QelUint>{44, 44, 46, 48}));
      QelVideoGracefulDegradationConfigDestruct(&config);
    }
  });
}

}  // namespace
