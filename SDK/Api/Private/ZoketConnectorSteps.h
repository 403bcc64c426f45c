// The connector's road as a table of legal moves. Both directions are
// decided here under the connector's lock; the connector then makes the
// request that goes with the move outside this table.
//
// Going back, each state names the one request that undoes it. Going
// forward, a report moves the road on only from the state that waits for
// it and never once a disconnect has begun: a log-in, room, entry, route or
// media report that arrives late (after the page asked to disconnect, or
// after the road was walked back past it) changes nothing.
#pragma once

#include "Api/ZoketConnectorReasons.h"

typedef QelInt ZoketConnectorStep;
enum : ZoketConnectorStep {
  ZOKET_CONNECTORSTEP_None = 0,  // Idle or Ready: nothing to undo
  ZOKET_CONNECTORSTEP_DisableMedia = 1,
  ZOKET_CONNECTORSTEP_Leave = 2,
  ZOKET_CONNECTORSTEP_TerminateRoom = 3,
  ZOKET_CONNECTORSTEP_Logout = 4,
  ZOKET_CONNECTORSTEP_ReleaseUser = 5,
};

// Moves `state` one step back and names the request of that step.
ZoketConnectorStep ZoketConnectorStepBack(ZoketConnectorState* state);
// Whether the step waits for a report when its request is accepted.
QelBool ZoketConnectorStepWaits(ZoketConnectorStep step);

typedef QelInt ZoketConnectorReport;
enum : ZoketConnectorReport {
  ZOKET_CONNECTORREPORT_LoginComplete = 0,
  ZOKET_CONNECTORREPORT_RoomCreated = 1,
  ZOKET_CONNECTORREPORT_Entered = 2,
  ZOKET_CONNECTORREPORT_MediaRouteAcquired = 3,
  ZOKET_CONNECTORREPORT_MediaEnabled = 4,
  ZOKET_CONNECTORREPORT_MediaFailed = 5,
};

// Whether a report of the connect road may act in `state`.
QelBool ZoketConnectorAcceptsReport(ZoketConnectorState state, QelBool disconnecting, ZoketConnectorReport report);
