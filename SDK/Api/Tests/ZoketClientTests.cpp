// The client library's use-counted start and stop.
#include "Api/ZoketApi.h"
#include "AudioCodecs/QelAudioCodecsModule.h"
#include "Os/QelCom.h"
#include "Os/QelVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Text(const QelString* string) { return string != nullptr ? QelStringCStr(string) : "(none)"; }

TEST(ZoketClient, StartsOnTheFirstUseAndStopsWithTheLast) {
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
  ASSERT_TRUE(ZoketClientInitialize());
  ASSERT_TRUE(ZoketClientInitialize());
  ZoketClientUninitialize();
  EXPECT_EQ(Text(ZoketClientGetVersionString()), "4.1.12.8");
  ZoketClientUninitialize();
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
  // A stop without a start changes nothing.
  ZoketClientUninitialize();
  ASSERT_TRUE(ZoketClientInitialize());
  EXPECT_EQ(Text(ZoketClientGetVersionString()), "4.1.12.8");
  ZoketClientUninitialize();
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
}

TEST(ZoketClient, TheRunningLibraryHasItsCategoriesAndOneTransport) {
  EXPECT_EQ(ZoketClientGetLogCategory(), -1);
  ZoketTransport none;
  EXPECT_EQ(ZoketClientGetTransport(&none), nullptr);
  ASSERT_TRUE(ZoketClientInitialize());
  EXPECT_GE(ZoketClientGetLogCategory(), 0);
  EXPECT_GE(ZoketConnectorGetLogCategory(), 0);
  ZoketTransport first, second;
  ASSERT_NE(ZoketClientGetTransport(&first), nullptr);
  ASSERT_NE(ZoketClientGetTransport(&second), nullptr);
  EXPECT_EQ(first.object, second.object);
  ZoketTransportDestruct(&first);
  ZoketTransportDestruct(&second);
  ZoketClientUninitialize();
  EXPECT_EQ(ZoketClientGetLogCategory(), -1);
  EXPECT_EQ(ZoketConnectorGetLogCategory(), -1);
}

TEST(ZoketClient, TheClientModuleKeepsItsVersionTexts) {
  ASSERT_TRUE(ZoketClientInitialize());
  EXPECT_EQ(Text(ZoketClientGetSdkVersionString()), QelVersionGetString());
  const std::string tag = Text(ZoketClientGetBuildTagString());
  EXPECT_FALSE(tag.empty());
  EXPECT_EQ(tag.find("$Name:"), std::string::npos);
  EXPECT_NE(tag.back(), '$');
  EXPECT_NE(tag.front(), ' ');
  ZoketClientUninitialize();
  EXPECT_EQ(ZoketClientGetSdkVersionString(), nullptr);
  EXPECT_EQ(ZoketClientGetBuildTagString(), nullptr);
}

TEST(ZoketClient, TheStartingThreadWorksInAnyApartment) {
  ASSERT_FALSE(QelComIsInitialized());
  ASSERT_TRUE(ZoketClientInitialize());
  EXPECT_STREQ(std::getenv("ZOKET_COM_MODE"), "any");
  EXPECT_TRUE(QelComIsInitialized());
  ZoketClientUninitialize();
  EXPECT_FALSE(QelComIsInitialized());
}

}  // namespace

// The audio codec plug-ins run exactly while the library does.
TEST(ZoketClient, TheAudioCodecPlugInsRunWithTheLibrary) {
  const QelAudioCodecLogCategoryId plugIns[] = {QEL_AUDIOCODECLOG_OpusPlugIn, QEL_AUDIOCODECLOG_SpeexPlugIn,
                                                QEL_AUDIOCODECLOG_RedPlugIn, QEL_AUDIOCODECLOG_L16PlugIn};
  for (QelAudioCodecLogCategoryId id : plugIns) EXPECT_EQ(QelAudioCodecLogCategory(id), -1) << id;
  ASSERT_TRUE(ZoketClientInitialize());
  for (QelAudioCodecLogCategoryId id : plugIns) EXPECT_GE(QelAudioCodecLogCategory(id), 0) << id;
  ZoketClientUninitialize();
  for (QelAudioCodecLogCategoryId id : plugIns) EXPECT_EQ(QelAudioCodecLogCategory(id), -1) << id;
}

// Endpoints and connectors drop their library use on whatever thread lets
// their last handle go, while another thread may be taking a new one.
TEST(ZoketClient, AStopOnOneThreadAndAStartOnAnotherNeverOverlap) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(ZoketClientInitialize());
        ZoketTransport transport{};
        EXPECT_NE(ZoketClientGetTransport(&transport), nullptr);
        ZoketTransportDestruct(&transport);
        ZoketClientUninitialize();
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
}
