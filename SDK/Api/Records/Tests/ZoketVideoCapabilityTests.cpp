// Video capabilities: the range tests that decide whether a capture request
// fits, the range order, equality, copies, and the JSON forms.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketVideoCapability.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using zoket::test::FormText;
using zoket::test::PlacedOrder;
using zoket::test::ReadText;
using zoket::test::RootKeys;

// A range owning a format list built from `formats`.
struct Range {
  ZoketVideoCapabilityRange range;
  Range(QelInt64 begin, QelInt64 end, std::vector<ZoketMediaFormat> formats, QelAllocator* allocator) {
    QelVector_ZoketMediaFormat list;
    QelVector_ZoketMediaFormatConstructRange(&list, formats.data(), formats.data() + formats.size(), allocator);
    ZoketVideoCapabilityRangeConstruct(&range, begin, end, 1, &list, allocator);
    QelVector_ZoketMediaFormatDestruct(&list);
  }
  ~Range() { ZoketVideoCapabilityRangeDestruct(&range); }
};

TEST(ZoketVideoCapability, RangeTests) {
  CountingAllocator allocator;
  const ZoketMediaFormat i420 = ZOKET_MEDIAFORMAT_I420, nv12 = ZOKET_MEDIAFORMAT_NV12;
  const Range fifteenToThirty(66666666, 33333333, {ZOKET_MEDIAFORMAT_I420}, allocator);
  const Range none(66666666, 33333333, {}, allocator);
  struct Row {
    const ZoketVideoCapabilityRange* range;
    QelInt64 interval;
    QelFloat64 rate;
    const ZoketMediaFormat* format;
    bool matches;
  };
  const Row rows[] = {
      {&fifteenToThirty.range, 0, 0.0, nullptr, true},
      {&none.range, 0, 0.0, nullptr, false},
      {&fifteenToThirty.range, 40000000, 25.0, &i420, true},
      {&fifteenToThirty.range, 40000000, 25.0, &nv12, false},
      {&fifteenToThirty.range, 20000000, 31.0, nullptr, false},
      {&fifteenToThirty.range, 66666666, 15.1, nullptr, true},
      {&fifteenToThirty.range, 33333333, 30.0, nullptr, true},
      {&fifteenToThirty.range, 66666667, 14.9, nullptr, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.matches, ZoketVideoCapabilityRangeMatchesInterval(row.range, row.interval, row.format))
        << row.interval;
    EXPECT_EQ(row.matches, ZoketVideoCapabilityRangeMatchesRate(row.range, row.rate, row.format)) << row.rate;
  }
  ZoketVideoCapabilityRange range;
  ZoketVideoCapabilityRangeConstructCopy(&range, &fifteenToThirty.range);
  EXPECT_TRUE(ZoketVideoCapabilityRangeAddFormat(&range, ZOKET_MEDIAFORMAT_I420));
  EXPECT_EQ(1u, QelVector_ZoketMediaFormatSize(&range.formats));
  EXPECT_TRUE(ZoketVideoCapabilityRangeEqual(&range, &fifteenToThirty.range));
  EXPECT_TRUE(ZoketVideoCapabilityRangeAddFormats(&range, &range.formats));
  EXPECT_TRUE(ZoketVideoCapabilityRangeAddFormat(&range, ZOKET_MEDIAFORMAT_NV12));
  EXPECT_FALSE(ZoketVideoCapabilityRangeEqual(&range, &fifteenToThirty.range));
  ZoketVideoCapabilityRangeDestruct(&range);
  const Range otherBegin(66666667, 33333333, {ZOKET_MEDIAFORMAT_I420}, allocator);
  EXPECT_FALSE(ZoketVideoCapabilityRangeEqual(&otherBegin.range, &fifteenToThirty.range));
}

TEST(ZoketVideoCapability, RangesSortedAndSearched) {
  CountingAllocator allocator;
  ZoketVideoCapability capability;
  ZoketVideoCapabilityConstructDefault(&capability, allocator);
  EXPECT_EQ(INT64_MAX, ZoketVideoCapabilityGetMinFrameInterval(&capability));
  EXPECT_EQ(0, ZoketVideoCapabilityGetMaxFrameInterval(&capability));
  capability.width = 640;
  capability.height = 480;
  for (auto [begin, end] : {std::pair{33, 10}, std::pair{66, 20}, std::pair{66, 10}}) {
    const Range range(begin, end, {ZOKET_MEDIAFORMAT_YUY2}, allocator);
    EXPECT_TRUE(ZoketVideoCapabilityAddRange(&capability, &range.range));
  }
  std::string order;
  for (const ZoketVideoCapabilityRange* range = capability.ranges.begin; range != capability.ranges.end; ++range)
    order += std::to_string(range->range.minimum) + "/" + std::to_string(range->range.maximum) + " ";
  EXPECT_EQ("66/10 66/20 33/10 ", order);
  EXPECT_EQ(10, ZoketVideoCapabilityGetMinFrameInterval(&capability));
  EXPECT_EQ(66, ZoketVideoCapabilityGetMaxFrameInterval(&capability));
  // Both 66/10 and 33/10 hold 15: the first in list order answers.
  EXPECT_EQ(capability.ranges.begin, ZoketVideoCapabilityFindRangeByInterval(&capability, 15, nullptr));
  EXPECT_EQ(nullptr, ZoketVideoCapabilityFindRangeByInterval(&capability, 70, nullptr));
  EXPECT_TRUE(ZoketVideoCapabilityMatches(&capability, 640, 480, 50, nullptr));
  EXPECT_FALSE(ZoketVideoCapabilityMatches(&capability, 640, 360, 50, nullptr));

  ZoketVideoCapability copy;
  ASSERT_NE(nullptr, ZoketVideoCapabilityConstructCopy(&copy, &capability));
  EXPECT_TRUE(ZoketVideoCapabilityEqual(&copy, &capability));
  copy.ranges.begin[2].range.maximum = 11;
  EXPECT_FALSE(ZoketVideoCapabilityEqual(&copy, &capability));
  ZoketVideoCapabilityDestruct(&copy);

  zoket::test::ExpectRefusalsBalance(&capability, ZoketVideoCapabilityConstructDefault, ZoketVideoCapabilityAssign,
                                     ZoketVideoCapabilityConstructCopy, ZoketVideoCapabilityDestruct);
  ZoketVideoCapabilityDestruct(&capability);
}

TEST(ZoketVideoCapability, JsonForms) {
  CountingAllocator allocator;
  ZoketVideoCapability capability;
  ZoketVideoCapabilityConstructDefault(&capability, allocator);
  capability.width = 1280;
  capability.height = 720;
  const Range range(66666666, 33333333, {ZOKET_MEDIAFORMAT_I420, static_cast<ZoketMediaFormat>(99)}, allocator);
  ZoketVideoCapabilityAddRange(&capability, &range.range);
  const std::string text =
      FormText([&](QelJson* object) { ZoketVideoCapabilityToJson(&capability, object, allocator); }, allocator);
  EXPECT_EQ(PlacedOrder({"height", "ranges", "width"}, allocator), RootKeys(text));
  EXPECT_NE(std::string::npos, text.find(R"("formats":["ZOKET_MEDIAFORMAT_I420"])")) << text;
  const std::string rangeText =
      FormText([&](QelJson* object) { ZoketVideoCapabilityRangeToJson(&range.range, object, allocator); }, allocator);
  EXPECT_EQ(PlacedOrder({"formats", "range", "step"}, allocator), RootKeys(rangeText));
  EXPECT_EQ(PlacedOrder({"begin", "end"}, allocator), RootKeys(rangeText.substr(rangeText.find(R"("range":)") + 8)));
  ZoketVideoCapability back;
  ReadText(
      text, [&](const QelJson* value) { ZoketVideoCapabilityFromJson(&back, value, allocator); }, allocator);
  EXPECT_EQ(text, FormText([&](QelJson* object) { ZoketVideoCapabilityToJson(&back, object, allocator); }, allocator));
  ZoketVideoCapabilityDestruct(&back);
  ZoketVideoCapabilityDestruct(&capability);

  ZoketVideoCapabilityRange read;
  ReadText(R"({"formats":["nope",7,"zoket_mediaformat_nv12","nope",null],"range":[1,2],"step":"3"})",
           [&](const QelJson* value) { ZoketVideoCapabilityRangeFromJson(&read, value, allocator); }, allocator);
  ASSERT_EQ(2u, QelVector_ZoketMediaFormatSize(&read.formats));
  EXPECT_EQ(ZOKET_MEDIAFORMAT_NV12, read.formats.begin[0]);
  EXPECT_EQ(ZOKET_MEDIAFORMAT_NV12, read.formats.begin[1]);
  EXPECT_EQ(0, read.range.minimum + read.range.maximum);
  EXPECT_EQ(0, read.step);
  ZoketVideoCapabilityRangeDestruct(&read);
}

}  // namespace
