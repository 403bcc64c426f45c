// The audio core's start: every category registered once, in order, and
// kept across restarts.
#include "Audio/QelAudioCommon.h"
#include "Os/QelLog.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioCommon, RegistersEachCategoryOnceInOrder) {
  EXPECT_EQ(-1, QelAudioLogCategory(QEL_AUDIOLOG_Frame));
  ASSERT_TRUE(QelAudioCommonInitialize());
  std::vector<QelInt> first;
  for (QelInt id = 0; id < QEL_AUDIOLOG_Count; ++id) first.push_back(QelAudioLogCategory(QelAudioLogCategoryId(id)));
  ASSERT_TRUE(QelAudioCommonInitialize());
  for (QelInt id = 0; id < QEL_AUDIOLOG_Count; ++id) {
    EXPECT_GE(first[id], 0);
    EXPECT_EQ(first[id], QelAudioLogCategory(QelAudioLogCategoryId(id)));
    if (id > 0) {
      EXPECT_GT(first[id], first[id - 1]);
    }
  }
  EXPECT_EQ(first[QEL_AUDIOLOG_Frame], QelLogCategoryFind("QelAudioFrame"));
  EXPECT_STREQ("Audio Frame logging", QelLogCategoryGetDescription(first[QEL_AUDIOLOG_Frame]));
  EXPECT_EQ(first[QEL_AUDIOLOG_EchoDelayDetector], QelLogCategoryFind("QelAudioEchoDelayDetector"));
  EXPECT_EQ(-1, QelAudioLogCategory(QEL_AUDIOLOG_Count));
  QelAudioCommonUninitialize();
  EXPECT_EQ(first[QEL_AUDIOLOG_Frame], QelAudioLogCategory(QEL_AUDIOLOG_Frame));
  QelAudioCommonUninitialize();
  EXPECT_EQ(-1, QelAudioLogCategory(QEL_AUDIOLOG_Frame));
}

// A full stop and a new start find the categories registered again.
TEST(AudioCommon, RestartRegistersAgain) {
  ASSERT_TRUE(QelAudioCommonInitialize());
  QelAudioCommonUninitialize();
  ASSERT_TRUE(QelAudioCommonInitialize());
  const QelInt utils = QelAudioLogCategory(QEL_AUDIOLOG_Utils);
  EXPECT_GE(utils, 0);
  EXPECT_EQ(utils, QelLogCategoryFind("QelAudioUtils"));
  QelAudioCommonUninitialize();
}

}  // namespace
