// The NPAPI shell against a browser of the test's own.
#include "ZoketClientPlugIn/QelBrowserPlugInNpapi.h"
#include "ZoketClientPlugIn/Tests/QelNpapiTestBrowser.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using TestBrowser = qel::test::NpapiTestBrowser;

class QelBrowserPlugInNpapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NPNetscapeFuncs browser = TestBrowser::Table();
    plugin_.size = sizeof plugin_;
    ASSERT_EQ(NP_Initialize(&browser, &plugin_), NPERR_NO_ERROR);
  }
  void TearDown() override {
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    EXPECT_TRUE(TestBrowser::blocks.empty()) << "browser memory not given back";
    TestBrowser::refuseAbove = SIZE_MAX;
  }

  NPError New(NPP_t* npp, std::vector<std::pair<std::string, std::string>> attributes) {
    std::vector<char*> names;
    std::vector<char*> values;
    for (auto& [name, value] : attributes) {
      names.push_back(name.data());
      values.push_back(value.data());
    }
    return plugin_.newp(nullptr, npp, 1, static_cast<int16_t>(names.size()), names.data(), values.data(), nullptr);
  }

  NPObject* Scriptable(NPP_t* npp) {
    NPObject* object = nullptr;
    EXPECT_EQ(plugin_.getvalue(npp, NPPVpluginScriptableNPObject, &object), NPERR_NO_ERROR);
    return object;
  }

  std::string Get(NPObject* object, const std::string& request) { return TestBrowser::Get(object, request); }

  NPPluginFuncs plugin_{};
};

// Each convention of filling the plug-in's table: NP_Initialize with both
// tables, or NP_GetEntryPoints.
struct TableFill {
  const char* name;
  NPError (*fill)(NPPluginFuncs* plugin);
};

NPError FillThroughInitialize(NPPluginFuncs* plugin) {
  NPNetscapeFuncs browser = TestBrowser::Table();
  const NPError result = NP_Initialize(&browser, plugin);
  if (result == NPERR_NO_ERROR) NP_Shutdown();
  return result;
}

class QelBrowserPlugInNpapiTableTest : public ::testing::TestWithParam<TableFill> {};

TEST_P(QelBrowserPlugInNpapiTableTest, FillsTheHandlersOnlyOfATableLongEnough) {
  NPPluginFuncs plugin{};
  plugin.size = offsetof(NPPluginFuncs, setvalue);
  EXPECT_EQ(GetParam().fill(&plugin), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(plugin.newp, nullptr);

  plugin.size = sizeof plugin;
  plugin.version = 27;
  void* javaClass = &plugin;
  plugin.javaClass = javaClass;
  EXPECT_EQ(GetParam().fill(&plugin), NPERR_NO_ERROR);
  EXPECT_EQ(plugin.size, sizeof plugin);
  EXPECT_EQ(plugin.version, 27);
  EXPECT_EQ(plugin.javaClass, javaClass);
  for (const void* handler :
       {reinterpret_cast<const void*>(plugin.newp), reinterpret_cast<const void*>(plugin.destroy),
        reinterpret_cast<const void*>(plugin.setwindow), reinterpret_cast<const void*>(plugin.newstream),
        reinterpret_cast<const void*>(plugin.destroystream), reinterpret_cast<const void*>(plugin.asfile),
        reinterpret_cast<const void*>(plugin.writeready), reinterpret_cast<const void*>(plugin.write),
        reinterpret_cast<const void*>(plugin.print), reinterpret_cast<const void*>(plugin.event),
        reinterpret_cast<const void*>(plugin.urlnotify), reinterpret_cast<const void*>(plugin.getvalue),
        reinterpret_cast<const void*>(plugin.setvalue)}) {
    EXPECT_NE(handler, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(BothConventions, QelBrowserPlugInNpapiTableTest,
                         ::testing::Values(TableFill{"Initialize", FillThroughInitialize},
                                           TableFill{"GetEntryPoints", NP_GetEntryPoints}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QelBrowserPlugInNpapi, BrowserTablesThatLackAFunctionAreRefused) {
  EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  NPPluginFuncs plugin{};
  plugin.size = sizeof plugin;
  NPNetscapeFuncs browser = TestBrowser::Table();
  browser.size = offsetof(NPNetscapeFuncs, releaseobject);
  EXPECT_EQ(NP_Initialize(&browser, &plugin), NPERR_INVALID_FUNCTABLE_ERROR);
  browser = TestBrowser::Table();
  browser.createobject = nullptr;
  EXPECT_EQ(NP_Initialize(&browser, &plugin), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(NP_Initialize(nullptr, &plugin), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(plugin.newp, nullptr);  // nothing filled for a refused browser table
}

TEST(QelBrowserPlugInNpapi, TheModuleNamesItselfBeforeAnyElement) {
  const char* text = nullptr;
  EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "Zoket Client Plug-in");
  EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "Zoket Client Web-Browser Plugin");
  text = nullptr;
  for (const NPPVariable other : {NPPVpluginNeedsXEmbed, NPPVpluginScriptableNPObject, 0, 3}) {
    EXPECT_EQ(NP_GetValue(nullptr, other, &text), NPERR_INVALID_PARAM) << other;
  }
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNameString, nullptr), NPERR_INVALID_PARAM);
}

TEST_F(QelBrowserPlugInNpapiTest, ElementsAndTheirScriptableObject) {
  NPP_t main{};
  ASSERT_EQ(New(&main, {{"zoketclientplugin_id", "page"}, {"zoketclientplugin_id", "second"}, {"other", "x"}}),
            NPERR_NO_ERROR);
  auto* data = static_cast<QelBrowserPlugInScriptObject*>(main.pdata);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(QelBrowserPlugInInstanceGetAttribute(data->instance, "zoketclientplugin_id"), "page");
  NPP_t refused{};
  EXPECT_EQ(New(&refused, {{"zoketclientplugin_id", "page"}}), NPERR_INCOMPATIBLE_VERSION_ERROR);
  EXPECT_EQ(New(&refused, {{"id", "x"}}), NPERR_INCOMPATIBLE_VERSION_ERROR);
  EXPECT_EQ(refused.pdata, nullptr);

  const char* name = nullptr;
  EXPECT_EQ(plugin_.getvalue(&main, NPPVpluginNameString, &name), NPERR_NO_ERROR);
  EXPECT_STREQ(name, "ZoketClient Plug-in");
  EXPECT_EQ(plugin_.getvalue(&main, NPPVpluginDescriptionString, &name), NPERR_NO_ERROR);
  EXPECT_STREQ(name, "ZoketClient Plug-in");
  NPBool needsXEmbed = false;
  EXPECT_EQ(plugin_.getvalue(&main, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
  EXPECT_TRUE(needsXEmbed);
  EXPECT_EQ(plugin_.setvalue(&main, 0, nullptr), NPERR_GENERIC_ERROR);

  NPObject* object = Scriptable(&main);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Scriptable(&main), object);
  EXPECT_EQ(object->referenceCount, 3u);  // the shell's and two callers'
  TestBrowser::Release(object);
  EXPECT_TRUE(object->_class->hasMethod(object, TestBrowser::Identifier("get")));
  EXPECT_FALSE(object->_class->hasMethod(object, TestBrowser::Identifier("set")));

  EXPECT_EQ(Get(object, "api/GetVersion"), R"({"result":"ok","data":{"version":"4.1.12.8"}})");
  EXPECT_EQ(Get(object, ""), "(no reply)");
  EXPECT_EQ(Get(object, "api/Unknown"), "(no reply)");
  EXPECT_EQ(Get(object, "api/GetVersion%00junk"), "(no reply)");  // malformed
  EXPECT_EQ(Get(object, std::string("api/GetVersion\0junk", 19)), "(no reply)");
  EXPECT_EQ(Get(object, "api/GetVersion?x=" + std::string(1 << 20, 'x')), "(no reply)");
  NPVariant number{};
  number.type = NPVariantType_Int32;
  NPVariant result{};
  EXPECT_FALSE(object->_class->invoke(object, TestBrowser::Identifier("get"), &number, 1, &result));
  EXPECT_FALSE(object->_class->invoke(object, TestBrowser::Identifier("get"), nullptr, 0, &result));
  EXPECT_FALSE(object->_class->invoke(object, TestBrowser::Identifier("post"), &number, 1, &result));
  EXPECT_FALSE(object->_class->getProperty(object, TestBrowser::Identifier("get"), &result));

  // Script outlives the element: the object answers false and goes with
  // script's last reference.
  EXPECT_EQ(plugin_.destroy(&main, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(main.pdata, nullptr);
  EXPECT_EQ(Get(object, "api/GetVersion"), "(false)");
  EXPECT_FALSE(TestBrowser::blocks.empty());
  TestBrowser::Release(object);
  EXPECT_TRUE(TestBrowser::blocks.empty());
}

TEST_F(QelBrowserPlugInNpapiTest, LargeRepliesAreCopiedWholeOrNotAtAll) {
  NPP_t main{};
  ASSERT_EQ(New(&main, {{"zoketclientplugin_id", "page"}}), NPERR_NO_ERROR);
  NPObject* object = Scriptable(&main);
  auto* data = reinterpret_cast<QelBrowserPlugInScriptObject*>(object);
  ZoketClientPlugIn plugIn;
  ASSERT_NE(QelSharedPtr_ZoketClientPlugInImplConstructFromWeakPtr(&plugIn, data->instance->plugIn), nullptr);
  auto queueLargeEvent = [&] {
    QelJson record;
    QelJsonConstructObject(&record, QelAllocatorGetDefault());
    ZoketScriptBridgeSetCallback("ZoketRoomOnMessageReceived", &record);
    QelJsonObjectSetString(&record, "message", std::string(3 << 20, 'm').c_str());
    ZoketScriptBridgeQueueEvent(&plugIn.object->bridge, &record);
    QelJsonDestruct(&record);
  };
  queueLargeEvent();
  queueLargeEvent();
  const std::string reply = Get(object, "api/GetCallbacks");
  EXPECT_GT(reply.size(), 6u << 20);
  EXPECT_EQ(reply.substr(reply.size() - 4), "\"}]}");

  // A browser that cannot take the reply gets none, and nothing is written.
  queueLargeEvent();
  TestBrowser::refuseAbove = 1 << 20;
  EXPECT_EQ(Get(object, "api/GetCallbacks"), "(false)");
  TestBrowser::refuseAbove = SIZE_MAX;
  QelSharedPtr_ZoketClientPlugInImplDestruct(&plugIn);
  TestBrowser::Release(object);
  EXPECT_EQ(plugin_.destroy(&main, nullptr), NPERR_NO_ERROR);
}

TEST_F(QelBrowserPlugInNpapiTest, OnlyRenderersAttachAWindowAndKeepTheFirst) {
  NPP_t main{};
  NPP_t view{};
  NPP_t other{};
  ASSERT_EQ(New(&main, {{"zoketclientplugin_id", "page"}}), NPERR_NO_ERROR);
  ASSERT_EQ(New(&view, {{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "RENDERER"}, {"id", "v"}}),
            NPERR_NO_ERROR);
  ASSERT_EQ(New(&other, {{"zoketclientplugin_id", "page"}, {"zoketclientplugin_type", "PREVIEW"}}), NPERR_NO_ERROR);
  int handles[2];
  NPWindow window{};
  window.window = &handles[0];
  window.width = 640;
  window.height = 480;
  for (NPP_t* element : {&main, &view, &other}) EXPECT_EQ(plugin_.setwindow(element, &window), NPERR_NO_ERROR);
  auto attached = [](NPP_t* element) {
    return static_cast<QelBrowserPlugInScriptObject*>(element->pdata)->window->window;
  };
  EXPECT_EQ(attached(&main), nullptr);
  EXPECT_EQ(attached(&other), nullptr);
  EXPECT_EQ(attached(&view), &handles[0]);
  window.window = &handles[1];
  EXPECT_EQ(plugin_.setwindow(&view, &window), NPERR_NO_ERROR);
  EXPECT_EQ(attached(&view), &handles[0]);

  for (NPP_t* element : {&other, &view, &main}) EXPECT_EQ(plugin_.destroy(element, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(plugin_.destroy(&main, nullptr), NPERR_NO_ERROR);  // no instance data any more
}

}  // namespace
