// The client library's use-counted start and stop.
#include "Api/ZoketApi.h"
#include "Os/QelCom.h"
#include "Os/QelVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
