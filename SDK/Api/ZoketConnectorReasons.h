// The connector's states and the reasons it reports, and how the results of
// the user's and the room's reports become those reasons. The connector
// drives one road (log-in, room, entry, media route, media) and walks it
// back one step at a time; these tables are the one place where the
// outcome of a step is turned into what the application hears.
#pragma once

#include "Types/QelTypes.h"

typedef QelInt ZoketConnectorState;
enum : ZoketConnectorState {
  ZOKET_CONNECTORSTATE_Idle = 0,
  ZOKET_CONNECTORSTATE_Ready = 1,
  ZOKET_CONNECTORSTATE_EstablishingConnection = 2,
  ZOKET_CONNECTORSTATE_FindingResource = 3,
  ZOKET_CONNECTORSTATE_ConnectingToResource = 4,
  ZOKET_CONNECTORSTATE_EnablingMedia = 5,
  ZOKET_CONNECTORSTATE_Connected = 6,
};

typedef QelInt ZoketConnectorFailReason;
enum : ZoketConnectorFailReason {
  ZOKET_CONNECTORFAILREASON_ConnectionFailed = 0,
  ZOKET_CONNECTORFAILREASON_ConnectionLost = 1,
  ZOKET_CONNECTORFAILREASON_ConnectionTimeout = 2,
  ZOKET_CONNECTORFAILREASON_NoResponse = 3,
  ZOKET_CONNECTORFAILREASON_Terminated = 4,
  ZOKET_CONNECTORFAILREASON_InvalidToken = 5,
  ZOKET_CONNECTORFAILREASON_UnableToCreateResource = 6,
  ZOKET_CONNECTORFAILREASON_NoResponseFromResource = 7,
  ZOKET_CONNECTORFAILREASON_InvalidResourceId = 8,
  ZOKET_CONNECTORFAILREASON_ResourceFull = 9,
  ZOKET_CONNECTORFAILREASON_NotMember = 10,
  ZOKET_CONNECTORFAILREASON_Banned = 11,
  ZOKET_CONNECTORFAILREASON_MediaNotEnabled = 12,
  ZOKET_CONNECTORFAILREASON_MediaFailed = 13,
  ZOKET_CONNECTORFAILREASON_MiscLocalError = 14,
  ZOKET_CONNECTORFAILREASON_MiscRemoteError = 15,
  ZOKET_CONNECTORFAILREASON_MiscError = 16,
};

typedef QelInt ZoketConnectorDisconnectReason;
enum : ZoketConnectorDisconnectReason {
  ZOKET_CONNECTORDISCONNECTREASON_Disconnected = 0,
  ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost = 1,
  ZOKET_CONNECTORDISCONNECTREASON_ConnectionTimeout = 2,
  ZOKET_CONNECTORDISCONNECTREASON_NoResponse = 3,
  ZOKET_CONNECTORDISCONNECTREASON_Terminated = 4,
  ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError = 5,
  ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError = 6,
  ZOKET_CONNECTORDISCONNECTREASON_MiscError = 7,
};

typedef QelInt ZoketConnectorViewStyle;
enum : ZoketConnectorViewStyle {
  ZOKET_CONNECTORVIEWSTYLE_Default = 0,
  ZOKET_CONNECTORVIEWSTYLE_Tiles = 1,
};

// Failures of the connect road, from the result of the step that failed
// (the user's log-in result, the user's room-creation result, the room's
// enter result); every value these enumerations do not name is MiscError.
ZoketConnectorFailReason ZoketConnectorFailReasonFromLoginResult(QelInt loginResult);
ZoketConnectorFailReason ZoketConnectorFailReasonFromRoomCreateResult(QelInt createResult);
ZoketConnectorFailReason ZoketConnectorFailReasonFromRoomEnterResult(QelInt enterResult);

// Reports that walk the connector back: the user's log-out reason and the
// room's exit reason (unnamed values: MiscError), and the room's
// media-disable reason, which names no reason (false) for a value outside
// its enumeration, so that report starts nothing.
ZoketConnectorDisconnectReason ZoketConnectorDisconnectReasonFromLogoutReason(QelInt logoutReason);
ZoketConnectorDisconnectReason ZoketConnectorDisconnectReasonFromExitReason(QelInt exitReason);
QelBool ZoketConnectorDisconnectReasonFromMediaDisableReason(QelInt disableReason,
                                                             ZoketConnectorDisconnectReason* reason);
