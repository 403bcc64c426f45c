#include "Client/Conference/QelLocalParticipantProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QelLocalParticipantProgress ProgressIn(QelUint state) {
  QelLocalParticipantProgress progress;
  QelLocalParticipantProgressInit(&progress);
  progress.state = state;
  return progress;
}

TEST(LocalParticipantProgressTest, StatesAreLoggedUnderTheirNamesAndUnknownOnesAsQuestionMark) {
  const std::vector<std::string> names{
      "IDLE",          "AUTHORIZING", "WAITLOCALANSWER", "DELAYANSWER",   "CREATINGSESSION",
      "WAITGATHERING", "CONNECTING",  "CONNECTED",       "DISCONNECTING", "TERMINATED"};
  for (QelUint state = 0; state < names.size(); ++state) EXPECT_EQ(QelLocalParticipantStateName(state), names[state]);
  EXPECT_STREQ(QelLocalParticipantStateName(10), "?");
  EXPECT_STREQ(QelLocalParticipantStateName(0xFFFFFFFFu), "?");
}

TEST(LocalParticipantProgressTest, EndingsMapToTheReasonsTheApplicationSees) {
  struct Case {
    QelUint (*map)(QelUint);
    QelUint from;
    QelUint to;
  };
  const Case cases[] = {
      {QelLocalParticipantMapTechnologyReason, 0, 1},  {QelLocalParticipantMapTechnologyReason, 1, 2},
      {QelLocalParticipantMapTechnologyReason, 8, 2},  {QelLocalParticipantMapTechnologyReason, 3, 4},
      {QelLocalParticipantMapTechnologyReason, 5, 4},  {QelLocalParticipantMapTechnologyReason, 6, 4},
      {QelLocalParticipantMapTechnologyReason, 4, 3},  {QelLocalParticipantMapTechnologyReason, 7, 5},
      {QelLocalParticipantMapTechnologyReason, 2, 11}, {QelLocalParticipantMapTechnologyReason, 99, 11},
      {QelLocalParticipantMapJoinFailure, 1, 2},       {QelLocalParticipantMapJoinFailure, 3, 4},
      {QelLocalParticipantMapJoinFailure, 4, 6},       {QelLocalParticipantMapJoinFailure, 5, 7},
      {QelLocalParticipantMapJoinFailure, 6, 8},       {QelLocalParticipantMapJoinFailure, 2, 11},
      {QelLocalParticipantMapJoinFailure, 0, 11},      {QelLocalParticipantMapConferenceEnd, 0, 2},
      {QelLocalParticipantMapConferenceEnd, 2, 5},     {QelLocalParticipantMapConferenceEnd, 4, 9},
      {QelLocalParticipantMapConferenceEnd, 5, 10},    {QelLocalParticipantMapConferenceEnd, 1, 11},
      {QelLocalParticipantMapConferenceEnd, 3, 11},
  };
  for (const Case& c : cases) EXPECT_EQ(c.map(c.from), c.to) << "from " << c.from;
}

TEST(LocalParticipantProgressTest, OnlyARunningCallCanBeEnded) {
  for (QelUint state : {QEL_LOCALPARTICIPANTSTATE_Idle, QEL_LOCALPARTICIPANTSTATE_Disconnecting,
                        QEL_LOCALPARTICIPANTSTATE_Terminated}) {
    QelLocalParticipantProgress progress = ProgressIn(state);
    EXPECT_FALSE(QelLocalParticipantProgressBeginEnd(&progress, true, true, true, 2));
    EXPECT_EQ(progress.state, state);
    EXPECT_EQ(progress.pending, 0u);
  }
  for (QelUint state = QEL_LOCALPARTICIPANTSTATE_Authorizing; state <= QEL_LOCALPARTICIPANTSTATE_Connected; ++state) {
    QelLocalParticipantProgress progress = ProgressIn(state);
    EXPECT_TRUE(QelLocalParticipantProgressBeginEnd(&progress, false, true, true, 2)) << state;
    EXPECT_EQ(progress.state, QEL_LOCALPARTICIPANTSTATE_Disconnecting);
    EXPECT_EQ(progress.pending, 2u);
  }
}

// The conference and the call may each be reported finished by more than one
// path (a refused stop and a later report; a release that answered and the
// call's own end): their units go back once, and TERMINATED comes only with
// the last unit of all, whatever order the parts finish in.
TEST(LocalParticipantProgressTest, TerminatedComesOnceWithTheLastUnitInAnyOrder) {
  enum Part { kOwn, kConference, kCall, kOperation };
  const std::vector<std::vector<Part>> orders{
      {kOwn, kConference, kCall, kOperation},
      {kCall, kCall, kOperation, kConference, kConference, kOwn},
      {kConference, kOperation, kCall, kOwn},
  };
  for (const auto& order : orders) {
    QelLocalParticipantProgress progress = ProgressIn(QEL_LOCALPARTICIPANTSTATE_Connected);
    QelLocalParticipantProgressBeginOperation(&progress);
    ASSERT_TRUE(QelLocalParticipantProgressBeginEnd(&progress, true, true, true, 4));
    int terminations = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(progress.state, QEL_LOCALPARTICIPANTSTATE_Disconnecting);
      QelBool last = false;
      switch (order[i]) {
        case kOwn:
        case kOperation: last = QelLocalParticipantProgressEndOperation(&progress); break;
        case kConference: last = QelLocalParticipantProgressConferenceStopped(&progress); break;
        case kCall: last = QelLocalParticipantProgressCallReleased(&progress); break;
      }
      terminations += last ? 1 : 0;
      EXPECT_EQ(last, i + 1 == order.size());
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(progress.state, QEL_LOCALPARTICIPANTSTATE_Terminated);
    EXPECT_FALSE(QelLocalParticipantProgressEndOperation(&progress));
    EXPECT_EQ(progress.pending, 0u);
    QelUint reason = 0;
    EXPECT_TRUE(QelLocalParticipantProgressReturnToIdle(&progress, &reason));
    EXPECT_EQ(reason, 4u);
    EXPECT_EQ(progress.state, QEL_LOCALPARTICIPANTSTATE_Idle);
  }
}

TEST(LocalParticipantProgressTest, OperationsOutsideAnEndingNeverTerminate) {
  QelLocalParticipantProgress progress = ProgressIn(QEL_LOCALPARTICIPANTSTATE_Connected);
  QelLocalParticipantProgressBeginOperation(&progress);
  EXPECT_FALSE(QelLocalParticipantProgressEndOperation(&progress));
  EXPECT_EQ(progress.state, QEL_LOCALPARTICIPANTSTATE_Connected);
  EXPECT_FALSE(QelLocalParticipantProgressCallReleased(&progress));
  EXPECT_EQ(progress.pending, 0u);
}

TEST(LocalParticipantProgressTest, AnEndWithoutReportReturnsToIdleSilently) {
  QelLocalParticipantProgress progress = ProgressIn(QEL_LOCALPARTICIPANTSTATE_CreatingSession);
  ASSERT_TRUE(QelLocalParticipantProgressBeginEnd(&progress, false, false, false, 0));
  EXPECT_TRUE(QelLocalParticipantProgressEndOperation(&progress));
  QelUint reason = 7;
  EXPECT_FALSE(QelLocalParticipantProgressReturnToIdle(&progress, &reason));
}

TEST(LocalParticipantProgressTest, ActivityRestartsTheWatchdogAtMostOnceEveryTwoSeconds) {
  struct Step {
    QelTime time;
    bool restart;
  };
  const QelTime s = 1000000000;
  const Step steps[] = {
      {3 * s, true},  {4 * s, false}, {5 * s, false},     {5 * s + 1, true},
      {5 * s, false}, {6 * s, false}, {7 * s + 1, false}, {7 * s + 2, true},
  };
  QelLocalParticipantProgress progress = ProgressIn(QEL_LOCALPARTICIPANTSTATE_Connected);
  for (const Step& step : steps) {
    EXPECT_EQ(QelLocalParticipantProgressNoteActivity(&progress, step.time), step.restart) << step.time;
  }
  // A time not later than the last one seen changes nothing, not even after a
  // long pause in the kicks.
  progress.lastKick = 0;
  EXPECT_FALSE(QelLocalParticipantProgressNoteActivity(&progress, 7 * s + 2));
  EXPECT_EQ(progress.lastKick, 0);
}

TEST(LocalParticipantProgressTest, PropertyTextIsLettersDigitsAndFourMarks) {
  for (const char* good : {"", "ZoketTechnology", "1.2.3-rc+4", "a_b"}) {
    EXPECT_TRUE(QelLocalParticipantIsPropertyText(good)) << good;
  }
  for (const char* bad : {"a b", "a=b", "\xc3\xa9", "x/y", "semi;colon"}) {
    EXPECT_FALSE(QelLocalParticipantIsPropertyText(bad)) << bad;
  }
}

TEST(LocalParticipantProgressTest, SourceNumbersSkipZero) {
  QelUint counter = 1;
  EXPECT_EQ(QelLocalParticipantNextSourceNumber(&counter), 1u);
  EXPECT_EQ(QelLocalParticipantNextSourceNumber(&counter), 2u);
  counter = 0xFFFFFFFFu;
  EXPECT_EQ(QelLocalParticipantNextSourceNumber(&counter), 0xFFFFFFFFu);
  EXPECT_EQ(QelLocalParticipantNextSourceNumber(&counter), 1u);
  EXPECT_EQ(QelLocalParticipantNextSourceNumber(&counter), 2u);
}

}  // namespace
