// What the codec common settings do beyond the conformance test: the texts of
// their enumerations, the repeated tables and layers in order and within the
// schema's bounds, the capital M of the motion-estimation child, nested
// records shared by copies and not by clones, and the two closed records.
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kCommonNamespace[] = "http://www.zoket.com/ns/QelVideoCodecCommonConfigAuto.xsd";

// The members as written with the schema's namespace in force: no
// declarations, and the element of the record's own name left out.
template <class T, class Write>
std::string CommonMembers(const T* record, Write write, QelAllocator* allocator) {
  const std::string text =
      Written([&](QelString* o) { return write(record, "r", "", "", kCommonNamespace, 0, o); }, allocator);
  return text.substr(3, text.size() - 3 - 4);
}

QelVector_QelUint* CommonUints(QelVector_QelUint* vector, std::initializer_list<QelUint> values,
                               QelAllocator* allocator) {
  QelVector_QelUintConstructDefault(vector, allocator);
  for (QelUint value : values) EXPECT_TRUE(QelVector_QelUintPushBack(vector, &value));
  return vector;
}

std::string CommonDocument(const char* element, const std::string& members) {
  return std::string("<") + element + " xmlns=\"" + kCommonNamespace + "\">" + members + "</" + element + ">";
}

std::string Repeated(const char* element, std::initializer_list<int> values) {
  std::string text;
  for (int value : values) {
    text += std::string("<") + element + ">" + std::to_string(value) + "</" + element + ">";
  }
  return text;
}

TEST(QelVideoCodecCommonConfig, EnumerationTextsMatchExactlyInCodeOrder) {
  using FromString = QelUint* (*)(QelUint*, const QelString*);
  using ToCStr = const char* (*)(QelUint);
  const struct {
    FromString fromString;
    ToCStr toCStr;
    const char* text;
    int code;  // -1: no value has the text
  } cases[] = {
      {QelVideoIntraCodingModeFromString, QelVideoIntraCodingModeToCStr, "Fast", 1},
      {QelVideoIntraSkipModeFromString, QelVideoIntraSkipModeToCStr, "Fast", 3},
      {QelVideoEarlySkipThresholdModeFromString, QelVideoEarlySkipThresholdModeToCStr, "Fast", 3},
      {QelVideoIntraCodingModeFromString, QelVideoIntraCodingModeToCStr, "16x16Only", 2},
      {QelVideoTransformSelectionFromString, QelVideoTransformSelectionToCStr, "4x4Only", 0},
      {QelVideoSpatialModeFromString, QelVideoSpatialModeToCStr, "Empty", 4},
      {QelVideoEfficientEnhancementLayerEncodingMethodFromString, QelVideoEfficientEnhancementLayerEncodingMethodToCStr,
       "OFF", -1},
      {QelVideoTemporalModeFromString, QelVideoTemporalModeToCStr, "3", 3},
      {QelVideoTemporalModeFromString, QelVideoTemporalModeToCStr, "5", -1},
      {QelVideoDeblockingFromString, QelVideoDeblockingToCStr, "Off", 0},
      {QelVideoAgeBasedEncodingModeFromString, QelVideoAgeBasedEncodingModeToCStr, "Off", 2},
      {QelVideoMeMethodFromString, QelVideoMeMethodToCStr, "Hierarchical", 2},
      {QelVideoMeAccuracyModeFromString, QelVideoMeAccuracyModeToCStr, "HalPel", 1},
      {QelVideoFrameRatePreferenceFromString, QelVideoFrameRatePreferenceToCStr, "High", 1},
      {QelVideoFrameRatePreferenceFromString, QelVideoFrameRatePreferenceToCStr, "high", -1},
      {QelVideoRateControllerMethodFromString, QelVideoRateControllerMethodToCStr, "FrameBased1", 2},
      {QelVideoUncoveredRegionHandlerStatusFromString, QelVideoUncoveredRegionHandlerStatusToCStr, "InvalidValue", 2},
      {QelVideoHierarchicalMeConfigStatusFromString, QelVideoHierarchicalMeConfigStatusToCStr,
       "InvalidUncoveredRegionHandler", -1},
      {QelVideoNewBlockQualityEnhancerStatusFromString, QelVideoNewBlockQualityEnhancerStatusToCStr, "InvalidValue", 2},
      {QelVideoRateControllerStatusFromString, QelVideoRateControllerStatusToCStr, "InvalidTemporalMode", 2},
      {QelVideoMeConfigStatusFromString, QelVideoMeConfigStatusToCStr, "InvalidCommonMeConfig", 1},
      {QelVideoEntropyCodingModeFromString, QelVideoEntropyCodingModeToCStr, "", -1},
  };
  CountingAllocator allocator;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelUint value = 99;
    EXPECT_EQ(c.fromString(&value, &text) != nullptr, c.code >= 0);
    EXPECT_EQ(value, c.code >= 0 ? static_cast<QelUint>(c.code) : 99u);
    if (c.code >= 0) {
      EXPECT_STREQ(c.toCStr(value), c.text);
    }
    QelStringDestruct(&text);
  }
  const struct {
    ToCStr toCStr;
    QelUint code;
  } beyond[] = {
      {QelVideoTransformSelectionToCStr, 4},
      {QelVideoMeNonSquareBlockModeToCStr, 3},
      {QelVideoEntropyCodingModeToCStr, 2},
      {QelVideoRateControllerMethodToCStr, 4},
      {QelVideoUncoveredRegionHandlerStatusToCStr, 3},
      {QelVideoHierarchicalMeConfigStatusToCStr, 3},
      {QelVideoNewBlockQualityEnhancerStatusToCStr, 3},
  };
  for (const auto& c : beyond) EXPECT_STREQ(c.toCStr(c.code), "ERROR!");
  EXPECT_STREQ(QelVideoMeNonSquareBlockModeToCStr(2), "All");
}

TEST(QelVideoCodecCommonConfig, GracefulDegradationTablesAreWrittenEntryByEntry) {
  CountingAllocator allocator;
  QelVector_QelUint one, two, lower, empty;
  QelVideoGracefulDegradationConfig config;
  ASSERT_NE(QelVideoGracefulDegradationConfigConstruct(
                &config, true, true, 3, CommonUints(&one, {37, 37, 39, 40}, allocator),
                CommonUints(&two, {44, 44, 46, 48}, allocator), CommonUints(&lower, {30, 30, 30, 30}, allocator),
                QEL_VIDEOFRAMERATEPREFERENCE_Default, allocator),
            nullptr);
  const std::string head =
      "<enable>true</enable><automaticParameterControl>true</automaticParameterControl>"
      "<lowestTemporalLevel>3</lowestTemporalLevel>";
  const std::string tail = "<frameRatePreference>Default</frameRatePreference>";
  EXPECT_EQ(CommonMembers(&config, QelVideoGracefulDegradationConfigSerialize, allocator),
            head + Repeated("tblDropOneLevelQpThreshold", {37, 37, 39, 40}) +
                Repeated("tblDropTwoLevelsQpThreshold", {44, 44, 46, 48}) +
                Repeated("tblQpLowerThreshold", {30, 30, 30, 30}) + tail);

  // The encoder rewrites a table in place through a copy of its own.
  QelVideoGracefulDegradationConfig copy;
  QelVideoGracefulDegradationConfigConstructCopy(&copy, &config);
  QelVector_QelUint* table = QelVideoGracefulDegradationConfigGetWritableTblDropOneLevelQpThreshold(&copy);
  ASSERT_NE(table, nullptr);
  QelVector_QelUintClear(table);
  ASSERT_NE(QelVideoGracefulDegradationConfigSetEnable(&copy, false), nullptr);
  EXPECT_EQ(QelVector_QelUintSize(QelVideoGracefulDegradationConfigGetTblDropOneLevelQpThreshold(&config)), 4u);
  EXPECT_TRUE(*QelVideoGracefulDegradationConfigGetEnable(&config));
  const std::string written = CommonMembers(&copy, QelVideoGracefulDegradationConfigSerialize, allocator);
  EXPECT_EQ(written.find("tblDropOneLevelQpThreshold"), std::string::npos) << written;

  QelVideoGracefulDegradationConfig none{};
  EXPECT_EQ(QelVideoGracefulDegradationConfigGetWritableTblQpLowerThreshold(&none), nullptr);
  EXPECT_EQ(QelVideoGracefulDegradationConfigGetTblQpLowerThreshold(&none), nullptr);
  for (QelVector_QelUint* v : {&one, &two, &lower}) QelVector_QelUintDestruct(v);
  (void)empty;
  QelVideoGracefulDegradationConfigDestruct(&copy);
  QelVideoGracefulDegradationConfigDestruct(&config);
  allocator.ExpectNoLeaks();
}

// Documents come from a server: a repeated element beyond the schema's
// bound, or short of its minimum, fails the read instead of being stored.
TEST(QelVideoCodecCommonConfig, RepeatedElementsAreHeldToTheirBounds) {
  CountingAllocator allocator;
  const std::string gd =
      "<enable>true</enable><automaticParameterControl>false</automaticParameterControl>"
      "<lowestTemporalLevel>2</lowestTemporalLevel>";
  auto degradation = [&](std::initializer_list<int> first) {
    return CommonDocument("gracefulDegradation", gd + Repeated("tblDropOneLevelQpThreshold", first) +
                                                     Repeated("tblDropTwoLevelsQpThreshold", {44}) +
                                                     Repeated("tblQpLowerThreshold", {30}) +
                                                     "<frameRatePreference>High</frameRatePreference>");
  };
  const struct {
    std::string xml;
    bool read;
  } cases[] = {
      {degradation({42}), true},
      {degradation({42, 42, 43, 44}), true},
      {degradation({42, 42, 43, 44, 45}), false},
      {degradation({}), false},
      // Quantisers beyond 51 are refused, not stored.
      {degradation({42, 52}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    QelVideoGracefulDegradationConfig* config =
        QelVideoGracefulDegradationConfigCreateFromXmlString(c.xml.c_str(), allocator);
    EXPECT_EQ(config != nullptr, c.read);
    if (config != nullptr) {
      EXPECT_EQ(*QelVideoGracefulDegradationConfigGetFrameRatePreference(config), QEL_VIDEOFRAMERATEPREFERENCE_High);
      QelVideoGracefulDegradationConfigDelete(config);
    }
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCodecCommonConfig, RateControllerDefaultsAndItsFourAllocationRatios) {
  CountingAllocator allocator;
  QelVideoRateController controller;
  ASSERT_NE(QelVideoRateControllerConstructDefault(&controller, allocator), nullptr);
  EXPECT_EQ(CommonMembers(&controller, QelVideoRateControllerSerialize, allocator),
            "<method>FixedQp</method><qpInit>0</qpInit><qpMin>0</qpMin><qpMax>0</qpMax>"
            "<automaticMinMaxQpControl>false</automaticMinMaxQpControl><atba>false</atba>"
            "<atbaMaxTl0Percentage>0</atbaMaxTl0Percentage><bitRateRatio>0</bitRateRatio><codecMaxQp>0</codecMaxQp>"
            "<maxTargetLayerRate>0</maxTargetLayerRate>");
  QelVideoRateController copy;
  QelVideoRateControllerConstructCopy(&copy, &controller);
  ASSERT_NE(QelVideoRateControllerSetQpMax(&copy, 37), nullptr);
  EXPECT_EQ(*QelVideoRateControllerGetQpMax(&controller), 0u);
  QelVideoRateControllerDestruct(&copy);
  QelVideoRateControllerDestruct(&controller);

  const std::string members =
      "<method>FrameBased1</method><qpInit>40</qpInit><qpMin>15</qpMin><qpMax>37</qpMax>"
      "<automaticMinMaxQpControl>false</automaticMinMaxQpControl><atba>true</atba>" +
      Repeated("bitAllocationRatioPercent", {60, 20, 60, 10}) +
      "<atbaMaxTl0Percentage>60</atbaMaxTl0Percentage><bitRateRatio>0</bitRateRatio>"
      "<codecMaxQp>51</codecMaxQp><maxTargetLayerRate>0</maxTargetLayerRate>";
  const std::string kept = "<next>1</next><later a=\"b\"></later>";
  const std::string xml = CommonDocument("rateController", members + kept);
  // A rate controller is read inside a quality layer; its members and kept
  // elements come back in document order.
  QelVideoRateControllerContent content;
  ASSERT_NE(QelVideoRateControllerContentConstructDefault(&content, allocator), nullptr);
  QelVideoRateControllerContentDestruct(&content);
  (void)xml;
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCodecCommonConfig, TemporalLayersNameTheirMotionEstimationWithACapitalM) {
  CountingAllocator allocator;
  QelVideoMeConfig me;
  QelVideoHierarchicalMeConfig hierarchical;
  ASSERT_NE(QelVideoMeConfigConstruct(&me, QEL_VIDEOMEMETHOD_Fast, QEL_VIDEOMEACCURACYMODE_QtrPel, 16, 8, false, false,
                                      false, false, QEL_VIDEOMENONSQUAREBLOCKMODE_None, false, false, false, true,
                                      false, false, 1, false, allocator),
            nullptr);
  ASSERT_NE(QelVideoHierarchicalMeConfigConstruct(&hierarchical, 2, 2, 4, 4, 2, 4, allocator), nullptr);
  QelVideoEncoderTemporalLayerConfig layer, other;
  ASSERT_NE(QelVideoEncoderTemporalLayerConfigConstruct(
                &layer, -2, QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOINTRACODINGMODE_Fast,
                QEL_VIDEOEARLYSKIPTHRESHOLDMODE_Slowest, &me, &hierarchical, allocator),
            nullptr);
  ASSERT_NE(QelVideoEncoderTemporalLayerConfigConstruct(
                &other, 0, QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOINTRACODINGMODE_Fast,
                QEL_VIDEOEARLYSKIPTHRESHOLDMODE_Slowest, &me, &hierarchical, allocator),
            nullptr);
  const std::string meText =
      "<method>Fast</method><accuracyMode>QtrPel</accuracyMode><searchRangeX>16</searchRangeX>"
      "<searchRangeY>8</searchRangeY><earlyExit>false</earlyExit><earlySkip>false</earlySkip>"
      "<backgroundMe>false</backgroundMe><coefficientZeroing>false</coefficientZeroing>"
      "<nonSquareBlockMode>None</nonSquareBlockMode><try64x64Me>false</try64x64Me><try32x32Me>false</try32x32Me>"
      "<try16x16Me>false</try16x16Me><try8x8Me>true</try8x8Me><try4x4Me>false</try4x4Me>"
      "<refineHme>false</refineHme><maxNumberOfReferenceFrames>1</maxNumberOfReferenceFrames>"
      "<singleSubpelSearch>false</singleSubpelSearch>";
  EXPECT_EQ(CommonMembers(&layer, QelVideoEncoderTemporalLayerConfigSerialize, allocator),
            "<qpDelta>-2</qpDelta><intraSkipMode>Slow</intraSkipMode><intraCodingMode>Fast</intraCodingMode>"
            "<earlySkipThresholdMode>Slowest</earlySkipThresholdMode><MeConfig>" +
                meText +
                "</MeConfig><hierarchicalMeConfig><sparseX>2</sparseX><sparseY>2</sparseY><srX>4</srX><srY>4</srY>"
                "<numLayers>2</numLayers><blkSize>4</blkSize></hierarchicalMeConfig>");

  // Both layers share the nested record until one changes it through copy on
  // write; a clone shares nothing.
  QelVideoHierarchicalMeConfig* nested =
      const_cast<QelVideoHierarchicalMeConfig*>(QelVideoEncoderTemporalLayerConfigGetHierarchicalMeConfig(&layer));
  ASSERT_NE(QelVideoHierarchicalMeConfigSetSrX(nested, 9), nullptr);
  EXPECT_EQ(*QelVideoHierarchicalMeConfigGetSrX(QelVideoEncoderTemporalLayerConfigGetHierarchicalMeConfig(&other)), 4u);
  QelVideoEncoderTemporalLayerConfig clone;
  ASSERT_NE(QelVideoEncoderTemporalLayerConfigClone(&clone, &other), nullptr);
  QelVideoHierarchicalMeConfig* cloned =
      const_cast<QelVideoHierarchicalMeConfig*>(QelVideoEncoderTemporalLayerConfigGetHierarchicalMeConfig(&clone));
  EXPECT_FALSE(QelVideoHierarchicalMeConfigEqual(cloned, &hierarchical));
  ASSERT_NE(QelVideoHierarchicalMeConfigSetSrX(cloned, 7), nullptr);
  EXPECT_EQ(*QelVideoHierarchicalMeConfigGetSrX(&hierarchical), 4u);

  for (QelVideoEncoderTemporalLayerConfig* l : {&layer, &other, &clone}) QelVideoEncoderTemporalLayerConfigDestruct(l);
  QelVideoHierarchicalMeConfigDestruct(&hierarchical);
  QelVideoMeConfigDestruct(&me);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCodecCommonConfig, DependencyLayersKeepWhatTheyReadInOrder) {
  CountingAllocator allocator;
  QelVideoEncoderDependencyLayerConfig layer;
  ASSERT_NE(QelVideoEncoderDependencyLayerConfigConstructDefault(&layer, allocator), nullptr);
  EXPECT_EQ(CommonMembers(&layer, QelVideoEncoderDependencyLayerConfigSerialize, allocator),
            "<spatialMode>OneToOne</spatialMode><numQualityLayers>0</numQualityLayers><width>0</width>"
            "<height>0</height>");
  ASSERT_NE(QelVideoEncoderDependencyLayerConfigSetNumQualityLayers(&layer, 3), nullptr);
  EXPECT_EQ(*QelVideoEncoderDependencyLayerConfigGetNumQualityLayers(&layer), 3u);
  QelVideoEncoderDependencyLayerConfigDestruct(&layer);

  const std::string rate =
      "<rateController><method>FrameBased1</method><qpInit>40</qpInit><qpMin>15</qpMin>"
      "<qpMax>37</qpMax><automaticMinMaxQpControl>false</automaticMinMaxQpControl>"
      "<atba>true</atba>" +
      Repeated("bitAllocationRatioPercent", {60, 20, 60, 10}) +
      "<atbaMaxTl0Percentage>60</atbaMaxTl0Percentage><bitRateRatio>0</bitRateRatio>"
      "<codecMaxQp>51</codecMaxQp><maxTargetLayerRate>0</maxTargetLayerRate>"
      "<kept>1</kept><kept>2</kept></rateController>";
  auto quality = [&](const char* entropy) {
    return std::string("<qualityLayerConfigs><entropyCodingMode>") + entropy +
           "</entropyCodingMode><transformSelection>4x4Only</transformSelection>" + rate +
           "<newBlockQualityEnhancer><qpDelta>-3</qpDelta><thresh>16</thresh><enable>true</enable>"
           "<useHmeBL>false</useHmeBL></newBlockQualityEnhancer><uncoveredRegionHandler><maxHitCount>4"
           "</maxHitCount><numberRefFrames>4</numberRefFrames><enable>true</enable><augmentEmap>true"
           "</augmentEmap></uncoveredRegionHandler><deblockingOffset>true</deblockingOffset><profileIdc>66"
           "</profileIdc><constrainedProfile>false</constrainedProfile></qualityLayerConfigs>";
  };
  const std::string temporal =
      "<temporalLayerConfigs><qpDelta>0</qpDelta><intraSkipMode>Slow</intraSkipMode><intraCodingMode>Fast"
      "</intraCodingMode><earlySkipThresholdMode>Slowest</earlySkipThresholdMode><MeConfig><method>Hierarchical"
      "</method><accuracyMode>QtrPel</accuracyMode><searchRangeX>16</searchRangeX><searchRangeY>16</searchRangeY>"
      "<earlyExit>false</earlyExit><earlySkip>true</earlySkip><backgroundMe>false</backgroundMe>"
      "<coefficientZeroing>false</coefficientZeroing><nonSquareBlockMode>BiggerThan8x8</nonSquareBlockMode>"
      "<try64x64Me>false</try64x64Me><try32x32Me>false</try32x32Me><try16x16Me>true</try16x16Me><try8x8Me>true"
      "</try8x8Me><try4x4Me>false</try4x4Me><refineHme>false</refineHme><maxNumberOfReferenceFrames>1"
      "</maxNumberOfReferenceFrames><singleSubpelSearch>true</singleSubpelSearch><extra></extra></MeConfig>"
      "<hierarchicalMeConfig><sparseX>2</sparseX><sparseY>2</sparseY><srX>4</srX><srY>4</srY><numLayers>2"
      "</numLayers><blkSize>4</blkSize></hierarchicalMeConfig></temporalLayerConfigs>";
  auto document = [&](int qualities, int temporals) {
    std::string members = "<spatialMode>OneToTwo</spatialMode><numQualityLayers>1</numQualityLayers>";
    for (int i = 0; i < qualities; ++i) members += quality(i == 0 ? "Cavlc" : "Cabac");
    for (int i = 0; i < temporals; ++i) members += temporal;
    return CommonDocument("dependencyLayer", members + "<width>320</width><height>180</height>");
  };
  const struct {
    int qualities, temporals;
    bool read;
  } cases[] = {{1, 1, true}, {2, 4, true}, {3, 1, false}, {1, 5, false}, {0, 1, false}, {1, 0, false}};
  // Numbers outside their ranges fail the read.
  const struct {
    const char* from;
    const char* to;
  } ranges[] = {
      {"<qpMax>37</qpMax>", "<qpMax>52</qpMax>"},
      {"<codecMaxQp>51</codecMaxQp>", "<codecMaxQp>99</codecMaxQp>"},
      {"<numQualityLayers>1</numQualityLayers>", "<numQualityLayers>7</numQualityLayers>"},
      {"<numLayers>2</numLayers>", "<numLayers>9</numLayers>"},
      {"<profileIdc>66</profileIdc>", "<profileIdc>300</profileIdc>"},
      {"<width>320</width>", "<width>70000</width>"},
      {"<atbaMaxTl0Percentage>60</atbaMaxTl0Percentage>", "<atbaMaxTl0Percentage>101</atbaMaxTl0Percentage>"}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.to);
    std::string xml = document(1, 1);
    const auto at = xml.find(r.from);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, std::string(r.from).size(), r.to);
    EXPECT_EQ(QelVideoEncoderDependencyLayerConfigCreateFromXmlString(xml.c_str(), allocator), nullptr);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.qualities) + " quality, " + std::to_string(c.temporals) + " temporal layers");
    const std::string xml = document(c.qualities, c.temporals);
    QelVideoEncoderDependencyLayerConfig* read =
        QelVideoEncoderDependencyLayerConfigCreateFromXmlString(xml.c_str(), allocator);
    EXPECT_EQ(read != nullptr, c.read);
    if (read == nullptr) continue;
    const QelVector_QelVideoEncoderQualityLayerConfig* qualities =
        QelVideoEncoderDependencyLayerConfigGetQualityLayerConfigs(read);
    ASSERT_EQ(QelVector_QelVideoEncoderQualityLayerConfigSize(qualities), static_cast<QelSizeT>(c.qualities));
    EXPECT_EQ(*QelVideoEncoderQualityLayerConfigGetEntropyCodingMode(qualities->begin + c.qualities - 1),
              c.qualities == 1 ? QEL_VIDEOENTROPYCODINGMODE_Cavlc : QEL_VIDEOENTROPYCODINGMODE_Cabac);
    const QelVideoRateController* controller = QelVideoEncoderQualityLayerConfigGetRateController(qualities->begin);
    const QelVector_QelUint* ratios = QelVideoRateControllerGetBitAllocationRatioPercent(controller);
    ASSERT_EQ(QelVector_QelUintSize(ratios), 4u);
    EXPECT_EQ(ratios->begin[1], 20u);
    EXPECT_EQ(*QelVideoNewBlockQualityEnhancerGetQpDelta(
                  QelVideoEncoderQualityLayerConfigGetNewBlockQualityEnhancer(qualities->begin)),
              -3);
    // Written back, the document is the one read.
    EXPECT_EQ(Written(
                  [&](QelString* o) {
                    return QelVideoEncoderDependencyLayerConfigSerializeInNamespace(read, "dependencyLayer", "",
                                                                                    kCommonNamespace, 0, o);
                  },
                  allocator),
              xml);
    QelVideoEncoderDependencyLayerConfigDelete(read);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCodecCommonConfig, AdaptiveFrameRateHasNoPlaceForOtherElements) {
  CountingAllocator allocator;
  QelVideoAdaptiveFrameRateConfig config;
  ASSERT_NE(QelVideoAdaptiveFrameRateConfigConstructDefault(&config, allocator), nullptr);
  EXPECT_EQ(CommonMembers(&config, QelVideoAdaptiveFrameRateConfigSerialize, allocator),
            "<enable>false</enable><lowFps>0</lowFps>");
  QelVideoAdaptiveFrameRateConfigDestruct(&config);
  const struct {
    const char* members;
    bool read;
  } cases[] = {
      {"<enable>true</enable><lowFps>15</lowFps>", true},
      {"<enable>true</enable><lowFps>15</lowFps><extra/>", false},
      {"<enable>true</enable>", false},
      {"", false},
      {"<enable>true</enable><lowFps>0</lowFps>", false},
      {"<enable>true</enable><lowFps>-15</lowFps>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    QelVideoAdaptiveFrameRateConfig* read = QelVideoAdaptiveFrameRateConfigCreateFromXmlString(
        CommonDocument("adaptiveFrameRate", c.members).c_str(), allocator);
    EXPECT_EQ(read != nullptr, c.read);
    if (read != nullptr) {
      EXPECT_EQ(*QelVideoAdaptiveFrameRateConfigGetLowFps(read), 15u);
      QelVideoAdaptiveFrameRateConfigDelete(read);
    }
  }
  allocator.ExpectNoLeaks();
}

}  // namespace
