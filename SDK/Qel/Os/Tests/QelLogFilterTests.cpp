#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;

// Levels written as letters: Fatal Error Warning Info Debug Sent Received eNter Leave.
std::string LevelLetters(QelUint64 levels) {
  std::string letters;
  for (QelInt level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    if (QelLogLevelMaskHas(levels, level)) letters += "FEWIDSRNL"[level];
  }
  return letters;
}

QelUint64 Mask(const char* letters) {
  QelUint64 mask = 0;
  for (const char* c = letters; *c != '\0'; ++c)
    mask |= QelLogLevelMaskOf(static_cast<QelInt>(std::string("FEWIDSRNL").find(*c)));
  return mask;
}

class QelLogFilter : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    timer_ = QelLogRegisterCategory("QelTimer", "");
    rtp_ = QelLogRegisterCategory("QelRtp", "");
    QelLogConsumerConstruct(&consumer_, nullptr, nullptr, allocator_);
  }
  void TearDown() override {
    QelLogConsumerDestruct(&consumer_);
    OsRuntimeTest::TearDown();
  }

  std::string Describe() {
    char buffer[256];
    const QelSizeT length = QelLogConsumerDescribe(&consumer_, buffer, sizeof buffer);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
  }

  CountingAllocator allocator_;
  QelLogConsumer consumer_;
  QelInt timer_ = -1;
  QelInt rtp_ = -1;
};

TEST_F(QelLogFilter, TextsSelectLevelsPerCategoryAndDescribeThemselves) {
  const struct {
    const char* before;  // applied first
    const char* text;
    bool accepted;
    const char* timer;   // levels of QelTimer afterwards
    const char* others;  // levels of QelRtp (standing for every other category)
    const char* description;
  } cases[] = {
      {"", "warning", true, "FEW", "FEW", "warning"},
      {"", "=warning", true, "W", "W", "=warning"},
      {"", "sent", true, "SR", "SR", "sent"},
      {"", "received", true, "SR", "SR", "sent"},
      {"", "=received", true, "R", "R", "=received"},
      {"", "=sent", true, "S", "S", "=sent"},
      {"", "leave", true, "NL", "NL", "enter"},
      {"", "=leave", true, "L", "L", "=leave"},
      {"", "all", true, "FEWIDSRNL", "FEWIDSRNL", "all"},
      {"", "*@*", true, "FEWIDSRNL", "FEWIDSRNL", "all"},
      {"", "debug -info", true, "FEWD", "FEWD", "warning =debug"},
      {"", "all -debug", true, "FEWISRNL", "FEWISRNL", "info sent enter"},
      {"debug", "!error", true, "FWID", "FWID", "fatal =warning =info =debug"},
      {"", "warning,debug@QelTimer", true, "FEWID", "FEW", "warning debug@QelTimer"},
      {"", "warning sent@QelRtp", true, "FEW", "FEWSR", "warning sent@QelRtp"},
      {"warning", "DEBUG@QelTimer", true, "FEWID", "", "debug@QelTimer"},
      {"warning", "+debug@QelTimer", true, "FEWID", "FEW", "warning debug@QelTimer"},
      {"warning", "+=info@QelTimer", true, "FEWI", "FEW", "warning info@QelTimer"},
      {"warning", "debug@qeltimer", false, "FEW", "FEW", "warning"},
      {"warning", "bogus", false, "FEW", "FEW", "warning"},
      {"=info", "warning bogus", false, "FEW", "FEW", "warning"},
      {"warning", "", true, "FEW", "FEW", "warning"},
      {"warning", " , \t", true, "FEW", "FEW", "warning"},
      {"all", "none", true, "", "", ""},
      {"all", "debug@none", true, "SRNL", "SRNL", "sent enter"},
      {"all", "-debug", true, "FEWISRNL", "FEWISRNL", "info sent enter"},
      {"all", "none@QelTimer", true, "", "FEWIDSRNL", nullptr},
      {"warning", "@QelTimer", false, "FEW", "FEW", "warning"},
      {"warning", "debug@", false, "FEW", "FEW", "warning"},
      {"", "ALL", true, "FEWIDSRNL", "FEWIDSRNL", "all"},
  };
  for (const auto& c : cases) {
    QelLogConsumerClear(&consumer_);
    ASSERT_TRUE(QelLogConsumerConfigure(&consumer_, c.before, false)) << c.before;
    EXPECT_EQ(QelLogConsumerConfigure(&consumer_, c.text, false), c.accepted) << c.text;
    EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, timer_)), c.timer) << c.text;
    EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, rtp_)), c.others) << c.text;
    if (c.description != nullptr) {
      EXPECT_EQ(Describe(), c.description) << c.text;
    }
  }
}

TEST_F(QelLogFilter, KeepAddsToTheFilterInsteadOfReplacingIt) {
  ASSERT_TRUE(QelLogConsumerConfigure(&consumer_, "warning", false));
  ASSERT_TRUE(QelLogConsumerConfigure(&consumer_, "debug@QelTimer", true));
  EXPECT_EQ(Describe(), "warning debug@QelTimer");
}

TEST_F(QelLogFilter, DescriptionsIntoSmallBuffersAndStrings) {
  EXPECT_EQ(Describe(), "");
  ASSERT_TRUE(QelLogConsumerConfigure(&consumer_, "warning,debug@QelTimer", false));
  char small[8] = "xxxxxxx";
  EXPECT_EQ(QelLogConsumerDescribe(&consumer_, small, 0), 22u);
  EXPECT_STREQ(small, "xxxxxxx");
  EXPECT_EQ(QelLogConsumerDescribe(&consumer_, small, sizeof small), 22u);
  EXPECT_STREQ(small, "warning");

  for (const char* start : {"", "filter: "}) {
    QelString text;
    QelStringConstructCStr(&text, start, allocator_);
    ASSERT_TRUE(QelLogConsumerDescribeToString(&consumer_, &text));
    EXPECT_EQ(std::string(QelStringCStr(&text)), std::string(start) + "warning debug@QelTimer");
    ASSERT_TRUE(QelStringReserve(&text, 200));
    ASSERT_TRUE(QelLogConsumerDescribeToString(&consumer_, &text));
    EXPECT_EQ(std::string(QelStringCStr(&text)), std::string(start) + "warning debug@QelTimerwarning debug@QelTimer");
    QelStringDestruct(&text);
  }
}

TEST_F(QelLogFilter, SingleOperationsRefuseBadArguments) {
  EXPECT_FALSE(QelLogConsumerSetEnabled(&consumer_, 9, timer_, true));
  EXPECT_FALSE(QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Info, 400, true));
  EXPECT_FALSE(QelLogConsumerSetLevels(&consumer_, Mask("F") | (QelUint64{1} << 20), timer_));
  EXPECT_FALSE(QelLogConsumerAddLevels(&consumer_, Mask("F"), 400));
  EXPECT_TRUE(QelLogConsumerAddLevels(&consumer_, QEL_LOG_LEVELMASK_All, timer_));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, timer_)), "FEWIDSRNL");

  QelBitSet scattered;
  QelBitSetConstructWithBit(&scattered, 400, allocator_);
  EXPECT_FALSE(QelLogConsumerAddCategories(&consumer_, &scattered, QEL_LOGLEVEL_Info));
  EXPECT_FALSE(QelLogConsumerIsEnabled(&consumer_, QEL_LOGLEVEL_Info, 400));
  EXPECT_FALSE(QelLogConsumerSetCategories(&consumer_, &scattered, 12));
  QelBitSetDestruct(&scattered);

  QelBitSet out;
  QelBitSetConstructWithBit(&out, 3, allocator_);
  EXPECT_TRUE(QelLogConsumerGetCategories(&consumer_, 9, &out));
  EXPECT_TRUE(QelBitSetIsEmpty(&out));
  QelBitSetDestruct(&out);
}

TEST_F(QelLogFilter, UsageFollowsTheLevelSets) {
  QelBitSet used;
  QelBitSetConstructDefault(&used, allocator_);
  EXPECT_EQ(QelLogConsumerGetUsedLevels(&consumer_), 0u);
  ASSERT_TRUE(QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Info, timer_, true));
  ASSERT_TRUE(QelLogConsumerAddLevels(&consumer_, Mask("S"), rtp_));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetUsedLevels(&consumer_)), "IS");
  ASSERT_TRUE(QelLogConsumerGetUsedCategories(&consumer_, &used));
  EXPECT_TRUE(QelBitSetIsSet(&used, timer_));
  EXPECT_TRUE(QelBitSetIsSet(&used, rtp_));

  ASSERT_TRUE(QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Info, timer_, false));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetUsedLevels(&consumer_)), "S");
  ASSERT_TRUE(QelLogConsumerGetUsedCategories(&consumer_, &used));
  EXPECT_FALSE(QelBitSetIsSet(&used, timer_));

  ASSERT_TRUE(QelLogConsumerSetLevels(&consumer_, Mask("FE"), rtp_));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, rtp_)), "FE");
  EXPECT_EQ(LevelLetters(QelLogConsumerGetUsedLevels(&consumer_)), "FE");
  ASSERT_TRUE(QelLogConsumerRemoveLevels(&consumer_, Mask("E"), rtp_));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetUsedLevels(&consumer_)), "F");

  ASSERT_TRUE(QelLogConsumerClear(&consumer_));
  EXPECT_EQ(QelLogConsumerGetUsedLevels(&consumer_), 0u);
  ASSERT_TRUE(QelLogConsumerGetUsedCategories(&consumer_, &used));
  EXPECT_TRUE(QelBitSetIsEmpty(&used));
  QelBitSetDestruct(&used);
}

TEST_F(QelLogFilter, WholeSetOperations) {
  QelBitSet set;
  QelBitSetConstructWithBit(&set, timer_, allocator_);
  ASSERT_TRUE(QelLogConsumerSetCategories(&consumer_, &set, QEL_LOGLEVEL_Debug));
  EXPECT_TRUE(QelLogConsumerIsEnabled(&consumer_, QEL_LOGLEVEL_Debug, timer_));
  QelBitSetSet(&set, rtp_);
  ASSERT_TRUE(QelLogConsumerAddCategories(&consumer_, &set, QEL_LOGLEVEL_Info));
  QelBitSetClear(&set, rtp_);
  ASSERT_TRUE(QelLogConsumerRemoveCategories(&consumer_, &set, QEL_LOGLEVEL_Info));
  EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, timer_)), "D");
  EXPECT_EQ(LevelLetters(QelLogConsumerGetLevels(&consumer_, rtp_)), "I");
  QelBitSet copy;
  QelBitSetConstructDefault(&copy, allocator_);
  ASSERT_TRUE(QelLogConsumerGetCategories(&consumer_, QEL_LOGLEVEL_Info, &copy));
  EXPECT_TRUE(QelBitSetIsSet(&copy, rtp_));
  EXPECT_FALSE(QelBitSetIsSet(&copy, timer_));
  QelBitSetDestruct(&copy);
  QelBitSetDestruct(&set);
}

}  // namespace
