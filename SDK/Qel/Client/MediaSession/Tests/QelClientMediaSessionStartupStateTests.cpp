#include "MediaSession/QelClientMediaSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;

struct StartupPhase {
  const char* name;
  void (*start)(QelClientMediaSessionStartupState*);
  QelBool (*complete)(QelClientMediaSessionStartupState*);
  QelUint8 QelClientMediaSessionStartupState::*flag;
  QelUint QelClientMediaSessionStartupState::*started;
  QelUint QelClientMediaSessionStartupState::*completed;
};

const StartupPhase kStartupPhases[] = {
    {"gathering", QelClientMediaSessionStartupStateGatheringStarted,
     QelClientMediaSessionStartupStateGatheringCompleted, &QelClientMediaSessionStartupState::startupInProgress,
     &QelClientMediaSessionStartupState::connectionsStarted, &QelClientMediaSessionStartupState::connectionsGathered},
    {"checking", QelClientMediaSessionStartupStateCheckingStarted, QelClientMediaSessionStartupStateCheckingCompleted,
     &QelClientMediaSessionStartupState::checkingInProgress, &QelClientMediaSessionStartupState::connectionsChecking,
     &QelClientMediaSessionStartupState::connectionsChecked},
};

TEST(ClientMediaSessionStartupState, APhaseEndsWhenEveryConnectionReportedBack) {
  for (const StartupPhase& phase : kStartupPhases) {
    SCOPED_TRACE(phase.name);
    CountingAllocator allocator;
    QelClientMediaSessionStartupState state;
    QelClientMediaSessionStartupStateConstruct(&state, allocator);
    phase.start(&state);
    phase.start(&state);
    EXPECT_EQ(1, state.*phase.flag);
    EXPECT_FALSE(phase.complete(&state));
    EXPECT_EQ(1u, state.*phase.completed);
    EXPECT_TRUE(phase.complete(&state));
    EXPECT_EQ(0, state.*phase.flag);
    EXPECT_EQ(0u, state.*phase.started);
    EXPECT_EQ(0u, state.*phase.completed);
    QelClientMediaSessionStartupStateDestruct(&state);
  }
}

// A report that no start accounts for (late, repeated) would otherwise push
// the completed count past the started one, and the next phase would never end.
TEST(ClientMediaSessionStartupState, AReportWithNothingOutstandingIsIgnored) {
  for (const StartupPhase& phase : kStartupPhases) {
    SCOPED_TRACE(phase.name);
    CountingAllocator allocator;
    QelClientMediaSessionStartupState state;
    QelClientMediaSessionStartupStateConstruct(&state, allocator);
    EXPECT_FALSE(phase.complete(&state));
    EXPECT_EQ(0u, state.*phase.completed);
    phase.start(&state);
    EXPECT_TRUE(phase.complete(&state));
    EXPECT_FALSE(phase.complete(&state));
    phase.start(&state);
    EXPECT_TRUE(phase.complete(&state));
    QelClientMediaSessionStartupStateDestruct(&state);
  }
}

TEST(ClientMediaSessionStartupState, ThePhasesCountApart) {
  CountingAllocator allocator;
  QelClientMediaSessionStartupState state;
  QelClientMediaSessionStartupStateConstruct(&state, allocator);
  QelClientMediaSessionStartupStateGatheringStarted(&state);
  QelClientMediaSessionStartupStateCheckingStarted(&state);
  EXPECT_TRUE(QelClientMediaSessionStartupStateCheckingCompleted(&state));
  EXPECT_EQ(1, state.startupInProgress);
  EXPECT_EQ(0, state.checkingInProgress);
  EXPECT_TRUE(QelClientMediaSessionStartupStateGatheringCompleted(&state));
  QelClientMediaSessionStartupStateDestruct(&state);
}

}  // namespace
