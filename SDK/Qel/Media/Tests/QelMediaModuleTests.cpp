// Starting and stopping the media connection group and the payload modules:
// use counts, categories, and a failed start undone.
#include "Media/QelMediaPayloadModules.h"
#include "Media/QelRtpMediaModule.h"
#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelOsModule.h"
#include "Rtp/QelRtpModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kGroupCategories[] = {
    "QelMediaPayload", "QelMediaConnection", "QelDelayDiffTracker", "QelAba", "QelAbaAlgorithm",
    "QelTfrcLoss",     "QelRedRtp",          "QelEnergyRanker",     "QelFec",
};

TEST(RtpMediaModule, RegistersTheGroupsCategoriesInOrder) {
  ASSERT_TRUE(QelOsInitialize());  // keeps the category table across the module's stop
  ASSERT_TRUE(QelRtpMediaInitialize());
  QelInt previous = -1;
  for (const char* name : kGroupCategories) {
    const QelInt index = QelLogCategoryFind(name);
    EXPECT_GT(index, previous) << name;
    previous = index;
  }
  EXPECT_STREQ("Media Connection Management", QelLogCategoryGetDescription(QelLogCategoryFind("QelMediaConnection")));
  QelRtpMediaUninitialize();
  QelOsUninitialize();
}

TEST(RtpMediaModule, LastStopReleasesTheDependencies) {
  ASSERT_TRUE(QelRtpMediaInitialize());
  ASSERT_TRUE(QelRtpMediaInitialize());
  QelRtpMediaUninitialize();
  EXPECT_GE(QelLogCategoryFind("QelMediaConnection"), 0);  // still running
  QelRtpMediaUninitialize();
  EXPECT_LT(QelLogCategoryFind("QelMediaConnection"), 0);  // the log itself has stopped
  ASSERT_TRUE(QelRtpMediaInitialize());
  EXPECT_EQ(0, QelMediaConnectionGetCount());
  QelRtpMediaUninitialize();
}

TEST(RtpMediaModule, FullCategoryTableFailsTheStartAndUndoesIt) {
  ASSERT_TRUE(QelOsInitialize());
  // The dependencies' own categories first, so that only the group's step meets the full table.
  ASSERT_TRUE(QelTransportInitialize());
  ASSERT_TRUE(QelRtpInitialize());
  QelRtpUninitialize();
  QelTransportUninitialize();
  // The log keeps the name pointers: the names live until the table is gone.
  std::vector<std::string> fillers(QEL_LOG_MAX_CATEGORIES - 1 - QelLogCategoryGetCount());
  for (std::size_t i = 0; i < fillers.size(); ++i) {
    fillers[i] = "Filler" + std::to_string(i);
    ASSERT_GE(QelLogRegisterCategory(fillers[i].c_str(), "filler"), 0);
  }
  EXPECT_FALSE(QelRtpMediaInitialize());
  EXPECT_GE(QelLogCategoryFind("QelMediaPayload"), 0);
  EXPECT_LT(QelLogCategoryFind("QelMediaConnection"), 0);
  QelOsUninitialize();
  // Nothing of the failed start is left holding the foundation: it stopped with the call above.
  EXPECT_LT(QelLogCategoryFind("QelUnknown"), 0);
}

TEST(H264PayloadModule, StartsTheVideoPayloadModuleFirst) {
  ASSERT_TRUE(QelH264PayloadInitialize());
  const QelInt video = QelLogCategoryFind("QelVideoPayload");
  const QelInt tracker = QelLogCategoryFind("QelVideoPacketTracker");
  const QelInt h264 = QelLogCategoryFind("QelH264Payload");
  const QelInt svcTracker = QelLogCategoryFind("QelH264SvcPacketTracker");
  EXPECT_GE(video, 0);
  EXPECT_LT(video, tracker);
  EXPECT_LT(tracker, h264);
  EXPECT_LT(h264, svcTracker);
  EXPECT_STREQ("H.264 Payload Formatting", QelLogCategoryGetDescription(h264));
  QelH264PayloadUninitialize();
  EXPECT_LT(QelLogCategoryFind("QelH264Payload"), 0);
}

}  // namespace
