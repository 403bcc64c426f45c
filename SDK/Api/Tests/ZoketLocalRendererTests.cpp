// Local renderers: the construction forms, the registry of browser scenes,
// view ids as text only, the virtual renderer's callbacks and hooks, and the
// renderer's own settings.
#include "Api/Private/ZoketLocalRendererImpl.h"
#include "Api/ZoketApi.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string RendererTestText(const QelString* text) { return QelStringCStr(text); }

struct RendererTestVirtualLog {
  std::vector<std::string> positions;
};

void RendererTestSetPosition(const ZoketLocalRenderer* renderer, QelInt x, QelInt y, QelUint width, QelUint height,
                             QelVoidPtr context) {
  static_cast<RendererTestVirtualLog*>(context)->positions.push_back(
      RendererTestText(ZoketLocalRendererGetId(renderer->object)) + " " + std::to_string(x) + "," + std::to_string(y) +
      " " + std::to_string(width) + "x" + std::to_string(height));
}

struct RendererTestHooks {
  std::vector<std::string> constructed;
  std::vector<std::string> destructed;
  RendererTestVirtualLog log;
  qel::test::CountingAllocator* allocator = nullptr;
};
RendererTestHooks rendererTestHooks;

ZoketLocalRenderer* RendererTestConstructHook(ZoketLocalRenderer* renderer, const QelString* viewId, QelVoidPtr context,
                                              QelAllocator* allocator) {
  auto* hooks = static_cast<RendererTestHooks*>(context);
  hooks->constructed.push_back(RendererTestText(viewId));
  ZoketLocalRendererVirtualCallbacks callbacks{};
  callbacks.setPosition = RendererTestSetPosition;
  return ZoketLocalRendererConstructVirtual(renderer, viewId, viewId, &callbacks, &hooks->log, allocator);
}

void RendererTestDestructHook(const QelString* id, QelVoidPtr context) {
  static_cast<RendererTestHooks*>(context)->destructed.push_back(RendererTestText(id));
}

QelScene* RendererTestScene(int n) { return reinterpret_cast<QelScene*>(static_cast<std::uintptr_t>(0x1000 * n)); }

class ZoketLocalRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ZoketClientInitialize()); }
  void TearDown() override {
    ZoketClientUninitialize();
    allocator.ExpectNoLeaks();
  }
  ZoketLocalRendererImpl* Virtual(ZoketLocalRenderer* renderer, const char* id,
                                  const ZoketLocalRendererVirtualCallbacks* callbacks, QelVoidPtr context) {
    QelString text;
    QelStringConstructCStr(&text, id, allocator);
    ZoketLocalRenderer* made =
        ZoketLocalRendererConstructVirtual(renderer, &text, &text, callbacks, context, allocator);
    QelStringDestruct(&text);
    return made != nullptr ? made->object : nullptr;
  }
  qel::test::CountingAllocator allocator;
  ZoketLocalRendererLayout* layout = reinterpret_cast<ZoketLocalRendererLayout*>(&layoutObject);
  int layoutObject = 0;
};

// Browser mode, once set, lasts for the process: CTest runs this test alone
// too (ZoketApiOutsideBrowserTests), where it cannot be skipped.
TEST_F(ZoketLocalRendererTest, OutsideTheBrowserViewIdsGoToTheHooksAndAreNeverReadAsWindows) {
  if (ZoketLocalRendererIsBrowserMode()) GTEST_SKIP() << "a browser scene was added earlier in this process";
  ZoketLocalRenderer renderer;
  // A number-looking view id with no hooks and no element: nothing to find,
  // and nothing dereferenced (the sanitizers would see it).
  for (const char* viewId : {"140737488355328", "0x7fffffffe000", "1", "main-view"})
    EXPECT_EQ(ZoketLocalRendererConstructFromViewId(&renderer, viewId, 0, 0, 640, 360, allocator), nullptr) << viewId;
  EXPECT_EQ(renderer.ref, nullptr);

  ZoketLocalRenderer onLayout;
  ASSERT_NE(ZoketLocalRendererConstructFromLayout(&onLayout, layout, allocator), nullptr);
  EXPECT_FALSE(ZoketLocalRendererCheckIfViewId(onLayout.object, QelStringCStr(&onLayout.object->id)));

  rendererTestHooks = {};
  ASSERT_TRUE(
      ZoketLocalRendererSetVirtualHooks(RendererTestConstructHook, RendererTestDestructHook, &rendererTestHooks));
  ASSERT_NE(ZoketLocalRendererConstructFromViewId(&renderer, "140737488355328", 5, 6, 7, 8, allocator), nullptr);
  EXPECT_EQ(rendererTestHooks.constructed, std::vector<std::string>{"140737488355328"});
  EXPECT_TRUE(ZoketLocalRendererCheckIfViewId(renderer.object, "140737488355328"));
  EXPECT_FALSE(ZoketLocalRendererCheckIfViewId(renderer.object, "140737488355329"));
  ZoketLocalRendererDestruct(&renderer);
  EXPECT_EQ(rendererTestHooks.destructed, std::vector<std::string>{"140737488355328"});
  // Hooks without a constructor leave view ids to the registry again.
  ZoketLocalRendererSetVirtualHooks(nullptr, nullptr, nullptr);
  ZoketLocalRendererDestruct(&onLayout);
}

TEST_F(ZoketLocalRendererTest, ConstructTakesExactlyOneOfLayoutMonitorAndViewId) {
  ZoketLocalMonitor monitor{};
  const ZoketLocalMonitor* someMonitor = &monitor;
  struct Case {
    bool layout, monitor, viewId, made;
  } cases[] = {
      {false, false, false, false},
      {true, true, false, false},
      {true, false, true, false},
      {false, true, true, false},
      {true, true, true, false},
      {true, false, false, true},
      // Monitors need windows; view ids need an element (none here).
      {false, true, false, false},
      {false, false, true, false},
  };
  for (const Case& c : cases) {
    ZoketLocalRenderer renderer;
    ZoketLocalRenderer* made =
        ZoketLocalRendererConstruct(&renderer, c.layout ? layout : nullptr, c.monitor ? someMonitor : nullptr,
                                    c.viewId ? "never-added" : nullptr, 320, 180, allocator);
    EXPECT_EQ(made != nullptr, c.made) << c.layout << c.monitor << c.viewId;
    if (made != nullptr)
      ZoketLocalRendererDestruct(&renderer);
    else
      EXPECT_EQ(renderer.ref, nullptr);
  }
}

TEST_F(ZoketLocalRendererTest, WindowConstructionsFailWithALoggedReason) {
  qel::test::RecordingConsumer log("all");
  ZoketLocalMonitor monitor{};
  ZoketLocalRenderer renderer;
  EXPECT_EQ(ZoketLocalRendererConstructFromMonitor(&renderer, &monitor, 640, 360, allocator), nullptr);
  EXPECT_EQ(ZoketLocalRendererConstructFullScreen(&renderer, &monitor, allocator), nullptr);
  EXPECT_EQ(ZoketLocalRendererConstructFromNativeWindow(&renderer, nullptr, 0, 0, 640, 360, allocator), nullptr);
  int errors = 0;
  for (const auto& record : log.Snapshot())
    if (record.level == QEL_LOGLEVEL_Error && record.message.find("rendering layer") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 3);
}

TEST_F(ZoketLocalRendererTest, ALayoutRendererStartsPlainAndKeepsItsSettings) {
  ZoketLocalRenderer renderer;
  ASSERT_NE(ZoketLocalRendererConstructFromLayout(&renderer, layout, allocator), nullptr);
  ZoketLocalRendererImpl* r = renderer.object;
  EXPECT_EQ(r->layout, layout);
  EXPECT_EQ(r->window, nullptr);
  EXPECT_EQ(r->scene, nullptr);
  EXPECT_EQ(r->tiles, nullptr);
  EXPECT_EQ(RendererTestText(ZoketLocalRendererGetId(r)), RendererTestText(ZoketLocalRendererGetName(r)));
  EXPECT_EQ(ZoketLocalRendererGetUserData(r), nullptr);
  EXPECT_FALSE(ZoketLocalRendererIsSelected(r));
  EXPECT_FALSE(ZoketLocalRendererIsPaused(r));
  // Four opaque white pixels.
  const auto* blank = static_cast<const QelVideoFrameImpl*>(static_cast<const void*>(r->blankPicture.object));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->width, 2u);
  EXPECT_EQ(blank->height, 2u);
  for (QelUint i = 0; i < 16; ++i) EXPECT_EQ(blank->planes[0].buffer[i], 255) << i;

  int owner = 0;
  ZoketLocalRendererSetUserData(r, &owner);
  ZoketLocalRendererSetSelected(r, true);
  EXPECT_EQ(ZoketLocalRendererGetUserData(r), &owner);
  EXPECT_TRUE(ZoketLocalRendererIsSelected(r));
  ZoketLocalRendererPause(r);
  EXPECT_TRUE(ZoketLocalRendererIsPaused(r));
  EXPECT_FALSE(ZoketLocalRendererResume(r));  // no scene to start again
  EXPECT_TRUE(ZoketLocalRendererIsPaused(r));
  EXPECT_TRUE(ZoketLocalRendererSetPosition(r, 1, 2, 300, 200));
  EXPECT_FALSE(ZoketLocalRendererSetMaxStreams(r, 4));  // no tiles
  EXPECT_FALSE(ZoketLocalRendererSetPlaceholderFrame(r, &r->blankPicture));
  EXPECT_TRUE(ZoketLocalRendererShowLabel(r, true));
  EXPECT_TRUE(ZoketLocalRendererSetAnimationSpeed(r, 150));
  EXPECT_TRUE(ZoketLocalRendererDisable(r));

  ZoketLocalRendererStats stats;
  ZoketLocalRendererStatsConstruct(&stats, allocator);
  EXPECT_TRUE(ZoketLocalRendererGetStats(r, &stats));
  EXPECT_EQ(RendererTestText(&stats.id), RendererTestText(&r->id));
  EXPECT_EQ(stats.width, 300u);
  EXPECT_EQ(stats.height, 200u);
  EXPECT_EQ(stats.frameIntervalSet, 30u);
  EXPECT_EQ(stats.format, ZOKET_MEDIAFORMAT_NULL);
  ZoketLocalRendererStatsDestruct(&stats);

  // The weak self reference goes with the renderer.
  QelWeakPtr_ZoketLocalRendererImpl weak;
  QelWeakPtr_ZoketLocalRendererImplConstructCopy(&weak, ZoketLocalRendererGetWeak(r));
  ZoketLocalRendererDestruct(&renderer);
  ZoketLocalRenderer again;
  EXPECT_EQ(ZoketLocalRendererConstructFromWeakPtr(&again, &weak), nullptr);
  QelWeakPtr_ZoketLocalRendererImplDestruct(&weak);
}

TEST_F(ZoketLocalRendererTest, AVirtualRendererTellsItsPositionAndCallsNoHookWithoutHooks) {
  RendererTestVirtualLog log;
  ZoketLocalRendererVirtualCallbacks callbacks{};
  callbacks.setPosition = RendererTestSetPosition;
  ZoketLocalRenderer renderer;
  ZoketLocalRendererImpl* r = Virtual(&renderer, "side-view", &callbacks, &log);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->isVirtual);
  EXPECT_EQ(r->virtualContext, &log);
  EXPECT_EQ(RendererTestText(ZoketLocalRendererGetName(r)), "side-view");
  EXPECT_TRUE(ZoketLocalRendererCheckIfViewId(r, "side-view"));
  EXPECT_FALSE(ZoketLocalRendererCheckIfViewId(r, "side"));
  EXPECT_FALSE(ZoketLocalRendererCheckIfViewId(r, nullptr));
  EXPECT_TRUE(ZoketLocalRendererSetPosition(r, -4, 9, 640, 0));
  EXPECT_EQ(log.positions, std::vector<std::string>{"side-view -4,9 640x0"});
  rendererTestHooks = {};
  ZoketLocalRendererDestruct(&renderer);
  EXPECT_TRUE(rendererTestHooks.destructed.empty());
}

TEST_F(ZoketLocalRendererTest, BrowserScenesRegisterRenderersThatViewIdsFind) {
  const QelRect area{0, 0, 640, 360};
  ZoketLocalRenderer renderer;
  EXPECT_EQ(ZoketLocalRendererConstructFromViewId(&renderer, "view-1", 0, 0, 640, 360, allocator), nullptr);
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("view-1", RendererTestScene(1), &area, allocator));
  EXPECT_TRUE(ZoketLocalRendererIsBrowserMode());
  ASSERT_NE(ZoketLocalRendererConstructFromViewId(&renderer, "view-1", 0, 0, 10, 10, allocator), nullptr);
  ZoketLocalRendererImpl* r = renderer.object;
  EXPECT_EQ(RendererTestText(ZoketLocalRendererGetId(r)), "view-1");
  EXPECT_EQ(r->scene, RendererTestScene(1));
  EXPECT_EQ(r->width, 640u);
  EXPECT_TRUE(ZoketLocalRendererCheckIfViewId(r, "view-1"));
  EXPECT_FALSE(ZoketLocalRendererCheckIfViewId(r, "view-2"));
  // The registry keeps its own reference: two uses now.
  ZoketLocalRenderer again;
  ASSERT_NE(ZoketLocalRendererGetFromBrowser(&again, "view-1"), nullptr);
  EXPECT_TRUE(ZoketLocalRendererEqual(&again, &renderer));
  ZoketLocalRendererDestruct(&again);

  // A scene lets a renderer run again after a pause.
  ZoketLocalRendererPause(r);
  EXPECT_TRUE(ZoketLocalRendererResume(r));
  EXPECT_FALSE(ZoketLocalRendererIsPaused(r));

  // The same scene again changes nothing; another scene takes its size.
  const QelRect bigger{10, 20, 1290, 740};
  EXPECT_TRUE(ZoketLocalRendererAddSceneFromBrowser("view-1", RendererTestScene(1), &bigger, allocator));
  EXPECT_EQ(r->width, 640u);
  EXPECT_TRUE(ZoketLocalRendererAddSceneFromBrowser("view-1", RendererTestScene(2), &bigger, allocator));
  EXPECT_EQ(r->scene, RendererTestScene(2));
  EXPECT_EQ(r->width, 1280u);
  EXPECT_EQ(r->height, 720u);

  const QelRect small{0, 0, 320, 180};
  EXPECT_TRUE(ZoketLocalRendererResizeSceneFromBrowser("view-1", RendererTestScene(1), &small));  // not its scene
  EXPECT_EQ(r->width, 1280u);
  EXPECT_TRUE(ZoketLocalRendererResizeSceneFromBrowser("view-1", RendererTestScene(2), &small));
  EXPECT_EQ(r->width, 320u);
  EXPECT_FALSE(ZoketLocalRendererResizeSceneFromBrowser("view-9", RendererTestScene(2), &small));

  // Removing with another scene changes nothing; with its own it drops the
  // registry's reference, and the page's renderer lives on without a scene.
  EXPECT_TRUE(ZoketLocalRendererRemoveSceneFromBrowser("view-1", RendererTestScene(1)));
  ASSERT_NE(ZoketLocalRendererGetFromBrowser(&again, "view-1"), nullptr);
  ZoketLocalRendererDestruct(&again);
  EXPECT_TRUE(ZoketLocalRendererRemoveSceneFromBrowser("view-1", RendererTestScene(2)));
  EXPECT_EQ(ZoketLocalRendererGetFromBrowser(&again, "view-1"), nullptr);
  EXPECT_FALSE(ZoketLocalRendererRemoveSceneFromBrowser("view-1", RendererTestScene(2)));
  EXPECT_EQ(r->scene, nullptr);
  EXPECT_EQ(RendererTestText(ZoketLocalRendererGetName(r)), "view-1");
  ZoketLocalRendererDestruct(&renderer);
}

TEST_F(ZoketLocalRendererTest, InTheBrowserANumberLookingViewIdIsOnlyAnElementId) {
  const QelRect area{0, 0, 2, 2};
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("another-view", RendererTestScene(4), &area, allocator));
  ZoketLocalRenderer renderer;
  EXPECT_EQ(ZoketLocalRendererConstructFromViewId(&renderer, "140737488355328", 0, 0, 1, 1, allocator), nullptr);
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("140737488355328", RendererTestScene(3), &area, allocator));
  ASSERT_NE(ZoketLocalRendererConstructFromViewId(&renderer, "140737488355328", 0, 0, 1, 1, allocator), nullptr);
  EXPECT_EQ(RendererTestText(&renderer.object->id), "140737488355328");
  ZoketLocalRendererDestruct(&renderer);
  // The registry's renderer goes when the library stops.
}

TEST_F(ZoketLocalRendererTest, InTheBrowserALayoutRendererMatchesItsOwnIdText) {
  const QelRect area{0, 0, 2, 2};
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("another-view", RendererTestScene(4), &area, allocator));
  ZoketLocalRenderer renderer;
  ASSERT_NE(ZoketLocalRendererConstructFromLayout(&renderer, layout, allocator), nullptr);
  const std::string id = RendererTestText(&renderer.object->id);
  EXPECT_TRUE(ZoketLocalRendererCheckIfViewId(renderer.object, id.c_str()));
  ZoketLocalRendererDestruct(&renderer);
}

}  // namespace
