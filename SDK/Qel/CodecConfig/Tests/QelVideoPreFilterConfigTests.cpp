// The pre-filter's standard values and its grouped thresholds.
#include "CodecConfig/QelVideoPreFilterConfig.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kFilterNamespace[] = "http://www.zoket.com/ns/QelVideoCommonConfigAuto.xsd";

std::string FilterText(const QelTemporalFilter* filter, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelTemporalFilterSerialize(filter, "f", "", "", kFilterNamespace, 0, o); },
                 allocator);
}

std::string FilterNumbers(const std::string& text) {
  std::string numbers;
  for (std::size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
    const std::size_t end = text.find('<', at);
    if (end != std::string::npos && end > at + 1) numbers += text.substr(at + 1, end - at - 1) + " ";
  }
  return numbers;
}

TEST(QelVideoPreFilterConfig, StandardValuesInMemberOrder) {
  CountingAllocator allocator;
  QelTemporalFilter filter;
  ASSERT_NE(QelTemporalFilterConstructStandard(&filter, allocator), nullptr);
  EXPECT_EQ(FilterNumbers(FilterText(&filter, allocator)), "true 1 1 1 256 64 10 10 2 2 10 2 1024 20 64 128 ");
  QelDynamicRange range;
  ASSERT_NE(QelDynamicRangeConstructStandard(&range, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelDynamicRangeSerialize(&range, "r", "", "", kFilterNamespace, 0, o); },
                    allocator),
            "<r><offsetY>0</offsetY><base128SlopeY>0</base128SlopeY><minY>0</minY><maxY>0</maxY></r>");
  QelDynamicRangeDestruct(&range);
  QelTemporalFilterDestruct(&filter);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoPreFilterConfig, StandardThresholdsLeaveTheSwitchAndKeptElements) {
  CountingAllocator allocator;
  QelTemporalFilter filter;
  ASSERT_NE(QelTemporalFilterConstructDefault(&filter, allocator), nullptr);
  QelVector_QelString kept;
  QelVector_QelStringConstructDefault(&kept, allocator);
  ASSERT_TRUE(QelVector_QelStringAppendCStr(&kept, "<later>1</later>", false));
  ASSERT_NE(QelTemporalFilterSetUnparsed(&filter, &kept), nullptr);
  QelVector_QelStringDestruct(&kept);
  QelTemporalFilterSetStandardThresholds(&filter);
  EXPECT_EQ(FilterNumbers(FilterText(&filter, allocator)), "false 1 1 1 256 64 10 10 2 2 10 2 1024 20 64 128 1 ");
  QelTemporalFilterDestruct(&filter);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoPreFilterConfig, GroupedThresholdsAreCopiedOnWrite) {
  CountingAllocator allocator;
  QelTemporalFilter filter, copy;
  ASSERT_NE(QelTemporalFilterConstructStandard(&filter, allocator), nullptr);
  QelTemporalFilterConstructCopy(&copy, &filter);
  EXPECT_EQ(QelTemporalFilterSetBackgroundThresholds(&copy, 30, 31), 0u);
  EXPECT_EQ(QelTemporalFilterSetNonBackgroundThresholds(&copy, 4, 5), 0u);
  EXPECT_EQ(QelTemporalFilterSetBlockThresholds(&copy, 512, 128), 0u);
  EXPECT_EQ(QelTemporalFilterSetBackgroundCriteria(&copy, 2048, 7, 8, 9), 0u);
  QelUint8 luma = 0, chroma = 0;
  QelTemporalFilterGetBackgroundThresholds(&copy, &luma, &chroma);
  EXPECT_EQ(luma, 30u);
  EXPECT_EQ(chroma, 31u);
  QelTemporalFilterGetNonBackgroundThresholds(&copy, &luma, &chroma);
  EXPECT_EQ(luma, 4u);
  EXPECT_EQ(chroma, 5u);
  EXPECT_EQ(FilterNumbers(FilterText(&copy, allocator)), "true 7 8 9 512 128 30 31 4 5 10 2 2048 20 64 128 ");
  QelTemporalFilterGetBackgroundThresholds(&filter, &luma, &chroma);
  EXPECT_EQ(luma, 10u);
  // The getters give the low 8 bits of a wider threshold.
  ASSERT_NE(QelTemporalFilterSetLumaThresholdBackground(&filter, 300), nullptr);
  QelTemporalFilterGetBackgroundThresholds(&filter, &luma, &chroma);
  EXPECT_EQ(luma, 44u);
  // Without a record the setters change nothing and still answer 0.
  QelTemporalFilter empty{};
  EXPECT_EQ(QelTemporalFilterSetBlockThresholds(&empty, 1, 2), 0u);
  EXPECT_EQ(empty.object, nullptr);
  QelTemporalFilterDestruct(&copy);
  QelTemporalFilterDestruct(&filter);
  allocator.ExpectNoLeaks();
}

}  // namespace
