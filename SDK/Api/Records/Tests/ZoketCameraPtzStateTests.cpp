// The camera's pan, tilt and zoom state following control actions over time,
// driven by explicit instants rather than the clock.
#include "Api/Records/ZoketCameraPtzState.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

constexpr QelTime kMs = 1000000;

class CameraPtz : public ::testing::Test {
 protected:
  qel::test::CountingAllocator allocator;
  ZoketCameraPtzState state;
  QelTime now = 1000 * kMs;
  void SetUp() override { ZoketCameraPtzStateConstructAt(&state, now); }

  // Applies one action on `axis` of the given kind with its argument.
  void Act(QelCameraControlActionKind kind, const char* axis, double argument = 0) {
    QelVector_QelCameraControlAction actions;
    QelVector_QelCameraControlActionConstructDefault(&actions, allocator);
    QelCameraControlAction action;
    switch (kind) {
      case QEL_CAMERACONTROLACTIONKIND_Go: {
        QelCameraControlGo go;
        QelCameraControlGoConstructCStr(&go, axis, argument, allocator);
        QelCameraControlActionConstructGo(&action, &go);
        QelCameraControlGoDestruct(&go);
        break;
      }
      case QEL_CAMERACONTROLACTIONKIND_Stop: {
        QelCameraControlStop stop;
        QelCameraControlStopConstructCStr(&stop, axis, allocator);
        QelCameraControlActionConstructStop(&action, &stop);
        QelCameraControlStopDestruct(&stop);
        break;
      }
      case QEL_CAMERACONTROLACTIONKIND_Nudge: {
        QelCameraControlNudge nudge;
        QelCameraControlNudgeConstructCStr(&nudge, axis, static_cast<QelInt>(argument), allocator);
        QelCameraControlActionConstructNudge(&action, &nudge);
        QelCameraControlNudgeDestruct(&nudge);
        break;
      }
      case QEL_CAMERACONTROLACTIONKIND_Set: {
        QelCameraControlSet set;
        QelCameraControlSetConstructCStr(&set, axis, argument, allocator);
        QelCameraControlActionConstructSet(&action, &set);
        QelCameraControlSetDestruct(&set);
        break;
      }
    }
    ASSERT_TRUE(QelVector_QelCameraControlActionPushBack(&actions, &action));
    QelCameraControlActionDestruct(&action);
    ZoketCameraPtzStateApplyActions(&state, &actions);
    QelVector_QelCameraControlActionDestruct(&actions);
  }
  void Advance(QelTime by) {
    now += by;
    ZoketCameraPtzStateUpdateAt(&state, now);
  }
};

TEST_F(CameraPtz, CropRectangles) {
  QelRect rect;
  EXPECT_FALSE(ZoketCameraPtzStateGetCropRect(&state, 640, 480, &rect));
  EXPECT_EQ((QelRect{0, 0, 640, 480}).right, rect.right);
  EXPECT_EQ(0, rect.left);
  EXPECT_EQ(480, rect.bottom);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "zoom", 1.0);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "pan", 0.5);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "tilt", 0.5);
  EXPECT_TRUE(ZoketCameraPtzStateGetCropRect(&state, 640, 480, &rect));
  EXPECT_EQ(240, rect.left);
  EXPECT_EQ(180, rect.top);
  EXPECT_EQ(400, rect.right);
  EXPECT_EQ(300, rect.bottom);
  // Pan 1 reaches the right edge, tilt 1 the top.
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "pan", 1.0);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "tilt", 1.0);
  EXPECT_TRUE(ZoketCameraPtzStateGetCropRect(&state, 640, 480, &rect));
  EXPECT_EQ(640, rect.right);
  EXPECT_EQ(0, rect.top);
}

TEST_F(CameraPtz, NudgesAndSetsClampAndHalt) {
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "pan", 0.95);
  Act(QEL_CAMERACONTROLACTIONKIND_Go, "pan", 0.3);
  Act(QEL_CAMERACONTROLACTIONKIND_Nudge, "pan", 3);
  EXPECT_DOUBLE_EQ(1.0, state.pan.position);
  EXPECT_EQ(0.0, state.pan.velocity);
  EXPECT_EQ(0.0, state.pan.targetSpeed);
  Act(QEL_CAMERACONTROLACTIONKIND_Nudge, "pan", -2);
  EXPECT_NEAR(0.8, state.pan.position, 1e-12);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "tilt", -4.0);
  EXPECT_EQ(0.0, state.tilt.position);
  // Names are exact: these change nothing.
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "Pan", 0.1);
  Act(QEL_CAMERACONTROLACTIONKIND_Set, "focus", 0.1);
  EXPECT_NEAR(0.8, state.pan.position, 1e-12);
  EXPECT_EQ(nullptr, ZoketCameraPtzStateGetAxis(&state, "Pan"));
  EXPECT_EQ(&state.zoom, ZoketCameraPtzStateGetAxis(&state, "zoom"));
}

// A continuous move eases towards a third of its speed, goes on through
// later updates, and halts at a bound or decays after a stop.
TEST_F(CameraPtz, ContinuousMovesFollowTime) {
  Act(QEL_CAMERACONTROLACTIONKIND_Go, "pan", 0.3);
  const struct {
    QelTime after;
    double velocity;
  } steps[] = {{50 * kMs, 0.0666666667}, {50 * kMs, 0.1}, {500 * kMs, 0.1}};
  for (const auto& step : steps) {
    Advance(step.after);
    EXPECT_NEAR(step.velocity, state.pan.velocity, 1e-9);
  }
  EXPECT_NEAR(0.05 * 0.0666666667 + 0.05 * 0.1 + 0.5 * 0.1, state.pan.position, 1e-9);
  EXPECT_EQ(0.0, state.tilt.velocity);
  Act(QEL_CAMERACONTROLACTIONKIND_Stop, "pan");
  Advance(30 * kMs);
  EXPECT_NEAR(0.06, state.pan.velocity, 1e-9);
  Advance(100 * kMs);
  EXPECT_EQ(0.0, state.pan.velocity);
  // A fast move reaches the top bound and halts there.
  Act(QEL_CAMERACONTROLACTIONKIND_Go, "zoom", 30.0);
  for (int i = 0; i < 40 && state.zoom.targetSpeed != 0; ++i) Advance(100 * kMs);
  EXPECT_EQ(1.0, state.zoom.position);
  EXPECT_EQ(0.0, state.zoom.velocity);
  EXPECT_EQ(0.0, state.zoom.targetSpeed);
}

}  // namespace
