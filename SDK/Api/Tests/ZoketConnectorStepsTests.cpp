// The connector's reason tables and its legal moves, one row per value.
#include "Api/Private/ZoketConnectorSteps.h"
#include "Api/ZoketConnectorReasons.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using FailRow = std::pair<QelInt, ZoketConnectorFailReason>;
using DisconnectRow = std::pair<QelInt, ZoketConnectorDisconnectReason>;

TEST(ZoketConnectorReasonsTest, LoginResultsBecomeFailReasons) {
  const std::vector<FailRow> rows = {
      {1, ZOKET_CONNECTORFAILREASON_ConnectionFailed},  {2, ZOKET_CONNECTORFAILREASON_ConnectionLost},
      {3, ZOKET_CONNECTORFAILREASON_ConnectionTimeout}, {4, ZOKET_CONNECTORFAILREASON_NoResponse},
      {5, ZOKET_CONNECTORFAILREASON_Terminated},        {6, ZOKET_CONNECTORFAILREASON_InvalidToken},
      {7, ZOKET_CONNECTORFAILREASON_InvalidToken},      {8, ZOKET_CONNECTORFAILREASON_InvalidToken},
      {9, ZOKET_CONNECTORFAILREASON_MiscError},         {10, ZOKET_CONNECTORFAILREASON_MiscError},
      {11, ZOKET_CONNECTORFAILREASON_MiscError},        {12, ZOKET_CONNECTORFAILREASON_MiscError},
      {-1, ZOKET_CONNECTORFAILREASON_MiscError},
  };
  for (const auto& [result, reason] : rows)
    EXPECT_EQ(ZoketConnectorFailReasonFromLoginResult(result), reason) << result;
}

TEST(ZoketConnectorReasonsTest, RoomCreateResultsBecomeFailReasons) {
  const std::vector<FailRow> rows = {
      {1, ZOKET_CONNECTORFAILREASON_NoResponseFromResource},
      {2, ZOKET_CONNECTORFAILREASON_MiscError},
      {3, ZOKET_CONNECTORFAILREASON_InvalidResourceId},
      {4, ZOKET_CONNECTORFAILREASON_MiscLocalError},
      {5, ZOKET_CONNECTORFAILREASON_MiscRemoteError},
      {6, ZOKET_CONNECTORFAILREASON_MiscError},
      {7, ZOKET_CONNECTORFAILREASON_MiscError},
  };
  for (const auto& [result, reason] : rows)
    EXPECT_EQ(ZoketConnectorFailReasonFromRoomCreateResult(result), reason) << result;
}

TEST(ZoketConnectorReasonsTest, EnterResultsBecomeFailReasons) {
  const std::vector<FailRow> rows = {
      {1, ZOKET_CONNECTORFAILREASON_MiscError},
      {2, ZOKET_CONNECTORFAILREASON_NoResponseFromResource},
      {3, ZOKET_CONNECTORFAILREASON_InvalidResourceId},
      {4, ZOKET_CONNECTORFAILREASON_InvalidResourceId},
      {5, ZOKET_CONNECTORFAILREASON_ResourceFull},
      {6, ZOKET_CONNECTORFAILREASON_NotMember},
      {7, ZOKET_CONNECTORFAILREASON_Banned},
      {8, ZOKET_CONNECTORFAILREASON_MiscLocalError},
      {9, ZOKET_CONNECTORFAILREASON_MiscRemoteError},
      {10, ZOKET_CONNECTORFAILREASON_MiscError},
  };
  for (const auto& [result, reason] : rows)
    EXPECT_EQ(ZoketConnectorFailReasonFromRoomEnterResult(result), reason) << result;
}

TEST(ZoketConnectorReasonsTest, LogoutReasonsBecomeDisconnectReasons) {
  const std::vector<DisconnectRow> rows = {
      {0, ZOKET_CONNECTORDISCONNECTREASON_Disconnected},      {1, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},
      {2, ZOKET_CONNECTORDISCONNECTREASON_ConnectionTimeout}, {3, ZOKET_CONNECTORDISCONNECTREASON_NoResponse},
      {4, ZOKET_CONNECTORDISCONNECTREASON_Terminated},        {5, ZOKET_CONNECTORDISCONNECTREASON_MiscError},
      {6, ZOKET_CONNECTORDISCONNECTREASON_MiscError},
  };
  for (const auto& [value, reason] : rows)
    EXPECT_EQ(ZoketConnectorDisconnectReasonFromLogoutReason(value), reason) << value;
}

TEST(ZoketConnectorReasonsTest, ExitReasonsBecomeDisconnectReasons) {
  const std::vector<DisconnectRow> rows = {
      {0, ZOKET_CONNECTORDISCONNECTREASON_Disconnected},   {1, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},
      {2, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost}, {3, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},
      {4, ZOKET_CONNECTORDISCONNECTREASON_NoResponse},     {5, ZOKET_CONNECTORDISCONNECTREASON_MiscError},
      {6, ZOKET_CONNECTORDISCONNECTREASON_Terminated},     {7, ZOKET_CONNECTORDISCONNECTREASON_Terminated},
      {8, ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError}, {9, ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError},
      {10, ZOKET_CONNECTORDISCONNECTREASON_MiscError},
  };
  for (const auto& [value, reason] : rows)
    EXPECT_EQ(ZoketConnectorDisconnectReasonFromExitReason(value), reason) << value;
}

TEST(ZoketConnectorReasonsTest, MediaDisableReasonsBecomeDisconnectReasonsAndOthersNone) {
  const std::vector<DisconnectRow> rows = {
      {0, ZOKET_CONNECTORDISCONNECTREASON_Disconnected},    {1, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},
      {2, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},  {3, ZOKET_CONNECTORDISCONNECTREASON_Terminated},
      {4, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost},  {5, ZOKET_CONNECTORDISCONNECTREASON_Terminated},
      {6, ZOKET_CONNECTORDISCONNECTREASON_Terminated},      {7, ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError},
      {8, ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError},
  };
  for (const auto& [value, expected] : rows) {
    ZoketConnectorDisconnectReason reason = -1;
    ASSERT_TRUE(ZoketConnectorDisconnectReasonFromMediaDisableReason(value, &reason)) << value;
    EXPECT_EQ(reason, expected) << value;
  }
  for (QelInt value : {-1, 9, 100}) {
    ZoketConnectorDisconnectReason reason = -1;
    EXPECT_FALSE(ZoketConnectorDisconnectReasonFromMediaDisableReason(value, &reason)) << value;
    EXPECT_EQ(reason, -1);
  }
}

TEST(ZoketConnectorStepsTest, EveryStateWalksBackOneStepToReady) {
  struct Row {
    ZoketConnectorState from;
    ZoketConnectorState to;
    ZoketConnectorStep step;
    bool waits;
  };
  const std::vector<Row> rows = {
      {ZOKET_CONNECTORSTATE_Connected, ZOKET_CONNECTORSTATE_EnablingMedia, ZOKET_CONNECTORSTEP_DisableMedia, true},
      {ZOKET_CONNECTORSTATE_EnablingMedia, ZOKET_CONNECTORSTATE_ConnectingToResource, ZOKET_CONNECTORSTEP_Leave, true},
      {ZOKET_CONNECTORSTATE_ConnectingToResource, ZOKET_CONNECTORSTATE_FindingResource,
       ZOKET_CONNECTORSTEP_TerminateRoom, false},
      {ZOKET_CONNECTORSTATE_FindingResource, ZOKET_CONNECTORSTATE_EstablishingConnection, ZOKET_CONNECTORSTEP_Logout,
       true},
      {ZOKET_CONNECTORSTATE_EstablishingConnection, ZOKET_CONNECTORSTATE_Ready, ZOKET_CONNECTORSTEP_ReleaseUser, false},
      {ZOKET_CONNECTORSTATE_Ready, ZOKET_CONNECTORSTATE_Ready, ZOKET_CONNECTORSTEP_None, false},
      {ZOKET_CONNECTORSTATE_Idle, ZOKET_CONNECTORSTATE_Idle, ZOKET_CONNECTORSTEP_None, false},
  };
  for (const Row& row : rows) {
    ZoketConnectorState state = row.from;
    EXPECT_EQ(ZoketConnectorStepBack(&state), row.step) << row.from;
    EXPECT_EQ(state, row.to) << row.from;
    EXPECT_EQ(ZoketConnectorStepWaits(row.step), row.waits) << row.from;
  }
}

TEST(ZoketConnectorStepsTest, ReportsMoveForwardOnlyFromTheirStateAndNeverWhileDisconnecting) {
  // The states from which each report may act, as a bit set of states.
  const std::vector<std::pair<ZoketConnectorReport, unsigned>> rows = {
      {ZOKET_CONNECTORREPORT_LoginComplete, 1u << ZOKET_CONNECTORSTATE_EstablishingConnection},
      {ZOKET_CONNECTORREPORT_RoomCreated,
       (1u << ZOKET_CONNECTORSTATE_EstablishingConnection) | (1u << ZOKET_CONNECTORSTATE_FindingResource)},
      {ZOKET_CONNECTORREPORT_Entered, 1u << ZOKET_CONNECTORSTATE_ConnectingToResource},
      {ZOKET_CONNECTORREPORT_MediaRouteAcquired, 1u << ZOKET_CONNECTORSTATE_ConnectingToResource},
      {ZOKET_CONNECTORREPORT_MediaEnabled, 1u << ZOKET_CONNECTORSTATE_EnablingMedia},
      {ZOKET_CONNECTORREPORT_MediaFailed, (1u << ZOKET_CONNECTORSTATE_ConnectingToResource) |
                                              (1u << ZOKET_CONNECTORSTATE_EnablingMedia) |
                                              (1u << ZOKET_CONNECTORSTATE_Connected)},
  };
  for (const auto& [report, states] : rows)
    for (ZoketConnectorState state = ZOKET_CONNECTORSTATE_Idle; state <= ZOKET_CONNECTORSTATE_Connected; ++state) {
      EXPECT_EQ(ZoketConnectorAcceptsReport(state, false, report), (states >> state & 1u) != 0)
          << "report " << report << " state " << state;
      EXPECT_FALSE(ZoketConnectorAcceptsReport(state, true, report)) << "report " << report << " state " << state;
    }
}

}  // namespace
