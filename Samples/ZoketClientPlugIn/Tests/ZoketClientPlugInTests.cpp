// The registry of pages: how elements register and what their requests
// reach.
#include "Api/ZoketLocalRenderer.h"
#include "ZoketClientPlugIn/QelBrowserPlugInInstance.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

QelBrowserPlugInInstance* MakeElement(Attributes attributes) {
  QelProperties bag;
  QelPropertiesConstruct(&bag, QelAllocatorGetDefault());
  for (const auto& [name, value] : attributes) QelPropertiesAddStringCStr(&bag, name, value, true);
  QelBrowserPlugInInstance* instance = QelBrowserPlugInInstanceConstruct(nullptr, &bag);
  QelPropertiesDestruct(&bag);
  return instance;
}

// The reply of the element's request, "(none)" when the request failed.
std::string Ask(QelBrowserPlugInInstance* instance, const char* request) {
  QelUri uri;
  QelUriConstructCStr(&uri, (std::string("http://localhost/") + request).c_str(), QelAllocatorGetDefault());
  QelString reply;
  QelStringConstructDefault(&reply, QelAllocatorGetDefault());
  const bool answered = QelBrowserPlugInInstanceRequest(instance, &uri, &reply);
  std::string text = answered ? std::string(QelStringCStr(&reply)) : "(none)";
  QelStringDestruct(&reply);
  QelUriDestruct(&uri);
  return text;
}

constexpr const char* kVersion = R"({"result":"ok","data":{"version":"4.1.12.8"}})";

class ZoketClientPlugInRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ZoketClientPlugInRegistryInitialize()); }
  void TearDown() override {
    ZoketClientPlugInRegistryUninitialize();
    EXPECT_EQ(ZoketClientGetVersionString(), nullptr) << "the registry's use of the library was given back";
  }
};

TEST_F(ZoketClientPlugInRegistryTest, OneMainElementPerId) {
  QelBrowserPlugInInstance* first = MakeElement({{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "MAIN"}});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MakeElement({{"zoketclientplugin_id", "page"}}), nullptr);
  EXPECT_EQ(MakeElement({{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "MAIN"}}), nullptr);
  EXPECT_EQ(Ask(first, "api/GetVersion"), kVersion);
  QelBrowserPlugInInstance* other = MakeElement({{"zoketclientplugin_id", "other"}});
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Ask(other, "api/GetVersion"), kVersion);
  QelBrowserPlugInInstanceDestruct(other);
  QelBrowserPlugInInstanceDestruct(first);
}

TEST_F(ZoketClientPlugInRegistryTest, ElementsWithoutAnIdOrOfOtherTypes) {
  EXPECT_EQ(MakeElement({{"zoketclientplugin_type", "MAIN"}}), nullptr);
  EXPECT_EQ(MakeElement({}), nullptr);
  // A type spelled in other letters is another type: accepted, inert.
  QelBrowserPlugInInstance* inert = MakeElement({{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "main"}});
  ASSERT_NE(inert, nullptr);
  EXPECT_EQ(Ask(inert, "api/GetVersion"), "(none)");
  EXPECT_EQ(inert->plugIn, nullptr);
  // The id is still free for a MAIN element.
  QelBrowserPlugInInstance* main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  QelBrowserPlugInInstanceDestruct(main);
  QelBrowserPlugInInstanceDestruct(inert);
}

TEST_F(ZoketClientPlugInRegistryTest, RenderersJoinTheirMainElement) {
  const Attributes renderer = {{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "RENDERER"}, {"id", "v1"}};
  EXPECT_EQ(MakeElement(renderer), nullptr);
  QelBrowserPlugInInstance* main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  QelBrowserPlugInInstance* view = MakeElement(renderer);
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(QelBrowserPlugInInstanceGetAttribute(view, "id"), "v1");
  // Requests through a RENDERER reach the MAIN element's bridge.
  EXPECT_EQ(Ask(view, "api/GetVersion"), kVersion);
  EXPECT_EQ(Ask(view, "api/GetCallbacks"), R"({"result":"ok"})");
  // Its scene is registered under its "id": the view id the page names.
  int sceneObject = 0;
  auto* scene = reinterpret_cast<QelScene*>(&sceneObject);
  QelRect shown{0, 0, 320, 240};
  EXPECT_TRUE(QelBrowserPlugInInstanceAddWindow(view, scene, &shown));
  EXPECT_TRUE(QelBrowserPlugInInstanceResizeWindow(view, scene, &shown));
  ZoketLocalRenderer registered;
  ASSERT_NE(ZoketLocalRendererGetFromBrowser(&registered, "v1"), nullptr);
  ZoketLocalRendererDestruct(&registered);
  EXPECT_TRUE(QelBrowserPlugInInstanceRemoveWindow(view, scene));
  EXPECT_EQ(ZoketLocalRendererGetFromBrowser(&registered, "v1"), nullptr);

  // Without its MAIN element a RENDERER's requests fail.
  QelBrowserPlugInInstanceDestruct(main);
  EXPECT_EQ(Ask(view, "api/GetVersion"), "(none)");
  QelRect area{0, 0, 640, 480};
  EXPECT_FALSE(QelBrowserPlugInInstanceAddWindow(view, nullptr, &area));
  QelBrowserPlugInInstanceDestruct(view);
}

TEST_F(ZoketClientPlugInRegistryTest, ARecreatedMainElementGetsAFreshBridge) {
  QelBrowserPlugInInstance* main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  ZoketClientPlugIn plugIn;
  ASSERT_NE(QelSharedPtr_ZoketClientPlugInImplConstructFromWeakPtr(&plugIn, main->plugIn), nullptr);
  ZoketScriptBridge* bridge = &plugIn.object->bridge;
  const QelVoidPtr firstUserData = ZoketScriptBridgeGetUserData(bridge);
  QelJson record;
  QelJsonConstructObject(&record, QelAllocatorGetDefault());
  ZoketScriptBridgeSetCallback("ZoketRoomOnEntered", &record);
  ASSERT_TRUE(ZoketScriptBridgeQueueEvent(bridge, &record));
  QelJsonDestruct(&record);

  // A request in flight keeps the plug-in until it ends.
  QelBrowserPlugInInstanceDestruct(main);
  EXPECT_NE(ZoketScriptBridgeGetUserData(bridge), nullptr);
  QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
  ZoketScriptBridge acquired;
  EXPECT_EQ(ZoketScriptBridgeAcquire(&acquired, firstUserData), nullptr);

  main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Ask(main, "api/GetCallbacks"), R"({"result":"ok"})");
  QelBrowserPlugInInstanceDestruct(main);
}

TEST_F(ZoketClientPlugInRegistryTest, AMainPlugInMovesIntoTheTemporaryDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path temporary =
      std::filesystem::temp_directory_path() / ("ZoketClientPlugInTests-" + std::to_string(getpid()));
  std::filesystem::create_directories(temporary);
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous != nullptr ? previous : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  QelBrowserPlugInInstance* main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(temporary));
  QelBrowserPlugInInstanceDestruct(main);
  if (previous != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::filesystem::current_path(before);
  std::filesystem::remove_all(temporary);
}

TEST(ZoketClientPlugInRegistry, StoppingTheRegistryEndsEveryPageAndTheLibraryUse) {
  // The element records come from the default allocator, which must outlive
  // them; here it outlives the library.
  ASSERT_TRUE(QelMallocAllocatorInitialize());
  ASSERT_TRUE(ZoketClientPlugInRegistryInitialize());
  ASSERT_TRUE(ZoketClientPlugInRegistryInitialize());  // once per process
  QelBrowserPlugInInstance* main = MakeElement({{"zoketclientplugin_id", "page"}});
  ASSERT_NE(main, nullptr);
  ZoketScriptBridge* bridge;
  {
    ZoketClientPlugIn plugIn;
    ASSERT_NE(QelSharedPtr_ZoketClientPlugInImplConstructFromWeakPtr(&plugIn, main->plugIn), nullptr);
    bridge = &plugIn.object->bridge;
    const QelVoidPtr userData = ZoketScriptBridgeGetUserData(bridge);
    QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
    ZoketClientPlugInRegistryUninitialize();
    ZoketScriptBridge acquired;
    EXPECT_EQ(ZoketScriptBridgeAcquire(&acquired, userData), nullptr);
  }
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
  // The element's reference no longer locks; it can still be destroyed.
  EXPECT_EQ(Ask(main, "api/GetVersion"), "(none)");
  QelBrowserPlugInInstanceDestruct(main);
  // Nothing registers while the registry is down.
  EXPECT_EQ(MakeElement({{"zoketclientplugin_id", "page"}}), nullptr);
  QelMallocAllocatorUninitialize();
}

}  // namespace
