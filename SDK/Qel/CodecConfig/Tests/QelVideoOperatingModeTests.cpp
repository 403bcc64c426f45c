// What the operating mode does beyond the conformance test: its levels in
// order, copy on write between handles that share a record, kept elements,
// handles without a record, and the level texts.
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kOperatingModeNamespace[] = "http://www.zoket.com/ns/QelVideoCodecCommonConfigAuto.xsd";

// Written and read as the document element the binding reads.
std::string OperatingModeText(const QelVideoOperatingMode* mode, QelAllocator* allocator) {
  return Written(
      [&](QelString* o) {
        return QelVideoOperatingModeSerializeInNamespace(mode, "operatingMode", "", kOperatingModeNamespace, 0, o);
      },
      allocator);
}

std::string OperatingModeXml(const char* complexity, const char* bitrate, const char* scalability,
                             const char* kept = "") {
  return std::string("<operatingMode xmlns=\"") + kOperatingModeNamespace + "\"><complexity>" + complexity +
         "</complexity><bitrate>" + bitrate + "</bitrate><scalability>" + scalability + "</scalability>" + kept +
         "</operatingMode>";
}

TEST(QelVideoOperatingMode, LevelsAreWrittenInOrderWithTheirTexts) {
  CountingAllocator allocator;
  const struct {
    QelVideoOperatingModeLevel complexity, bitrate, scalability;
    const char* text;
  } cases[] = {
      {QEL_VIDEOOPERATINGMODELEVEL_High, QEL_VIDEOOPERATINGMODELEVEL_Med, QEL_VIDEOOPERATINGMODELEVEL_Low,
       "High|Med|Low"},
      {QEL_VIDEOOPERATINGMODELEVEL_Low, QEL_VIDEOOPERATINGMODELEVEL_Low, QEL_VIDEOOPERATINGMODELEVEL_High,
       "Low|Low|High"},
      // A code without a value is kept and written as an empty element.
      {3, QEL_VIDEOOPERATINGMODELEVEL_Med, QEL_VIDEOOPERATINGMODELEVEL_Med, "|Med|Med"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelVideoOperatingMode mode;
    ASSERT_NE(QelVideoOperatingModeConstruct(&mode, c.complexity, c.bitrate, c.scalability, allocator), nullptr);
    std::string levels[3];
    std::string text = c.text;
    for (auto& level : levels) {
      const auto bar = text.find('|');
      level = text.substr(0, bar);
      text = bar == std::string::npos ? "" : text.substr(bar + 1);
    }
    EXPECT_EQ(OperatingModeText(&mode, allocator),
              OperatingModeXml(levels[0].c_str(), levels[1].c_str(), levels[2].c_str()));
    EXPECT_EQ(*QelVideoOperatingModeGetScalability(&mode), c.scalability);
    QelVideoOperatingModeDestruct(&mode);
  }
  allocator.ExpectNoLeaks();
}

// The resource manager copies, assigns, compares and releases these handles:
// equality is identity of the record, and a setter gives the writing handle a
// record of its own.
TEST(QelVideoOperatingMode, HandlesShareARecordUntilOneIsWritten) {
  CountingAllocator allocator;
  QelVideoOperatingMode mode;
  QelVideoOperatingMode copy;
  QelVideoOperatingMode assigned;
  ASSERT_NE(QelVideoOperatingModeConstruct(&mode, QEL_VIDEOOPERATINGMODELEVEL_Med, QEL_VIDEOOPERATINGMODELEVEL_Med,
                                           QEL_VIDEOOPERATINGMODELEVEL_Med, allocator),
            nullptr);
  QelVideoOperatingModeConstructCopy(&copy, &mode);
  ASSERT_NE(QelVideoOperatingModeConstructDefault(&assigned, allocator), nullptr);
  EXPECT_FALSE(QelVideoOperatingModeEqual(&assigned, &mode));
  ASSERT_NE(QelVideoOperatingModeAssign(&assigned, &mode), nullptr);
  EXPECT_TRUE(QelVideoOperatingModeEqual(&copy, &mode));
  EXPECT_TRUE(QelVideoOperatingModeEqual(&assigned, &mode));

  const QelVideoOperatingModeLevel* stored = QelVideoOperatingModeSetBitrate(&copy, QEL_VIDEOOPERATINGMODELEVEL_Low);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, QEL_VIDEOOPERATINGMODELEVEL_Low);
  EXPECT_FALSE(QelVideoOperatingModeEqual(&copy, &mode));
  EXPECT_EQ(*QelVideoOperatingModeGetBitrate(&mode), QEL_VIDEOOPERATINGMODELEVEL_Med);
  EXPECT_EQ(*QelVideoOperatingModeGetBitrate(&assigned), QEL_VIDEOOPERATINGMODELEVEL_Med);
  EXPECT_EQ(*QelVideoOperatingModeGetBitrate(&copy), QEL_VIDEOOPERATINGMODELEVEL_Low);
  EXPECT_EQ(*QelVideoOperatingModeGetComplexity(&copy), QEL_VIDEOOPERATINGMODELEVEL_Med);

  // A second write through the handle that now owns both bodies copies nothing.
  const std::size_t allocations = allocator.allocations();
  ASSERT_NE(QelVideoOperatingModeSetComplexity(&copy, QEL_VIDEOOPERATINGMODELEVEL_High), nullptr);
  EXPECT_EQ(allocator.allocations(), allocations);

  QelVideoOperatingModeDestruct(&copy);
  QelVideoOperatingModeDestruct(&assigned);
  QelVideoOperatingModeDestruct(&mode);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoOperatingMode, AHandleWithoutARecordIgnoresEverySetter) {
  QelVideoOperatingMode empty{};
  QelVector_QelString kept{};
  QelVideoOperatingModeContent content{};
  EXPECT_EQ(QelVideoOperatingModeSetComplexity(&empty, QEL_VIDEOOPERATINGMODELEVEL_High), nullptr);
  EXPECT_EQ(QelVideoOperatingModeSetBitrate(&empty, QEL_VIDEOOPERATINGMODELEVEL_High), nullptr);
  EXPECT_EQ(QelVideoOperatingModeSetScalability(&empty, QEL_VIDEOOPERATINGMODELEVEL_High), nullptr);
  EXPECT_EQ(QelVideoOperatingModeSetUnparsed(&empty, &kept), nullptr);
  EXPECT_EQ(QelVideoOperatingModeSetContent(&empty, &content), nullptr);
  EXPECT_EQ(QelVideoOperatingModeGetComplexity(&empty), nullptr);
  EXPECT_EQ(empty.object, nullptr);
}

TEST(QelVideoOperatingMode, UnknownChildrenAfterTheLevelsSurviveAReadAndAWrite) {
  CountingAllocator allocator;
  const std::string kept = "<extra a=\"1\">x<y></y></extra><more></more>";
  const std::string xml = OperatingModeXml("Low", "High", "Med", kept.c_str());
  QelVideoOperatingMode* mode = QelVideoOperatingModeCreateFromXmlString(xml.c_str(), allocator);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(*QelVideoOperatingModeGetComplexity(mode), QEL_VIDEOOPERATINGMODELEVEL_Low);
  EXPECT_EQ(*QelVideoOperatingModeGetBitrate(mode), QEL_VIDEOOPERATINGMODELEVEL_High);
  EXPECT_EQ(*QelVideoOperatingModeGetScalability(mode), QEL_VIDEOOPERATINGMODELEVEL_Med);
  ASSERT_NE(QelVideoOperatingModeGetUnparsed(mode), nullptr);
  EXPECT_EQ(QelVideoOperatingModeGetUnparsed(mode)->end - QelVideoOperatingModeGetUnparsed(mode)->begin, 2);
  EXPECT_EQ(OperatingModeText(mode, allocator), xml);
  QelVideoOperatingModeDelete(mode);
  allocator.ExpectNoLeaks();
}

TEST(QelVideoOperatingModeLevel, TextsMatchExactly) {
  CountingAllocator allocator;
  EXPECT_STREQ(QelVideoOperatingModeLevelToCStr(QEL_VIDEOOPERATINGMODELEVEL_High), "High");
  EXPECT_STREQ(QelVideoOperatingModeLevelToCStr(3), "ERROR!");
  const struct {
    const char* text;
    bool known;
    QelVideoOperatingModeLevel value;
  } cases[] = {
      {"Low", true, QEL_VIDEOOPERATINGMODELEVEL_Low},
      {"Med", true, QEL_VIDEOOPERATINGMODELEVEL_Med},
      {"High", true, QEL_VIDEOOPERATINGMODELEVEL_High},
      {"low", false, 0},
      {"", false, 0},
      {"High ", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelVideoOperatingModeLevel value = 7;
    QelVideoOperatingModeLevel* result = QelVideoOperatingModeLevelFromString(&value, &text);
    EXPECT_EQ(result != nullptr, c.known);
    EXPECT_EQ(value, c.known ? c.value : 7u);
    QelStringDestruct(&text);
  }
  // A level text that names no value reads as the first level.
  QelVideoOperatingMode* mode =
      QelVideoOperatingModeCreateFromXmlString(OperatingModeXml("High", "medium", "High").c_str(), allocator);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(*QelVideoOperatingModeGetBitrate(mode), QEL_VIDEOOPERATINGMODELEVEL_Low);
  QelVideoOperatingModeDelete(mode);
  allocator.ExpectNoLeaks();
}

}  // namespace
