// The API types of the object table: the name the page sees for each code,
// and the process's operations per code. A type's operations are added here
// when its API lands; until then no object of that code enters the table.
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeObjectTable.h"

namespace {

constexpr const char* kNames[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count] = {
    "ZoketCalendarManager",
    "ZoketCalendarManagerFeedback",
    "ZoketCalendar",
    "ZoketCalendarFeedback",
    "ZoketConnector",
    "ZoketGateway",
    "ZoketDevice",
    "ZoketLocalCamera",
    "ZoketLocalMicrophone",
    "ZoketLocalMonitor",
    "ZoketLocalRenderer",
    "ZoketLocalSpeaker",
    "ZoketLocalWindowShare",
    "ZoketRemoteCamera",
    "ZoketRemoteMicrophone",
    "ZoketRemoteRenderer",
    "ZoketRemoteSpeaker",
    "ZoketRemoteWindowShare",
    nullptr,  // the virtual device manager is never handed to a page
    nullptr,  // nor is the virtual share manager
    "ZoketCall",
    "ZoketEndpoint",
    "ZoketParticipant",
    "ZoketRoom",
    "ZoketUser",
    "ZoketMeeting",
    "ZoketMeetingFeedback",
};

}  // namespace

// In code order; null for the types whose API has not landed.
const ZoketScriptBridgeObjectTypeOps* const ZoketScriptBridgeObjectTypes[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count] = {
    nullptr,                             // CalendarManager
    nullptr,                             // CalendarManagerFeedback
    nullptr,                             // Calendar
    nullptr,                             // CalendarFeedback
    &ZoketScriptBridgeConnectorOps,      // Connector
    &ZoketScriptBridgeGatewayOps,        // Gateway
    nullptr,                             // Device
    nullptr,                             // LocalCamera
    nullptr,                             // LocalMicrophone
    nullptr,                             // LocalMonitor
    &ZoketScriptBridgeLocalRendererOps,  // LocalRenderer
    nullptr,                             // LocalSpeaker
    nullptr,                             // LocalWindowShare
    nullptr,                             // RemoteCamera
    nullptr,                             // RemoteMicrophone
    nullptr,                             // RemoteRenderer
    nullptr,                             // RemoteSpeaker
    nullptr,                             // RemoteWindowShare
    nullptr,                             // VirtualDeviceManager
    nullptr,                             // VirtualShareManager
    nullptr,                             // Call
    &ZoketScriptBridgeEndpointOps,       // Endpoint
    &ZoketScriptBridgeParticipantOps,    // Participant
    &ZoketScriptBridgeRoomOps,           // Room
    &ZoketScriptBridgeUserOps,           // User
};
static_assert(ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway == 5 && ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint == 21 &&
              ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room == 23 && ZOKET_SCRIPTBRIDGEOBJECTTYPE_User == 24);

const char* ZoketScriptBridgeObjectTypeGetName(ZoketScriptBridgeObjectType type) {
  return type >= 0 && type < ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count ? kNames[type] : nullptr;
}
