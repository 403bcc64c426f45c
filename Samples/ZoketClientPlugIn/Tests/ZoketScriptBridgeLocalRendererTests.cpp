// The local renderer family over a renderer in the page's table, and the
// endpoint's renderers by view id: a page's view id is an element id only.
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketLocalRenderer.h"
#include "Os/QelMallocAllocator.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ZoketScriptBridgeLocalRendererTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge, QelAllocatorGetDefault()), nullptr);
  }
  void TearDown() override {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    ClientLibraryTest::TearDown();
  }
  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge, request); }
  // The page's id of a new endpoint, or "" when the bridge refused it.
  std::string Endpoint(const std::string& viewId) {
    const std::string reply = Ask("api/ZoketEndpointConstruct?viewId=" + viewId + "&remoteParticipants=4");
    const std::string key = R"("objId":)";
    const auto at = reply.find(key);
    if (at == std::string::npos) return "";
    return reply.substr(at + key.size(), reply.find(',', at) - at - key.size());
  }

  ZoketScriptBridge bridge{};
  int layoutObject = 0;
};

TEST_F(ZoketScriptBridgeLocalRendererTest, TheFamilyAnswersForARendererInTheTable) {
  ZoketLocalRenderer renderer;
  ASSERT_NE(ZoketLocalRendererConstructFromLayout(&renderer, reinterpret_cast<ZoketLocalRendererLayout*>(&layoutObject),
                                                  QelAllocatorGetDefault()),
            nullptr);
  int owner = 0;
  ZoketLocalRendererSetUserData(renderer.object, &owner);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&renderer);
  ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge, id, &renderer, ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalRenderer));
  // The owner's user data survives the page's table.
  EXPECT_EQ(ZoketLocalRendererGetUserData(renderer.object), &owner);
  const std::string r = "?r=" + std::to_string(id);
  const std::string name = QelStringCStr(ZoketLocalRendererGetName(renderer.object));
  const struct {
    std::string request, reply;
  } cases[] = {
      {"api/ZoketLocalRendererGetName" + r, R"({"result":"ok","data":{"retValue":")" + name + R"("}})"},
      {"api/ZoketLocalRendererGetId" + r, R"({"result":"ok","data":{"retValue":")" + name + R"("}})"},
      {"api/ZoketLocalRendererIsPaused" + r, R"({"result":"ok","data":{"retValue":false}})"},
      {"api/ZoketLocalRendererPause" + r, R"({"result":"ok"})"},
      {"api/ZoketLocalRendererIsPaused" + r, R"({"result":"ok","data":{"retValue":true}})"},
      {"api/ZoketLocalRendererResume" + r, R"({"result":"ok"})"},
      {"api/ZoketLocalRendererSetMaxStreams" + r + "&numStreams=40", R"({"result":"ok","data":{"retValue":false}})"},
      {"api/ZoketLocalRendererSetPosition" + r + "&x=-5&y=7&width=320&height=180",
       R"({"result":"ok","data":{"retValue":true}})"},
      {"api/ZoketLocalRendererGetName?r=0", R"({"result":"fail","data":{"retValue":null}})"},
      {"api/ZoketLocalRendererPause?r=0", R"({"result":"fail"})"},
      {"api/ZoketLocalRendererDestruct?obj=" + std::to_string(id), R"({"result":"ok"})"},
      {"api/ZoketLocalRendererGetName" + r, R"({"result":"fail","data":{"retValue":null}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.reply) << c.request;
  ZoketLocalRendererStats stats;
  ZoketLocalRendererStatsConstruct(&stats, QelAllocatorGetDefault());
  ZoketLocalRendererGetStats(renderer.object, &stats);
  EXPECT_EQ(stats.width, 320u);
  ZoketLocalRendererStatsDestruct(&stats);
  ZoketLocalRendererDestruct(&renderer);
}

TEST_F(ZoketScriptBridgeLocalRendererTest, APageViewIdOnlyEverNamesAnElement) {
  // Number-looking view ids the page may send: no element has them, and
  // none is taken for a window.
  for (const char* viewId : {"140737488355328", "0x7ffc0000", "4096"}) EXPECT_EQ(Endpoint(viewId), "") << viewId;
  const std::string e = Endpoint("");
  ASSERT_NE(e, "");
  const std::string create = "api/ZoketEndpointCreateRendererFromViewId?e=" + e + "&x=0&y=0&width=64&height=36";
  const std::string no = R"({"result":"ok","data":{"retValue":false}})";
  const std::string yes = R"({"result":"ok","data":{"retValue":true}})";
  EXPECT_EQ(Ask(create + "&viewId=140737488355328"), no);
  EXPECT_EQ(Ask(create), no);

  // Once the element's scene arrives, the same id finds its renderer.
  const QelRect area{0, 0, 64, 36};
  int sceneObject = 0;
  auto* scene = reinterpret_cast<QelScene*>(&sceneObject);
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("140737488355328", scene, &area, QelAllocatorGetDefault()));
  EXPECT_EQ(Ask(create + "&viewId=140737488355328"), yes);
  const std::string composite = Endpoint("140737488355328");
  EXPECT_NE(composite, "");
  EXPECT_EQ(Ask("api/ZoketEndpointDestruct?obj=" + composite), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketEndpointDestruct?obj=" + e), R"({"result":"ok"})");
  EXPECT_TRUE(ZoketLocalRendererRemoveSceneFromBrowser("140737488355328", scene));
}

}  // namespace
