// The encoder configuration an operating mode gives, the switch between
// operating modes, layer structures, profiles and their check, as tables.
#include "CodecConfig/QelH264EncoderConfig.h"
#include "CodecConfig/QelH264EncoderConfigDefaults.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;

constexpr QelUint kLow = QEL_VIDEOOPERATINGMODELEVEL_Low;
constexpr QelUint kMed = QEL_VIDEOOPERATINGMODELEVEL_Med;
constexpr QelUint kHigh = QEL_VIDEOOPERATINGMODELEVEL_High;

const QelVideoEncoderDependencyLayerConfig* ConfigLayer(const QelH264EncoderConfig* config, QelUint d) {
  return QelH264EncoderConfigGetDependencyLayerConfigs(config)->begin + d;
}

const QelVideoEncoderQualityLayerConfig* ConfigQuality(const QelH264EncoderConfig* config, QelUint d, QelUint q = 0) {
  return QelVideoEncoderDependencyLayerConfigGetQualityLayerConfigs(ConfigLayer(config, d))->begin + q;
}

QelVideoEncoderQualityLayerConfig* ConfigWritableQuality(QelH264EncoderConfig* config, QelUint d, QelUint q = 0) {
  QelVideoEncoderDependencyLayerConfig* layer =
      QelH264EncoderConfigGetWritableDependencyLayerConfigs(config)->begin + d;
  return QelVideoEncoderDependencyLayerConfigGetWritableQualityLayerConfigs(layer)->begin + q;
}

const QelVideoMeConfig* ConfigMe(const QelH264EncoderConfig* config, QelUint d, QelUint t) {
  return QelVideoEncoderTemporalLayerConfigGetMeConfig(
      QelVideoEncoderDependencyLayerConfigGetTemporalLayerConfigs(ConfigLayer(config, d))->begin + t);
}

const QelVideoRateController* ConfigController(const QelH264EncoderConfig* config, QelUint d) {
  return QelVideoEncoderQualityLayerConfigGetRateController(ConfigQuality(config, d));
}

std::vector<QelUint> ConfigTable(const QelVector_QelUint* table) { return {table->begin, table->end}; }

// A configuration built for one operating mode, released with the test.
class ConfigFor {
 public:
  ConfigFor(QelUint complexity, QelUint bitrate, QelUint scalability, QelAllocator* allocator) {
    QelVideoOperatingMode mode;
    EXPECT_NE(QelVideoOperatingModeConstruct(&mode, complexity, bitrate, scalability, allocator), nullptr);
    built_ = QelH264EncoderConfigConstructFromOperatingMode(&config_, &mode, allocator) != nullptr;
    QelVideoOperatingModeDestruct(&mode);
  }
  ~ConfigFor() {
    if (built_) QelH264EncoderConfigDestruct(&config_);
  }
  bool built() const { return built_; }
  QelH264EncoderConfig* get() { return &config_; }

 private:
  QelH264EncoderConfig config_{};
  bool built_ = false;
};

TEST(QelH264EncoderConfig, TheDefaultIsMedMedMedWithTwoLayers) {
  CountingAllocator allocator;
  {
    QelH264EncoderConfig config;
    ASSERT_NE(QelH264EncoderConfigConstructDefault(&config, allocator), nullptr);
    const QelVideoOperatingMode* mode = QelH264EncoderConfigGetCurrentOperatingMode(&config);
    EXPECT_EQ(*QelVideoOperatingModeGetComplexity(mode), kMed);
    EXPECT_EQ(*QelVideoOperatingModeGetBitrate(mode), kMed);
    EXPECT_EQ(*QelVideoOperatingModeGetScalability(mode), kMed);
    EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(&config), 2u);
    EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetSpatialMode(ConfigLayer(&config, 0)),
              QEL_VIDEOSPATIALMODE_OneToOne);
    EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetSpatialMode(ConfigLayer(&config, 1)),
              QEL_VIDEOSPATIALMODE_OneToTwo);
    EXPECT_EQ(*QelH264EncoderConfigGetTemporalMode(&config), QEL_VIDEOTEMPORALMODE_4);
    EXPECT_TRUE(*QelH264EncoderConfigGetPreprocess(&config));
    EXPECT_EQ(*QelH264EncoderConfigGetDecodingLoopMode(&config), QEL_VIDEODECODINGLOOPMODE_NonRSingle);
    EXPECT_EQ(*QelH264EncoderConfigGetDeblocking(&config), QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0);
    EXPECT_EQ(*QelH264EncoderConfigGetSpatialFilter(&config), QEL_SPATIALFILTER_None);
    const struct {
      QelVideoTransformSelection transform;
      QelUint profile;
    } layers[] = {{QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66}, {QEL_VIDEOTRANSFORMSELECTION_8x8Only, 83}};
    for (QelUint d = 0; d < 2; ++d) {
      SCOPED_TRACE(d);
      EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetEntropyCodingMode(ConfigQuality(&config, d)),
                QEL_VIDEOENTROPYCODINGMODE_Cavlc);
      EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetTransformSelection(ConfigQuality(&config, d)),
                layers[d].transform);
      EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetProfileIdc(ConfigQuality(&config, d)), layers[d].profile);
      EXPECT_EQ(*QelVideoRateControllerGetQpMin(ConfigController(&config, d)), 15u);
      EXPECT_EQ(*QelVideoRateControllerGetQpMax(ConfigController(&config, d)), 37u);
    }
    EXPECT_EQ(
        *QelVideoGracefulDegradationConfigGetLowestTemporalLevel(QelH264EncoderConfigGetGracefulDegradation(&config)),
        3u);
    EXPECT_EQ(*QelH264EncoderConfigGetWidth(&config), 352);
    EXPECT_EQ(*QelH264EncoderConfigGetHeight(&config), 288);
    EXPECT_TRUE(QelH264EncoderConfigCheckProfileSettings(&config));
    QelH264EncoderConfigDestruct(&config);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelH264EncoderConfig, OperatingModesChooseLayersToolsAndRanges) {
  CountingAllocator allocator;
  const struct {
    QelUint c, r, s;
    QelUint layers;
    QelVideoTemporalMode temporal;
    QelVideoEntropyCodingMode entropy;
    QelVideoTransformSelection transform;
    QelUint profile, qpMin, qpMax, lowestLevel;
    QelVideoDeblocking deblocking;
    QelVideoDecodingLoopMode loop;
    QelSpatialFilter spatial;
    bool backgroundMe;
    QelUint slope;
  } cases[] = {
      {kLow, kLow, kLow, 1, QEL_VIDEOTEMPORALMODE_2, QEL_VIDEOENTROPYCODINGMODE_Cavlc,
       QEL_VIDEOTRANSFORMSELECTION_8x8Only, 100, 20, 44, 2, QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0,
       QEL_VIDEODECODINGLOOPMODE_AllDouble, QEL_SPATIALFILTER_Level1, false, 115},
      {kHigh, kLow, kMed, 1, QEL_VIDEOTEMPORALMODE_4, QEL_VIDEOENTROPYCODINGMODE_Cabac,
       QEL_VIDEOTRANSFORMSELECTION_8x8Only, 100, 20, 42, 2, QEL_VIDEODEBLOCKING_Always3,
       QEL_VIDEODECODINGLOOPMODE_AllDouble, QEL_SPATIALFILTER_Level1, true, 115},
      {kMed, kHigh, kHigh, 3, QEL_VIDEOTEMPORALMODE_4, QEL_VIDEOENTROPYCODINGMODE_Cavlc,
       QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 15, 37, 2, QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0,
       QEL_VIDEODECODINGLOOPMODE_NonRSingle, QEL_SPATIALFILTER_None, false, 0},
      {kLow, kMed, kLow, 1, QEL_VIDEOTEMPORALMODE_4, QEL_VIDEOENTROPYCODINGMODE_Cavlc,
       QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 15, 37, 3, QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0,
       QEL_VIDEODECODINGLOOPMODE_AllDouble, QEL_SPATIALFILTER_None, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << c.r << c.s);
    ConfigFor built(c.c, c.r, c.s, allocator);
    ASSERT_TRUE(built.built());
    QelH264EncoderConfig* config = built.get();
    EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(config), c.layers);
    EXPECT_EQ(*QelH264EncoderConfigGetTemporalMode(config), c.temporal);
    EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetEntropyCodingMode(ConfigQuality(config, 0)), c.entropy);
    EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetTransformSelection(ConfigQuality(config, 0)), c.transform);
    EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetProfileIdc(ConfigQuality(config, 0)), c.profile);
    EXPECT_EQ(*QelVideoRateControllerGetQpMin(ConfigController(config, 0)), c.qpMin);
    EXPECT_EQ(*QelVideoRateControllerGetQpMax(ConfigController(config, 0)), c.qpMax);
    const QelVideoGracefulDegradationConfig* degradation = QelH264EncoderConfigGetGracefulDegradation(config);
    EXPECT_EQ(*QelVideoGracefulDegradationConfigGetLowestTemporalLevel(degradation), c.lowestLevel);
    const std::vector<QelUint> dropOne =
        c.r == kLow ? std::vector<QelUint>{42, 42, 43, 44} : std::vector<QelUint>{37, 37, 39, 40};
    EXPECT_EQ(ConfigTable(QelVideoGracefulDegradationConfigGetTblDropOneLevelQpThreshold(degradation)), dropOne);
    EXPECT_EQ(*QelH264EncoderConfigGetDeblocking(config), c.deblocking);
    EXPECT_EQ(*QelH264EncoderConfigGetDecodingLoopMode(config), c.loop);
    EXPECT_EQ(*QelH264EncoderConfigGetSpatialFilter(config), c.spatial);
    const QelDynamicRange* range = QelH264EncoderConfigGetDynamicRange(config);
    EXPECT_EQ(*QelDynamicRangeGetBase128SlopeY(range), c.slope);
    EXPECT_EQ(*QelDynamicRangeGetMaxY(range), c.slope == 0 ? 0u : 255u);
    const QelUint temporalLayers = QelH264EncoderConfigCheckTemporalMode(c.temporal);
    for (QelUint t = 0; t < temporalLayers; ++t) {
      const QelVideoMeConfig* me = ConfigMe(config, 0, t);
      EXPECT_EQ(*QelVideoMeConfigGetBackgroundMe(me), c.backgroundMe) << t;
      EXPECT_EQ(*QelVideoMeConfigGetEarlySkip(me), !c.backgroundMe) << t;
      EXPECT_EQ(*QelVideoMeConfigGetCoefficientZeroing(me), t > 1 || (c.r == kLow && c.s == kLow)) << t;
    }
    EXPECT_TRUE(QelH264EncoderConfigCheckProfileSettings(config));
  }
  allocator.ExpectNoLeaks();
}

// Low, Low, Low: two temporal layers take preset entries 0 and 3 (the second
// at half-sample accuracy); preset 2 searches 8 by 8 in its last entries.
TEST(QelH264EncoderConfig, PresetEntriesFollowTheTemporalLayers) {
  CountingAllocator allocator;
  ConfigFor low(kLow, kLow, kLow, allocator);
  ASSERT_TRUE(low.built());
  EXPECT_EQ(*QelVideoMeConfigGetAccuracyMode(ConfigMe(low.get(), 0, 0)), QEL_VIDEOMEACCURACYMODE_QtrPel);
  EXPECT_EQ(*QelVideoMeConfigGetAccuracyMode(ConfigMe(low.get(), 0, 1)), QEL_VIDEOMEACCURACYMODE_HalPel);
  EXPECT_EQ(*QelVideoMeConfigGetSearchRangeX(ConfigMe(low.get(), 0, 1)), 8u);
  ConfigFor high(kHigh, kHigh, kLow, allocator);
  ASSERT_TRUE(high.built());
  EXPECT_EQ(*QelVideoEncoderTemporalLayerConfigGetIntraCodingMode(
                QelVideoEncoderDependencyLayerConfigGetTemporalLayerConfigs(ConfigLayer(high.get(), 0))->begin + 3),
            QEL_VIDEOINTRACODINGMODE_Full);
  EXPECT_EQ(*QelVideoMeConfigGetSearchRangeX(ConfigMe(high.get(), 0, 3)), 8u);
  EXPECT_TRUE(*QelVideoMeConfigGetTry4x4Me(ConfigMe(high.get(), 0, 0)));
}

TEST(QelH264EncoderConfig, SwitchingKeepsLayersOnlyForTheSameCount) {
  CountingAllocator allocator;
  ConfigFor built(kMed, kMed, kMed, allocator);
  ASSERT_TRUE(built.built());
  QelH264EncoderConfig* config = built.get();
  QelVideoEncoderDependencyLayerConfig* layer = QelH264EncoderConfigGetWritableDependencyLayerConfigs(config)->begin;
  ASSERT_NE(QelVideoEncoderDependencyLayerConfigSetWidth(layer, 640), nullptr);
  QelH264EncoderConfig before;
  QelH264EncoderConfigConstructCopy(&before, config);
  const struct {
    QelUint c, r, s, layers, width, lowestLevel;
  } steps[] = {{kHigh, kHigh, kMed, 2, 640, 2}, {kMed, kMed, kHigh, 3, 0, 3}};
  for (const auto& step : steps) {
    QelVideoOperatingMode mode;
    ASSERT_NE(QelVideoOperatingModeConstruct(&mode, step.c, step.r, step.s, allocator), nullptr);
    EXPECT_TRUE(QelH264EncoderConfigSetOperatingMode(config, &mode));
    EXPECT_TRUE(QelVideoOperatingModeEqual(QelH264EncoderConfigGetCurrentOperatingMode(config), &mode));
    QelVideoOperatingModeDestruct(&mode);
    EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(config), step.layers);
    EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetWidth(ConfigLayer(config, 0)), step.width);
    EXPECT_EQ(
        *QelVideoGracefulDegradationConfigGetLowestTemporalLevel(QelH264EncoderConfigGetGracefulDegradation(config)),
        step.lowestLevel);
  }
  // The copy taken before kept every value.
  EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(&before), 2u);
  EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetWidth(ConfigLayer(&before, 0)), 640u);
  EXPECT_EQ(*QelVideoOperatingModeGetComplexity(QelH264EncoderConfigGetCurrentOperatingMode(&before)), kMed);
  QelH264EncoderConfigDestruct(&before);
}

TEST(QelH264EncoderConfig, ProfileCheckHoldsLayersToTheirBase) {
  CountingAllocator allocator;
  const struct {
    QelVideoEntropyCodingMode entropy;
    QelVideoTransformSelection transform;
    QelUint base, enhancement;
    bool accepted;
  } cases[] = {
      {QEL_VIDEOENTROPYCODINGMODE_Cabac, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 77, 0, true},
      {QEL_VIDEOENTROPYCODINGMODE_Cabac, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 0, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cabac, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 88, 0, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_8x8Only, 77, 0, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_Adaptive, 66, 0, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_RdoBased, 88, 0, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_RdoBased, 100, 0, true},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 83, true},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 86, true},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_8x8Only, 100, 86, true},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_8x8Only, 100, 83, false},
      {QEL_VIDEOENTROPYCODINGMODE_Cavlc, QEL_VIDEOTRANSFORMSELECTION_4x4Only, 66, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " " << c.enhancement);
    ConfigFor built(kMed, kMed, kMed, allocator);
    ASSERT_TRUE(built.built());
    QelH264EncoderConfig* config = built.get();
    QelVideoEncoderQualityLayerConfig* base = ConfigWritableQuality(config, 0);
    QelVideoEncoderQualityLayerConfigSetEntropyCodingMode(base, c.entropy);
    QelVideoEncoderQualityLayerConfigSetTransformSelection(base, c.transform);
    QelVideoEncoderQualityLayerConfigSetProfileIdc(base, c.base);
    QelH264EncoderConfigSetNumDependencyLayers(config, c.enhancement == 0 ? 1 : 2);
    if (c.enhancement != 0)
      QelVideoEncoderQualityLayerConfigSetProfileIdc(ConfigWritableQuality(config, 1), c.enhancement);
    EXPECT_EQ(QelH264EncoderConfigCheckProfileSettings(config), c.accepted);
  }
  // Without quality layers in layer 0 there is no base profile.
  ConfigFor built(kMed, kMed, kMed, allocator);
  QelVideoEncoderDependencyLayerConfig* layer =
      QelH264EncoderConfigGetWritableDependencyLayerConfigs(built.get())->begin;
  QelVideoEncoderDependencyLayerConfigSetNumQualityLayers(layer, 0);
  EXPECT_FALSE(QelH264EncoderConfigCheckProfileSettings(built.get()));
}

TEST(QelH264EncoderConfig, LayerStructuresGrowButNeverShrinkTheLayers) {
  CountingAllocator allocator;
  ConfigFor built(kMed, kLow, kLow, allocator);
  ASSERT_TRUE(built.built());
  QelH264EncoderConfig* config = built.get();
  ASSERT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(config), 1u);
  const struct {
    QelUint structure, status, layers, held;
    QelVideoTemporalMode temporal;
  } steps[] = {{4, 0, 2, 2, QEL_VIDEOTEMPORALMODE_2},
               {0, 0, 1, 2, QEL_VIDEOTEMPORALMODE_IPPP},
               {9, 2, 1, 2, QEL_VIDEOTEMPORALMODE_IPPP},
               // Grows by the count it lacks, after the entries it held beyond it.
               {8, 0, 3, 4, QEL_VIDEOTEMPORALMODE_4}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.structure);
    EXPECT_EQ(QelH264EncoderConfigSetLayerStructure(config, step.structure), step.status);
    EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(config), step.layers);
    EXPECT_EQ(QelVector_QelVideoEncoderDependencyLayerConfigSize(QelH264EncoderConfigGetDependencyLayerConfigs(config)),
              step.held);
    EXPECT_EQ(*QelH264EncoderConfigGetTemporalMode(config), step.temporal);
  }
  EXPECT_EQ(QelH264EncoderConfigGetMacroblockAlignmentMask(config, 1), 0u);
  EXPECT_EQ(QelH264EncoderConfigGetMacroblockAlignmentMask(config, 2), 1u);
  EXPECT_EQ(QelH264EncoderConfigGetMacroblockAlignmentMask(config, 3), 3u);
  QelVideoEncoderDependencyLayerConfigSetSpatialMode(
      QelH264EncoderConfigGetWritableDependencyLayerConfigs(config)->begin + 1, QEL_VIDEOSPATIALMODE_OneToOne);
  EXPECT_EQ(QelH264EncoderConfigGetMacroblockAlignmentMask(config, 3), 1u);
  // Beyond the layers held, nothing is read.
  EXPECT_EQ(QelH264EncoderConfigGetMacroblockAlignmentMask(config, 40), 1u);
  EXPECT_EQ(QelH264EncoderConfigGetMeConfig(config, 4, 0), nullptr);
  EXPECT_EQ(QelH264EncoderConfigGetHierarchicalMeConfig(config, 0, 4), nullptr);
  EXPECT_NE(QelH264EncoderConfigGetMeConfig(config, 2, 3), nullptr);

  QelVideoOperatingMode mode;
  const struct {
    QelUint c, r, s, structure;
  } modes[] = {
      {kMed, kLow, kLow, 1}, {kMed, kMed, kLow, 2}, {kMed, kHigh, kHigh, 8}, {kMed, kLow, kHigh, 5}, {0, 0, 9, 5}};
  for (const auto& m : modes) {
    ASSERT_NE(QelVideoOperatingModeConstruct(&mode, m.c, m.r, m.s, allocator), nullptr);
    EXPECT_EQ(QelH264EncoderConfigLayerStructureOfOperatingMode(&mode), m.structure);
    QelVideoOperatingModeDestruct(&mode);
  }
}

// Counts come from documents too: a configuration that claims more layers
// than it holds is walked only as far as its vectors go.
TEST(QelH264EncoderConfig, CountsBeyondTheHeldLayersAreNotFollowed) {
  CountingAllocator allocator;
  ConfigFor built(kMed, kMed, kMed, allocator);
  ASSERT_TRUE(built.built());
  QelH264EncoderConfig* config = built.get();
  QelH264EncoderConfigSetNumDependencyLayers(config, 7);
  QelVideoEncoderDependencyLayerConfigSetNumQualityLayers(
      QelH264EncoderConfigGetWritableDependencyLayerConfigs(config)->begin, 5);
  EXPECT_TRUE(QelH264EncoderConfigCheckProfileSettings(config));
  EXPECT_FALSE(QelH264EncoderConfigUpdateProfiles(config));
  QelVideoOperatingMode mode;
  ASSERT_NE(QelVideoOperatingModeConstruct(&mode, 7, 5, 9, allocator), nullptr);
  EXPECT_TRUE(QelH264EncoderConfigSetOperatingMode(config, &mode));
  EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(config), 3u);
  EXPECT_EQ(QelVector_QelVideoEncoderDependencyLayerConfigSize(QelH264EncoderConfigGetDependencyLayerConfigs(config)),
            3u);
  QelVideoOperatingModeDestruct(&mode);
}

TEST(QelH264EncoderConfig, SettingsRefuseWhatTheyCannotStore) {
  CountingAllocator allocator;
  ConfigFor built(kMed, kMed, kMed, allocator);
  ASSERT_TRUE(built.built());
  QelH264EncoderConfig* config = built.get();
  EXPECT_EQ(QelH264EncoderConfigSetResolution(config, 0, 720), 2u);
  EXPECT_EQ(*QelH264EncoderConfigGetWidth(config), 16);
  EXPECT_EQ(*QelH264EncoderConfigGetHeight(config), 720);
  EXPECT_EQ(QelH264EncoderConfigSetResolution(config, 1280, 720), 0u);
  QelUint16 width = 0, height = 0;
  EXPECT_EQ(QelH264EncoderConfigSetSampleAspectRatio(config, 0, 11), 3u);
  EXPECT_EQ(QelH264EncoderConfigSetSampleAspectRatio(config, 12, 11), 0u);
  QelH264EncoderConfigGetSampleAspectRatio(config, &width, &height);
  EXPECT_EQ(width, 12u);
  EXPECT_EQ(height, 11u);
  QelH264EncoderConfigGetSampleAspectRatio(nullptr, &width, &height);
  EXPECT_EQ(width, 1u);
  EXPECT_EQ(QelH264EncoderConfigSetAutomaticParameterControl(nullptr, true), 3u);
  EXPECT_EQ(QelH264EncoderConfigSetAutomaticParameterControl(config, false), 0u);
  EXPECT_FALSE(*QelVideoGracefulDegradationConfigGetAutomaticParameterControl(
      QelH264EncoderConfigGetGracefulDegradation(config)));
  EXPECT_EQ(QelH264EncoderConfigSetTemporalFilterThresholds(config, 300, 70, 11, 12, 3, 4), 0u);
  EXPECT_EQ(QelH264EncoderConfigSetBackgroundDetection(config, 900, 5, 6, 7), 0u);
  const QelTemporalFilter* filter = QelH264EncoderConfigGetTemporalFilter(config);
  EXPECT_EQ(*QelTemporalFilterGetLumaBlockThreshold(filter), 300u);
  EXPECT_EQ(*QelTemporalFilterGetChromaThresholdNonBackground(filter), 4u);
  EXPECT_EQ(*QelTemporalFilterGetSadAllowedForBackgroundY(filter), 900u);
  EXPECT_EQ(*QelTemporalFilterGetMaxNonBackgroundPixelsAllowedForBackgroundCr(filter), 7u);
  EXPECT_EQ(QelH264EncoderConfigConstructFromOperatingMode(nullptr, nullptr, allocator), nullptr);
}

// The encoder's own configuration reads back as written; a document whose
// thread count or sizes lie outside their ranges does not read.
TEST(QelH264EncoderConfig, ConfigurationsReadBackWithinTheirRanges) {
  CountingAllocator allocator;
  ConfigFor built(kMed, kMed, kHigh, allocator);
  ASSERT_TRUE(built.built());
  QelString written;
  QelStringConstructDefault(&written, allocator);
  ASSERT_TRUE(QelH264EncoderConfigEncodeRoot(built.get(), 0, &written));
  const std::string xml(QelStringCStr(&written), written.length);
  QelStringDestruct(&written);
  QelH264EncoderConfig* read = QelH264EncoderConfigCreateFromXmlString(xml.c_str(), allocator);
  ASSERT_NE(read, nullptr) << xml;
  EXPECT_TRUE(QelH264EncoderConfigCheckProfileSettings(read));
  EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(read), 3u);
  QelH264EncoderConfigDelete(read);
  const struct {
    const char* from;
    const char* to;
  } ranges[] = {{">1</maxThreads>", ">0</maxThreads>"},
                {">1</maxThreads>", ">17</maxThreads>"},
                {">352</width>", ">-352</width>"},
                {">3</numDependencyLayers>", ">7</numDependencyLayers>"}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.to);
    std::string changed = xml;
    const auto at = changed.find(r.from);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, std::string(r.from).size(), r.to);
    EXPECT_EQ(QelH264EncoderConfigCreateFromXmlString(changed.c_str(), allocator), nullptr);
  }
}

TEST(QelH264EncoderConfig, ConstructionGivesBackEverythingWhenMemoryRunsOut) {
  ForEachRefusal([](QelAllocator* allocator) {
    QelH264EncoderConfig config;
    if (QelH264EncoderConfigConstructForScalability(&config, 3, allocator) != nullptr) {
      EXPECT_EQ(*QelH264EncoderConfigGetNumDependencyLayers(&config), 3u);
      QelH264EncoderConfigDestruct(&config);
    }
  });
}

}  // namespace
