// The connector's legal moves.
#include "Api/Private/ZoketConnectorSteps.h"

ZoketConnectorStep ZoketConnectorStepBack(ZoketConnectorState* state) {
  switch (*state) {
    case ZOKET_CONNECTORSTATE_Connected:
      *state = ZOKET_CONNECTORSTATE_EnablingMedia;
      return ZOKET_CONNECTORSTEP_DisableMedia;
    case ZOKET_CONNECTORSTATE_EnablingMedia:
      *state = ZOKET_CONNECTORSTATE_ConnectingToResource;
      return ZOKET_CONNECTORSTEP_Leave;
    case ZOKET_CONNECTORSTATE_ConnectingToResource:
      *state = ZOKET_CONNECTORSTATE_FindingResource;
      return ZOKET_CONNECTORSTEP_TerminateRoom;
    case ZOKET_CONNECTORSTATE_FindingResource:
      *state = ZOKET_CONNECTORSTATE_EstablishingConnection;
      return ZOKET_CONNECTORSTEP_Logout;
    case ZOKET_CONNECTORSTATE_EstablishingConnection:
      *state = ZOKET_CONNECTORSTATE_Ready;
      return ZOKET_CONNECTORSTEP_ReleaseUser;
    default: return ZOKET_CONNECTORSTEP_None;
  }
}

QelBool ZoketConnectorStepWaits(ZoketConnectorStep step) {
  return step == ZOKET_CONNECTORSTEP_DisableMedia || step == ZOKET_CONNECTORSTEP_Leave ||
         step == ZOKET_CONNECTORSTEP_Logout;
}

QelBool ZoketConnectorAcceptsReport(ZoketConnectorState state, QelBool disconnecting, ZoketConnectorReport report) {
  if (disconnecting) return false;
  switch (report) {
    case ZOKET_CONNECTORREPORT_LoginComplete: return state == ZOKET_CONNECTORSTATE_EstablishingConnection;
    case ZOKET_CONNECTORREPORT_RoomCreated:
      // A room that exists already is reported during the request itself,
      // before the connector has moved on to FindingResource.
      return state == ZOKET_CONNECTORSTATE_EstablishingConnection || state == ZOKET_CONNECTORSTATE_FindingResource;
    case ZOKET_CONNECTORREPORT_Entered:
    case ZOKET_CONNECTORREPORT_MediaRouteAcquired: return state == ZOKET_CONNECTORSTATE_ConnectingToResource;
    case ZOKET_CONNECTORREPORT_MediaEnabled: return state == ZOKET_CONNECTORSTATE_EnablingMedia;
    case ZOKET_CONNECTORREPORT_MediaFailed: return state >= ZOKET_CONNECTORSTATE_ConnectingToResource;
    default: return false;
  }
}
