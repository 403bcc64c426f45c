// What the pre-filter settings do beyond the conformance test: the filter's
// sixteen members in order, kept elements where only the filter has room for
// them, the enumeration texts, and copy on write between shared handles.
#include "CodecConfig/QelVideoCommonConfigAuto.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kPreFilterNamespace[] = "http://www.zoket.com/ns/QelVideoCommonConfigAuto.xsd";

const char* const kPreFilterThresholdNames[] = {
    "maxNonBackgroundPixelsAllowedForBackgroundY",
    "maxNonBackgroundPixelsAllowedForBackgroundCb",
    "maxNonBackgroundPixelsAllowedForBackgroundCr",
    "lumaBlockThreshold",
    "chromaBlockThreshold",
    "lumaThresholdBackground",
    "chromaThresholdBackground",
    "lumaThresholdNonBackground",
    "chromaThresholdNonBackground",
    "backgroundDetectionThresholdBackground",
    "backgroundDetectionThresholdNonBackground",
    "sadAllowedForBackgroundY",
    "strongBackgroundTemporalFilterThreshold",
    "sumIntraFrameDiffThreshold",
    "backgroundDetectionLumaBlockThreshold",
};

std::string PreFilterMembers(const char* on, const std::string& kept = "") {
  std::string text = std::string("<on>") + on + "</on>";
  for (const char* name : kPreFilterThresholdNames) text += std::string("<") + name + ">0</" + name + ">";
  return text + kept;
}

std::string PreFilterDocument(const char* element, const std::string& members) {
  return std::string("<") + element + " xmlns=\"" + kPreFilterNamespace + "\">" + members + "</" + element + ">";
}

TEST(QelVideoCommonConfig, TemporalFilterKeepsUnknownElementsAfterItsThresholds) {
  CountingAllocator allocator;
  QelTemporalFilter filter;
  ASSERT_NE(QelTemporalFilterConstructDefault(&filter, allocator), nullptr);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelTemporalFilterSerializeInNamespace(&filter, "temporalFilter", "", kPreFilterNamespace, 0,
                                                               o);
                },
                allocator),
            PreFilterDocument("temporalFilter", PreFilterMembers("false")));
  EXPECT_EQ(QelTemporalFilterContentGetUnparsed(QelTemporalFilterGetContent(&filter)), nullptr);

  // Shared handles part on the first write.
  QelTemporalFilter copy;
  QelTemporalFilterConstructCopy(&copy, &filter);
  ASSERT_NE(QelTemporalFilterSetLumaBlockThreshold(&copy, 256), nullptr);
  EXPECT_EQ(*QelTemporalFilterGetLumaBlockThreshold(&filter), 0u);
  EXPECT_EQ(*QelTemporalFilterContentGetSumIntraFrameDiffThreshold(QelTemporalFilterGetContent(&copy)), 0u);
  QelTemporalFilterDestruct(&copy);
  QelTemporalFilterDestruct(&filter);

  const std::string xml =
      PreFilterDocument("temporalFilter", PreFilterMembers("true", "<later>1</later><more></more>"));
  QelTemporalFilter* read = QelTemporalFilterCreateFromXmlString(xml.c_str(), allocator);
  ASSERT_NE(read, nullptr);
  const QelVector_QelString* kept = QelTemporalFilterContentGetUnparsed(QelTemporalFilterGetContent(read));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->end - kept->begin, 2);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelTemporalFilterSerializeInNamespace(read, "temporalFilter", "", kPreFilterNamespace, 0, o);
                },
                allocator),
            xml);
  QelTemporalFilterDelete(read);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCommonConfig, DynamicRangeHasNoRoomForOtherElements) {
  CountingAllocator allocator;
  const std::string members = "<offsetY>0</offsetY><base128SlopeY>0</base128SlopeY><minY>0</minY><maxY>0</maxY>";
  QelDynamicRange range;
  ASSERT_NE(QelDynamicRangeConstructDefault(&range, allocator), nullptr);
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelDynamicRangeSerializeInNamespace(&range, "dynamicRange", "", kPreFilterNamespace, 0, o);
                },
                allocator),
            PreFilterDocument("dynamicRange", members));
  QelDynamicRangeDestruct(&range);
  for (const std::string& extra : {std::string("<later/>"), std::string("<maxY>3</maxY>")}) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(QelDynamicRangeCreateFromXmlString(PreFilterDocument("dynamicRange", members + extra).c_str(), allocator),
              nullptr);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVideoCommonConfig, EnumerationTexts) {
  CountingAllocator allocator;
  const struct {
    const char* text;
    bool known;
    QelSpatialFilter value;
  } cases[] = {{"Adaptive", true, QEL_SPATIALFILTER_Adaptive}, {"adaptive", false, 0}, {"Level2", true, 3}};
  for (const auto& c : cases) {
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelSpatialFilter value = 9;
    EXPECT_EQ(QelSpatialFilterFromString(&value, &text) != nullptr, c.known) << c.text;
    EXPECT_EQ(value, c.known ? c.value : 9u) << c.text;
    QelStringDestruct(&text);
  }
  EXPECT_STREQ(QelSpatialFilterToCStr(4), "ERROR!");
  EXPECT_STREQ(QelTemporalFilterStatusToCStr(3), "ERROR!");
  EXPECT_STREQ(QelDistortionTypeToCStr(QEL_DISTORTIONTYPE_HAD), "HAD");
}

}  // namespace
