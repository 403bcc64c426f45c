// The method table: "GetCallbacks", "GetVersion" and one method per client
// API function that pages may call, named exactly like it, grouped by the API
// type; an event's name followed by "Complete" acknowledges that event.
//
// Until a family's API lands, its methods answer as they do for objects that
// name nothing: the page can hold no object of those types yet.
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using qel::bridge::ReleaseDevice;
using qel::bridge::ReleaseGateway;
// The subject names no object; the success reply has no "retValue".
constexpr ZoketScriptBridgeHandler Fail = qel::bridge::ReplyUnresolvedSubject;
// The subject names no object; the success reply carries "retValue".
constexpr ZoketScriptBridgeHandler FailValue = qel::bridge::ReplyUnresolvedSubjectValue;
// Destruct methods and acknowledgements: nothing of the type is held.
constexpr ZoketScriptBridgeHandler Released = qel::bridge::ReplyNothingReleased;
constexpr ZoketScriptBridgeHandler EmptyData = qel::bridge::ReplyEmptyData;

constexpr ZoketScriptBridgeMethodRow kBridge[] = {
    {"GetCallbacks", ZoketScriptBridgeGetCallbacks},
    {"GetVersion", qel::bridge::ReplyVersion},
};

constexpr ZoketScriptBridgeMethodRow kCalendarManager[] = {
    {"ZoketCalendarManagerConstruct", Fail},
    {"ZoketCalendarManagerCreateCalendarInstance", FailValue},
    {"ZoketCalendarManagerDeleteCalendarInstance", Fail},
    {"ZoketCalendarManagerDestruct", Released},
    {"ZoketCalendarManagerGetCalendarTypes", FailValue},
    {"ZoketCalendarManagerInitialize", FailValue},
    {"ZoketCalendarManagerSetCalendarTypes", FailValue},
    {"ZoketCalendarManagerUninitialize", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kCalendarManagerFeedback[] = {
    {"ZoketCalendarManagerFeedbackConstruct", Fail},
    {"ZoketCalendarManagerFeedbackCalendarCreatedComplete", Released},
    {"ZoketCalendarManagerFeedbackServiceDiscoveryComplete", Released},
    {"ZoketCalendarManagerFeedbackUninitializedComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kCalendar[] = {
    {"ZoketCalendarConnect", FailValue},           {"ZoketCalendarCreateMeeting", FailValue},
    {"ZoketCalendarDestruct", Released},           {"ZoketCalendarGetId", FailValue},
    {"ZoketCalendarGetMeetingsByDay", FailValue},  {"ZoketCalendarGetMeetingsByMonth", FailValue},
    {"ZoketCalendarGetMeetingsByWeek", FailValue}, {"ZoketCalendarGetServiceState", FailValue},
    {"ZoketCalendarGetServiceType", FailValue},    {"ZoketCalendarRemoveMeeting", FailValue},
    {"ZoketCalendarSearchMeetings", FailValue},    {"ZoketCalendarSetRoomIdMatchString", FailValue},
    {"ZoketCalendarUpdateMeeting", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kCalendarFeedback[] = {
    {"ZoketCalendarFeedbackConstruct", Fail},
    {"ZoketCalendarFeedbackDestruct", Released},
    {"ZoketCalendarFeedbackConnectResultComplete", Released},
    {"ZoketCalendarFeedbackDisconnectedComplete", Released},
    {"ZoketCalendarFeedbackGetMeetingsResultComplete", Released},
    {"ZoketCalendarFeedbackMeetingCreatedComplete", Released},
    {"ZoketCalendarFeedbackMeetingCreatedByServiceComplete", Released},
    {"ZoketCalendarFeedbackMeetingEventNotificationComplete", Released},
    {"ZoketCalendarFeedbackMeetingRemovedComplete", Released},
    {"ZoketCalendarFeedbackMeetingRemovedByServiceComplete", Released},
    {"ZoketCalendarFeedbackMeetingUpdatedComplete", Released},
    {"ZoketCalendarFeedbackMeetingUpdatedByServiceComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kConnector[] = {
    {"ZoketConnectorAssignViewToLocalCamera", FailValue},
    {"ZoketConnectorAssignViewToRemoteCamera", FailValue},
    {"ZoketConnectorAssignViewToRemoteWindowShare", FailValue},
    {"ZoketConnectorConnect", qel::bridge::ConnectorConnect},
    {"ZoketConnectorConstruct", qel::bridge::ConnectorConstruct},
    {"ZoketConnectorCycleCamera", FailValue},
    {"ZoketConnectorCycleMicrophone", FailValue},
    {"ZoketConnectorCycleSpeaker", FailValue},
    {"ZoketConnectorDestruct", qel::bridge::ConnectorRelease},
    {"ZoketConnectorDisable", qel::bridge::ConnectorDisable},
    {"ZoketConnectorDisableDebug", Fail},
    {"ZoketConnectorDisconnect", qel::bridge::ConnectorDisconnect},
    {"ZoketConnectorEnableDebug", FailValue},
    {"ZoketConnectorGetState", qel::bridge::ConnectorGetState},
    {"ZoketConnectorGetStatsJson", FailValue},
    {"ZoketConnectorGetVersion", FailValue},
    {"ZoketConnectorHideView", FailValue},
    {"ZoketConnectorRegisterLocalCameraEventListener", FailValue},
    {"ZoketConnectorRegisterLocalMicrophoneEventListener", FailValue},
    {"ZoketConnectorRegisterLocalMonitorEventListener", FailValue},
    {"ZoketConnectorRegisterLocalSpeakerEventListener", FailValue},
    {"ZoketConnectorRegisterLocalWindowShareEventListener", FailValue},
    {"ZoketConnectorRegisterLogEventListener", FailValue},
    {"ZoketConnectorRegisterMessageEventListener", FailValue},
    {"ZoketConnectorRegisterParticipantEventListener", FailValue},
    {"ZoketConnectorRegisterRecoderInCallEventListener", FailValue},
    {"ZoketConnectorRegisterRemoteCameraEventListener", FailValue},
    {"ZoketConnectorRegisterRemoteMicrophoneEventListener", FailValue},
    {"ZoketConnectorRegisterRemoteWindowShareEventListener", FailValue},
    {"ZoketConnectorRegisterResourceManagerEventListener", FailValue},
    {"ZoketConnectorRegisterWebProxyEventListener", FailValue},
    {"ZoketConnectorSelectDefaultCamera", FailValue},
    {"ZoketConnectorSelectDefaultMicrophone", FailValue},
    {"ZoketConnectorSelectDefaultSpeaker", FailValue},
    {"ZoketConnectorSelectLocalCamera", FailValue},
    {"ZoketConnectorSelectLocalMicrophone", FailValue},
    {"ZoketConnectorSelectLocalMonitor", FailValue},
    {"ZoketConnectorSelectLocalSpeaker", FailValue},
    {"ZoketConnectorSelectLocalWindowShare", FailValue},
    {"ZoketConnectorSendChatMessage", FailValue},
    {"ZoketConnectorSetCameraPrivacy", FailValue},
    {"ZoketConnectorSetLocation", qel::bridge::ConnectorSetLocation},
    {"ZoketConnectorSetMicrophonePrivacy", FailValue},
    {"ZoketConnectorSetMode", FailValue},
    {"ZoketConnectorSetPreview", FailValue},
    {"ZoketConnectorSetSpeakerPrivacy", FailValue},
    {"ZoketConnectorSetViewAnimationSpeed", FailValue},
    {"ZoketConnectorSetViewBackgroundColor", FailValue},
    {"ZoketConnectorSetWebProxyAddressCredentials", qel::bridge::ConnectorSetWebProxyAddressCredentials},
    {"ZoketConnectorShowAudioMeters", FailValue},
    {"ZoketConnectorShowPreview", FailValue},
    {"ZoketConnectorShowViewAt", FailValue},
    {"ZoketConnectorShowViewLabel", FailValue},
    {"ZoketConnectorUnregisterLocalCameraEventListener", FailValue},
    {"ZoketConnectorUnregisterLocalMicrophoneEventListener", FailValue},
    {"ZoketConnectorUnregisterLocalMonitorEventListener", FailValue},
    {"ZoketConnectorUnregisterLocalSpeakerEventListener", FailValue},
    {"ZoketConnectorUnregisterLocalWindowShareEventListener", FailValue},
    {"ZoketConnectorUnregisterLogEventListener", FailValue},
    {"ZoketConnectorUnregisterMessageEventListener", FailValue},
    {"ZoketConnectorUnregisterParticipantEventListener", FailValue},
    {"ZoketConnectorUnregisterRecoderInCallEventListener", FailValue},
    {"ZoketConnectorUnregisterRemoteCameraEventListener", FailValue},
    {"ZoketConnectorUnregisterRemoteMicrophoneEventListener", FailValue},
    {"ZoketConnectorUnregisterRemoteWindowShareEventListener", FailValue},
    {"ZoketConnectorUnregisterResourceManagerEventListener", FailValue},
    {"ZoketConnectorUnregisterWebProxyEventListener", FailValue},
    {"ZoketConnectorOnAvailableResourcesChangedComplete", Released},
    {"ZoketConnectorOnChatMessageReceivedComplete", Released},
    {"ZoketConnectorOnDisconnectedComplete", qel::bridge::ConnectorRelease},
    {"ZoketConnectorOnDynamicParticipantChangedComplete", Released},
    {"ZoketConnectorOnFailureComplete", qel::bridge::ConnectorRelease},
    {"ZoketConnectorOnLocalCameraAddedComplete", Released},
    {"ZoketConnectorOnLocalCameraRemovedComplete", Released},
    {"ZoketConnectorOnLocalCameraSelectedComplete", Released},
    {"ZoketConnectorOnLocalCameraStateUpdatedComplete", Released},
    {"ZoketConnectorOnLocalMicrophoneAddedComplete", Released},
    {"ZoketConnectorOnLocalMicrophoneRemovedComplete", Released},
    {"ZoketConnectorOnLocalMicrophoneSelectedComplete", Released},
    {"ZoketConnectorOnLocalMicrophoneStateUpdatedComplete", Released},
    {"ZoketConnectorOnLocalMonitorAddedComplete", Released},
    {"ZoketConnectorOnLocalMonitorRemovedComplete", Released},
    {"ZoketConnectorOnLocalMonitorSelectedComplete", Released},
    {"ZoketConnectorOnLocalMonitorStateUpdatedComplete", Released},
    {"ZoketConnectorOnLocalSpeakerAddedComplete", Released},
    {"ZoketConnectorOnLocalSpeakerRemovedComplete", Released},
    {"ZoketConnectorOnLocalSpeakerSelectedComplete", Released},
    {"ZoketConnectorOnLocalSpeakerStateUpdatedComplete", Released},
    {"ZoketConnectorOnLocalWindowShareAddedComplete", Released},
    {"ZoketConnectorOnLocalWindowShareRemovedComplete", Released},
    {"ZoketConnectorOnLocalWindowShareSelectedComplete", Released},
    {"ZoketConnectorOnLocalWindowShareStateUpdatedComplete", Released},
    {"ZoketConnectorOnLogComplete", Released},
    {"ZoketConnectorOnLoudestParticipantChangedComplete", Released},
    {"ZoketConnectorOnMaxRemoteSourcesChangedComplete", Released},
    {"ZoketConnectorOnParticipantJoinedComplete", Released},
    {"ZoketConnectorOnParticipantLeftComplete", Released},
    {"ZoketConnectorOnRemoteCameraAddedComplete", Released},
    {"ZoketConnectorOnRemoteCameraRemovedComplete", Released},
    {"ZoketConnectorOnRemoteCameraStateUpdatedComplete", Released},
    {"ZoketConnectorOnRemoteMicrophoneAddedComplete", Released},
    {"ZoketConnectorOnRemoteMicrophoneRemovedComplete", Released},
    {"ZoketConnectorOnRemoteMicrophoneStateUpdatedComplete", Released},
    {"ZoketConnectorOnRemoteWindowShareAddedComplete", Released},
    {"ZoketConnectorOnRemoteWindowShareRemovedComplete", Released},
    {"ZoketConnectorOnRemoteWindowShareStateUpdatedComplete", Released},
    {"ZoketConnectorOnSuccessComplete", qel::bridge::ConnectorRelease},
    {"ZoketConnectorOnWebProxyCredentialsRequestComplete", Released},
    {"ZoketConnectorRecorderInCallComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kGateway[] = {
    {"ZoketGatewayConnect", qel::bridge::GatewayConnect},       {"ZoketGatewayDestruct", ReleaseGateway},
    {"ZoketGatewayDisconnect", qel::bridge::GatewayDisconnect}, {"ZoketGatewayOnDisconnectedComplete", ReleaseGateway},
    {"ZoketGatewayOnFailureComplete", ReleaseGateway},          {"ZoketGatewayOnSuccessComplete", ReleaseGateway},
};

constexpr ZoketScriptBridgeMethodRow kDevice[] = {
    {"ZoketDeviceDerivedEqual", FailValue}, {"ZoketDeviceDestruct", ReleaseDevice}, {"ZoketDeviceGetId", FailValue},
    {"ZoketDeviceGetName", FailValue},      {"ZoketDeviceGetType", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kLocalCamera[] = {
    {"ZoketLocalCameraAddToLocalRenderer", FailValue},
    {"ZoketLocalCameraAddToRemoteRenderer", FailValue},
    {"ZoketLocalCameraAllowRemoteCameraControl", FailValue},
    {"ZoketLocalCameraControlPTZ", FailValue},
    {"ZoketLocalCameraDestruct", Released},
    {"ZoketLocalCameraGetId", FailValue},
    {"ZoketLocalCameraGetName", FailValue},
    {"ZoketLocalCameraGetPosition", FailValue},
    {"ZoketLocalCameraGetPreviewLabel", FailValue},
    {"ZoketLocalCameraGetVideoCapabilities", FailValue},
    {"ZoketLocalCameraIsPaused", FailValue},
    {"ZoketLocalCameraIsSuspended", FailValue},
    {"ZoketLocalCameraRemoveFromLocalRenderer", FailValue},
    {"ZoketLocalCameraRemoveFromRemoteRenderer", FailValue},
    {"ZoketLocalCameraResume", Fail},
    {"ZoketLocalCameraSetAspectRatioConstraint", FailValue},
    {"ZoketLocalCameraSetBoundsConstraint", FailValue},
    {"ZoketLocalCameraSetCapabilitiesConstraint", FailValue},
    {"ZoketLocalCameraSetConstraints", FailValue},
    {"ZoketLocalCameraSetMaxConstraint", FailValue},
    {"ZoketLocalCameraSetPositionInLocalRenderer", FailValue},
    {"ZoketLocalCameraSetPreviewLabel", FailValue},
    {"ZoketLocalCameraShowCameraControl", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kLocalMicrophone[] = {
    {"ZoketLocalMicrophoneAddToLocalSpeaker", FailValue},
    {"ZoketLocalMicrophoneAddToRemoteSpeaker", FailValue},
    {"ZoketLocalMicrophoneDestruct", Released},
    {"ZoketLocalMicrophoneDisableDebugRecording", FailValue},
    {"ZoketLocalMicrophoneEnableDebugRecording", FailValue},
    {"ZoketLocalMicrophoneGetAutoGain", FailValue},
    {"ZoketLocalMicrophoneGetId", FailValue},
    {"ZoketLocalMicrophoneGetName", FailValue},
    {"ZoketLocalMicrophoneGetSignalType", FailValue},
    {"ZoketLocalMicrophoneGetVoiceProcessing", FailValue},
    {"ZoketLocalMicrophoneGetVolume", FailValue},
    {"ZoketLocalMicrophoneHideDebugDialog", Fail},
    {"ZoketLocalMicrophoneIsDebugRecordingEnabled", FailValue},
    {"ZoketLocalMicrophoneIsPaused", FailValue},
    {"ZoketLocalMicrophonePause", Fail},
    {"ZoketLocalMicrophonePlayTone", Fail},
    {"ZoketLocalMicrophoneRemoveFromLocalSpeaker", FailValue},
    {"ZoketLocalMicrophoneRemoveFromRemoteSpeaker", FailValue},
    {"ZoketLocalMicrophoneResume", Fail},
    {"ZoketLocalMicrophoneSetAutoGain", FailValue},
    {"ZoketLocalMicrophoneSetEchoCancellation", FailValue},
    {"ZoketLocalMicrophoneSetSignalType", FailValue},
    {"ZoketLocalMicrophoneSetVoiceProcessing", FailValue},
    {"ZoketLocalMicrophoneSetVolume", Fail},
    {"ZoketLocalMicrophoneShowDebugDialog", Fail},
};

constexpr ZoketScriptBridgeMethodRow kLocalMonitor[] = {
    {"ZoketLocalMonitorAddToLocalRenderer", FailValue},
    {"ZoketLocalMonitorAddToRemoteRenderer", FailValue},
    {"ZoketLocalMonitorClearConstraints", Fail},
    {"ZoketLocalMonitorDestruct", Released},
    {"ZoketLocalMonitorGetId", FailValue},
    {"ZoketLocalMonitorGetName", FailValue},
    {"ZoketLocalMonitorGetPreviewFrameDataUri", FailValue},
    {"ZoketLocalMonitorGetPreviewFrameDataUriAsync", FailValue},
    {"ZoketLocalMonitorPrecludeWindow", Fail},
    {"ZoketLocalMonitorRemoveFromLocalRenderer", FailValue},
    {"ZoketLocalMonitorRemoveFromRemoteRenderer", FailValue},
    {"ZoketLocalMonitorSetBoundsConstraints", FailValue},
    {"ZoketLocalMonitorSetCaptureInterval", FailValue},
    {"ZoketLocalMonitorSetDiscrerteConstraints", FailValue},
    {"ZoketLocalMonitorOnPreviewDataUriCompleteComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kLocalRenderer[] = {
    {"ZoketLocalRendererDestruct", qel::bridge::LocalRendererDestruct},
    {"ZoketLocalRendererGetId", qel::bridge::LocalRendererGetId},
    {"ZoketLocalRendererGetName", qel::bridge::LocalRendererGetName},
    {"ZoketLocalRendererIsPaused", qel::bridge::LocalRendererIsPaused},
    {"ZoketLocalRendererPause", qel::bridge::LocalRendererPause},
    {"ZoketLocalRendererResume", qel::bridge::LocalRendererResume},
    {"ZoketLocalRendererSetMaxStreams", qel::bridge::LocalRendererSetMaxStreams},
    {"ZoketLocalRendererSetPosition", qel::bridge::LocalRendererSetPosition},
};

constexpr ZoketScriptBridgeMethodRow kLocalSpeaker[] = {
    {"ZoketLocalSpeakerDestruct", Released},  {"ZoketLocalSpeakerGetId", FailValue},
    {"ZoketLocalSpeakerGetName", FailValue},  {"ZoketLocalSpeakerGetVolume", FailValue},
    {"ZoketLocalSpeakerIsPaused", FailValue}, {"ZoketLocalSpeakerPause", Fail},
    {"ZoketLocalSpeakerPlayTone", Fail},      {"ZoketLocalSpeakerResume", Fail},
    {"ZoketLocalSpeakerSetVolume", Fail},     {"ZoketLocalSpeakerStopSound", Fail},
};

constexpr ZoketScriptBridgeMethodRow kLocalWindowShare[] = {
    {"ZoketLocalWindowShareAddToLocalRenderer", FailValue},
    {"ZoketLocalWindowShareAddToRemoteRenderer", FailValue},
    {"ZoketLocalWindowShareClearConstraints", Fail},
    {"ZoketLocalWindowShareDestruct", Released},
    {"ZoketLocalWindowShareGetApplicationIconFrameDataUriAsync", FailValue},
    {"ZoketLocalWindowShareGetApplicationName", FailValue},
    {"ZoketLocalWindowShareGetId", FailValue},
    {"ZoketLocalWindowShareGetName", FailValue},
    {"ZoketLocalWindowShareGetPreviewFrameDataUriAsync", FailValue},
    {"ZoketLocalWindowShareGetProcessId", FailValue},
    {"ZoketLocalWindowShareIsApplicationNameSet", FailValue},
    {"ZoketLocalWindowShareIsNameSet", FailValue},
    {"ZoketLocalWindowShareRemoveFromLocalRenderer", FailValue},
    {"ZoketLocalWindowShareRemoveFromRemoteRenderer", FailValue},
    {"ZoketLocalWindowShareSetBoundsConstraints", FailValue},
    {"ZoketLocalWindowShareSetCapability", FailValue},
    {"ZoketLocalWindowShareSetDiscrerteConstraints", FailValue},
    {"ZoketLocalWindowShareOnApplicationIconDataUriCompleteComplete", Released},
    {"ZoketLocalWindowShareOnPreviewDataUriCompleteComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kRemoteCamera[] = {
    {"ZoketRemoteCameraAddToLocalRenderer", FailValue},
    {"ZoketRemoteCameraControlPTZ", FailValue},
    {"ZoketRemoteCameraDestruct", Released},
    {"ZoketRemoteCameraGetId", FailValue},
    {"ZoketRemoteCameraGetLocalRenderingStreamId", FailValue},
    {"ZoketRemoteCameraGetName", FailValue},
    {"ZoketRemoteCameraGetPosition", FailValue},
    {"ZoketRemoteCameraIsControllable", FailValue},
    {"ZoketRemoteCameraRemoveFromLocalRenderer", FailValue},
    {"ZoketRemoteCameraSetPositionInLocalRenderer", FailValue},
    {"ZoketRemoteCameraShowCameraControl", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kRemoteMicrophone[] = {
    {"ZoketRemoteMicrophoneAddToLocalSpeaker", FailValue},
    {"ZoketRemoteMicrophoneDestruct", Released},
    {"ZoketRemoteMicrophoneGetId", FailValue},
    {"ZoketRemoteMicrophoneGetName", FailValue},
    {"ZoketRemoteMicrophoneGetSignalType", FailValue},
    {"ZoketRemoteMicrophoneRemoveFromLocalSpeaker", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kRemoteRenderer[] = {
    {"ZoketRemoteRendererDestruct", Released},
    {"ZoketRemoteRendererGetId", FailValue},
    {"ZoketRemoteRendererGetName", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kRemoteSpeaker[] = {
    {"ZoketRemoteSpeakerDestruct", Released},
    {"ZoketRemoteSpeakerGetId", FailValue},
    {"ZoketRemoteSpeakerGetName", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kRemoteWindowShare[] = {
    {"ZoketRemoteWindowShareAddToLocalRenderer", FailValue},
    {"ZoketRemoteWindowShareDestruct", Released},
    {"ZoketRemoteWindowShareGetId", FailValue},
    {"ZoketRemoteWindowShareGetName", FailValue},
    {"ZoketRemoteWindowShareRemoveFromLocalRenderer", FailValue},
    {"ZoketRemoteWindowShareSetPositionInLocalRenderer", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kVirtualDeviceManager[] = {
    {"ZoketVirtualDeviceManagerDestruct", Released},
    {"ZoketVirtualDeviceManagerLocalCameraEvent", FailValue},
    {"ZoketVirtualDeviceManagerLocalMicrophoneEvent", FailValue},
    {"ZoketVirtualDeviceManagerLocalSpeakerEvent", FailValue},
    {"ZoketVirtualDeviceManagerMediaFailedEvent", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kVirtualShareManager[] = {
    {"ZoketVirtualShareManagerDestruct", Released},
    {"ZoketVirtualShareManagerLocalMonitorEvent", FailValue},
    {"ZoketVirtualShareManagerLocalWindowShareEvent", FailValue},
    {"ZoketVirtualShareManagerMediaFailedEvent", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kCall[] = {
    {"ZoketCallAccept", FailValue},
    {"ZoketCallDestruct", Released},
    {"ZoketCallGetId", FailValue},
    {"ZoketCallGetParticipants", FailValue},
    {"ZoketCallGetRemoteRenderers", FailValue},
    {"ZoketCallGetRemoteSpeakers", FailValue},
    {"ZoketCallGetSubject", FailValue},
    {"ZoketCallGetUser", FailValue},
    {"ZoketCallHangUp", Fail},
    {"ZoketCallInitiate", FailValue},
    {"ZoketCallRegisterMessageEventListener", FailValue},
    {"ZoketCallRegisterSubjectEventListener", FailValue},
    {"ZoketCallReject", Fail},
    {"ZoketCallSendMessage", FailValue},
    {"ZoketCallSetSubject", FailValue},
    {"ZoketCallOnEndedComplete", Released},
    {"ZoketCallOnInitiatedComplete", Released},
    {"ZoketCallOnMessageAcknowledgedComplete", Released},
    {"ZoketCallOnMessageReadComplete", Released},
    {"ZoketCallOnMessageReceivedComplete", Released},
    {"ZoketCallOnMessageTypingIndicationComplete", Released},
    {"ZoketCallOnSetSubjectComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kEndpoint[] = {
    {"ZoketEndpointAssignViewToLocalCamera", FailValue},
    {"ZoketEndpointAssignViewToRemoteCamera", FailValue},
    {"ZoketEndpointAssignViewToRemoteWindowShare", FailValue},
    {"ZoketEndpointCompressLogs", qel::bridge::EndpointCompressLogs},
    {"ZoketEndpointConstruct", qel::bridge::EndpointConstruct},
    {"ZoketEndpointCreateRenderer", FailValue},
    {"ZoketEndpointCreateRendererFromViewId", qel::bridge::EndpointCreateRendererFromViewId},
    {"ZoketEndpointCycleCamera", FailValue},
    {"ZoketEndpointCycleMicrophone", FailValue},
    {"ZoketEndpointCycleSpeaker", FailValue},
    {"ZoketEndpointDestruct", qel::bridge::EndpointDestruct},
    {"ZoketEndpointDisable", qel::bridge::EndpointDisable},
    {"ZoketEndpointDisableDebug", qel::bridge::EndpointDisableDebug},
    {"ZoketEndpointEnableDebug", qel::bridge::EndpointEnableDebug},
    {"ZoketEndpointEnableFileLogger", qel::bridge::EndpointEnableFileLogger},
    {"ZoketEndpointGetApplicationTag", qel::bridge::EndpointGetApplicationTag},
    {"ZoketEndpointGetId", qel::bridge::EndpointGetId},
    {"ZoketEndpointGetStats", FailValue},
    {"ZoketEndpointGetStatsJson", FailValue},
    {"ZoketEndpointHideView", FailValue},
    {"ZoketEndpointIsDebugEnabled", qel::bridge::EndpointIsDebugEnabled},
    {"ZoketEndpointLocalCameraSelectAdvanced", Fail},
    {"ZoketEndpointLocalCameraUnselectAdvanced", Fail},
    {"ZoketEndpointLocalMicrophoneSelectAdvanced", Fail},
    {"ZoketEndpointLocalMicrophoneUnselectAdvanced", Fail},
    {"ZoketEndpointLocalMonitorSelectAdvanced", Fail},
    {"ZoketEndpointLocalMonitorUnselectAdvanced", Fail},
    {"ZoketEndpointLocalRendererSelectAdvanced", Fail},
    {"ZoketEndpointLocalRendererUnselectAdvanced", Fail},
    {"ZoketEndpointLocalSpeakerSelectAdvanced", Fail},
    {"ZoketEndpointLocalSpeakerUnselectAdvanced", Fail},
    {"ZoketEndpointLocalWindowShareSelectAdvanced", Fail},
    {"ZoketEndpointLocalWindowShareUnselectAdvanced", Fail},
    {"ZoketEndpointRegisterLocalCameraEventListener", FailValue},
    {"ZoketEndpointRegisterLocalMicrophoneEventListener", FailValue},
    {"ZoketEndpointRegisterLocalMonitorEventListener", FailValue},
    {"ZoketEndpointRegisterLocalRendererEventListener", FailValue},
    {"ZoketEndpointRegisterLocalSpeakerEventListener", FailValue},
    {"ZoketEndpointRegisterLocalWindowShareEventListener", FailValue},
    {"ZoketEndpointRegisterLogEventListener", qel::bridge::EndpointRegisterLogEventListener},
    {"ZoketEndpointRegisterRemoteCameraEventListener", FailValue},
    {"ZoketEndpointRegisterRemoteMicrophoneEventListener", FailValue},
    {"ZoketEndpointRegisterRemoteRendererEventListener", FailValue},
    {"ZoketEndpointRegisterRemoteSpeakerEventListener", FailValue},
    {"ZoketEndpointRegisterRemoteWindowShareEventListener", FailValue},
    {"ZoketEndpointRemoveRenderer", Fail},
    {"ZoketEndpointSelectDefaultCamera", FailValue},
    {"ZoketEndpointSelectDefaultMicrophone", FailValue},
    {"ZoketEndpointSelectDefaultSpeaker", FailValue},
    {"ZoketEndpointSelectLocalCamera", FailValue},
    {"ZoketEndpointSelectLocalMicrophone", FailValue},
    {"ZoketEndpointSelectLocalMonitor", FailValue},
    {"ZoketEndpointSelectLocalSpeaker", FailValue},
    {"ZoketEndpointSelectLocalWindowShare", FailValue},
    {"ZoketEndpointSetApplicationTag", qel::bridge::EndpointSetApplicationTag},
    {"ZoketEndpointSetCameraPrivacy", FailValue},
    {"ZoketEndpointSetConsoleLoggerFilter", qel::bridge::EndpointSetConsoleLoggerFilter},
    {"ZoketEndpointSetConsoleLoggerLevelAndCategory", qel::bridge::EndpointSetConsoleLoggerLevelAndCategory},
    {"ZoketEndpointSetDebugFilter", qel::bridge::EndpointSetDebugFilter},
    {"ZoketEndpointSetFileLoggerFilter", qel::bridge::EndpointSetFileLoggerFilter},
    {"ZoketEndpointSetFileLoggerLevelAndCategory", qel::bridge::EndpointSetFileLoggerLevelAndCategory},
    {"ZoketEndpointSetLocation", FailValue},
    {"ZoketEndpointSetMicrophonePrivacy", FailValue},
    {"ZoketEndpointSetMode", FailValue},
    {"ZoketEndpointSetPoolId", FailValue},
    {"ZoketEndpointSetPreview", FailValue},
    {"ZoketEndpointSetSpeakerPrivacy", FailValue},
    {"ZoketEndpointSetViewAnimationSpeed", FailValue},
    {"ZoketEndpointSetViewBackgroundColor", FailValue},
    {"ZoketEndpointShowAudioMeters", FailValue},
    {"ZoketEndpointShowPreview", FailValue},
    {"ZoketEndpointShowViewAt", FailValue},
    {"ZoketEndpointShowViewLabel", FailValue},
    {"ZoketEndpointStartDeviceDetection", FailValue},
    {"ZoketEndpointStartLocationDetection", FailValue},
    {"ZoketEndpointStartShareDetection", FailValue},
    {"ZoketEndpointStopDeviceDetection", Fail},
    {"ZoketEndpointStopLocationDetection", Fail},
    {"ZoketEndpointStopShareDetection", Fail},
    {"ZoketEndpointUnregisterLocalCameraEventListener", FailValue},
    {"ZoketEndpointUnregisterLocalMicrophoneEventListener", FailValue},
    {"ZoketEndpointUnregisterLocalMonitorEventListener", FailValue},
    {"ZoketEndpointUnregisterLocalRendererEventListener", FailValue},
    {"ZoketEndpointUnregisterLocalSpeakerEventListener", FailValue},
    {"ZoketEndpointUnregisterLocalWindowShareEventListener", FailValue},
    {"ZoketEndpointUnregisterLogEventListener", qel::bridge::EndpointUnregisterLogEventListener},
    {"ZoketEndpointUnregisterRemoteCameraEventListener", FailValue},
    {"ZoketEndpointUnregisterRemoteMicrophoneEventListener", FailValue},
    {"ZoketEndpointUnregisterRemoteRendererEventListener", FailValue},
    {"ZoketEndpointUnregisterRemoteSpeakerEventListener", FailValue},
    {"ZoketEndpointUnregisterRemoteWindowShareEventListener", FailValue},
    {"ZoketEndpointOnLocalCameraAddedComplete", Released},
    {"ZoketEndpointOnLocalCameraRemovedComplete", Released},
    {"ZoketEndpointOnLocalCameraSelectedComplete", Released},
    {"ZoketEndpointOnLocalCameraStateUpdatedComplete", Released},
    {"ZoketEndpointOnLocalMicrophoneAddedComplete", Released},
    {"ZoketEndpointOnLocalMicrophoneRemovedComplete", Released},
    {"ZoketEndpointOnLocalMicrophoneSelectedComplete", Released},
    {"ZoketEndpointOnLocalMicrophoneStateUpdatedComplete", Released},
    {"ZoketEndpointOnLocalMonitorAddedComplete", Released},
    {"ZoketEndpointOnLocalMonitorRemovedComplete", Released},
    {"ZoketEndpointOnLocalMonitorSelectedComplete", Released},
    {"ZoketEndpointOnLocalMonitorStateUpdatedComplete", Released},
    {"ZoketEndpointOnLocalRendererAddedComplete", Released},
    {"ZoketEndpointOnLocalRendererRemovedComplete", Released},
    {"ZoketEndpointOnLocalRendererSelectedComplete", Released},
    {"ZoketEndpointOnLocalRendererStateUpdatedComplete", Released},
    {"ZoketEndpointOnLocalSpeakerAddedComplete", Released},
    {"ZoketEndpointOnLocalSpeakerRemovedComplete", Released},
    {"ZoketEndpointOnLocalSpeakerSelectedComplete", Released},
    {"ZoketEndpointOnLocalSpeakerStateUpdatedComplete", Released},
    {"ZoketEndpointOnLocalWindowShareAddedComplete", Released},
    {"ZoketEndpointOnLocalWindowShareRemovedComplete", Released},
    {"ZoketEndpointOnLocalWindowShareSelectedComplete", Released},
    {"ZoketEndpointOnLocalWindowShareStateUpdatedComplete", Released},
    {"ZoketEndpointOnLogComplete", qel::bridge::EndpointAcknowledge},
    {"ZoketEndpointOnLogCompressionCompleteComplete", qel::bridge::EndpointAcknowledge},
    {"ZoketEndpointOnRemoteCameraAddedComplete", Released},
    {"ZoketEndpointOnRemoteCameraRemovedComplete", Released},
    {"ZoketEndpointOnRemoteCameraStateUpdatedComplete", Released},
    {"ZoketEndpointOnRemoteMicrophoneAddedComplete", Released},
    {"ZoketEndpointOnRemoteMicrophoneRemovedComplete", Released},
    {"ZoketEndpointOnRemoteMicrophoneStateUpdatedComplete", Released},
    {"ZoketEndpointOnRemoteRendererAddedComplete", Released},
    {"ZoketEndpointOnRemoteRendererRemovedComplete", Released},
    {"ZoketEndpointOnRemoteSpeakerAddedComplete", Released},
    {"ZoketEndpointOnRemoteSpeakerRemovedComplete", Released},
    {"ZoketEndpointOnRemoteWindowShareAddedComplete", Released},
    {"ZoketEndpointOnRemoteWindowShareRemovedComplete", Released},
    {"ZoketEndpointOnRemoteWindowShareStateUpdatedComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kConsoleLogger[] = {
    {"ZoketConsoleLoggerGetBase", EmptyData},
};

constexpr ZoketScriptBridgeMethodRow kParticipant[] = {
    {"ZoketParticipantDestruct", qel::bridge::ParticipantDestruct},
    {"ZoketParticipantGetContact", FailValue},
    {"ZoketParticipantGetId", qel::bridge::ParticipantGetId},
    {"ZoketParticipantGetName", qel::bridge::ParticipantGetName},
    {"ZoketParticipantGetUserId", qel::bridge::ParticipantGetUserId},
    {"ZoketParticipantIsHidden", qel::bridge::ParticipantIsHidden},
    {"ZoketParticipantIsLocal", qel::bridge::ParticipantIsLocal},
    {"ZoketParticipantIsRecording", qel::bridge::ParticipantIsRecording},
    {"ZoketParticipantIsSelectable", qel::bridge::ParticipantIsSelectable},
};

constexpr ZoketScriptBridgeMethodRow kRoom[] = {
    {"ZoketRoomAcceptIncoming", qel::bridge::RoomAcceptIncoming},
    {"ZoketRoomAcquireMediaRoute", qel::bridge::RoomAcquireMediaRoute},
    {"ZoketRoomAddLocalCamera", Fail},
    {"ZoketRoomAddLocalMicrophone", Fail},
    {"ZoketRoomAddLocalMonitor", Fail},
    {"ZoketRoomAddLocalRenderer", Fail},
    {"ZoketRoomAddLocalSpeaker", Fail},
    {"ZoketRoomAddLocalWindowShare", Fail},
    {"ZoketRoomDelete", qel::bridge::RoomDelete},
    {"ZoketRoomDestruct", qel::bridge::RoomDestruct},
    {"ZoketRoomDisableMedia", qel::bridge::RoomDisableMedia},
    {"ZoketRoomEnableMedia", qel::bridge::RoomEnableMedia},
    {"ZoketRoomEnter", qel::bridge::RoomEnter},
    {"ZoketRoomGetHistory", qel::bridge::RoomGetHistory},
    {"ZoketRoomGetHistoryById", qel::bridge::RoomGetHistoryById},
    {"ZoketRoomGetHistoryByTime", qel::bridge::RoomGetHistoryByTime},
    {"ZoketRoomGetId", qel::bridge::RoomGetId},
    {"ZoketRoomGetRoomProperties", qel::bridge::RoomGetRoomProperties},
    {"ZoketRoomGetSelectedLocalCameras", Fail},
    {"ZoketRoomGetSelectedLocalMicrophones", Fail},
    {"ZoketRoomGetSelectedLocalMonitors", Fail},
    {"ZoketRoomGetSelectedLocalRenderers", Fail},
    {"ZoketRoomGetSelectedLocalSpeakers", Fail},
    {"ZoketRoomGetSelectedLocalWindowShares", Fail},
    {"ZoketRoomGetStats", FailValue},
    {"ZoketRoomGetType", qel::bridge::RoomGetType},
    {"ZoketRoomGetUser", qel::bridge::RoomGetUser},
    {"ZoketRoomGetUserData", qel::bridge::RoomGetUserData},
    {"ZoketRoomHideStatisticsDialog", Fail},
    {"ZoketRoomInvite", qel::bridge::RoomInvite},
    {"ZoketRoomInviteAll", qel::bridge::RoomInviteAll},
    {"ZoketRoomInviteN", qel::bridge::RoomInviteN},
    {"ZoketRoomLeave", qel::bridge::RoomLeave},
    {"ZoketRoomMessageSearch", qel::bridge::RoomMessageSearch},
    {"ZoketRoomRegisterMessageEventListener", qel::bridge::RoomRegisterMessageEventListener},
    {"ZoketRoomRegisterParticipantEventListener", qel::bridge::RoomRegisterParticipantEventListener},
    {"ZoketRoomRegisterRecoderInCallEventListener", FailValue},
    {"ZoketRoomRegisterResourceManagerEventListener", qel::bridge::RoomRegisterResourceManagerEventListener},
    {"ZoketRoomRegisterRoomPropertiesEventListener", qel::bridge::RoomRegisterRoomPropertiesEventListener},
    {"ZoketRoomRegisterSubjectEventListener", qel::bridge::RoomRegisterSubjectEventListener},
    {"ZoketRoomRejectIncoming", qel::bridge::RoomRejectIncoming},
    {"ZoketRoomRemoveLocalCamera", Fail},
    {"ZoketRoomRemoveLocalMicrophone", Fail},
    {"ZoketRoomRemoveLocalMonitor", Fail},
    {"ZoketRoomRemoveLocalRenderer", Fail},
    {"ZoketRoomRemoveLocalSpeaker", Fail},
    {"ZoketRoomRemoveLocalWindowShare", Fail},
    {"ZoketRoomSendMessage", qel::bridge::RoomSendMessage},
    {"ZoketRoomSendMessageAcknowledged", qel::bridge::RoomSendMessageAcknowledged},
    {"ZoketRoomSendMessageTypingIndication", qel::bridge::RoomSendMessageTypingIndication},
    {"ZoketRoomSetDynamicGenerationPosition", FailValue},
    {"ZoketRoomSetDynamicLocalRenderer", FailValue},
    {"ZoketRoomSetFavorite", qel::bridge::RoomSetFavorite},
    {"ZoketRoomSetMaxAudioSources", qel::bridge::RoomSetMaxAudioSources},
    {"ZoketRoomSetMaxVideoSources", qel::bridge::RoomSetMaxVideoSources},
    {"ZoketRoomSetRoomProperties", qel::bridge::RoomSetRoomProperties},
    {"ZoketRoomSetSubject", qel::bridge::RoomSetSubject},
    {"ZoketRoomSetUserData", qel::bridge::RoomSetUserData},
    {"ZoketRoomShowStatisticsDialog", Fail},
    {"ZoketRoomUnregisterMessageEventListener", qel::bridge::RoomUnregisterMessageEventListener},
    {"ZoketRoomUnregisterParticipantEventListener", qel::bridge::RoomUnregisterParticipantEventListener},
    {"ZoketRoomUnregisterRecoderInCallEventListener", FailValue},
    {"ZoketRoomUnregisterResourceManagerEventListener", qel::bridge::RoomUnregisterResourceManagerEventListener},
    {"ZoketRoomUnregisterRoomPropertiesEventListener", qel::bridge::RoomUnregisterRoomPropertiesEventListener},
    {"ZoketRoomUnregisterSubjectEventListener", qel::bridge::RoomUnregisterSubjectEventListener},
    {"ZoketRoomOnAvailableResourcesChangedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnDeleteResultComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnDynamicParticipantChangedComplete", Released},
    {"ZoketRoomOnEnteredComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnExitedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnGetHistoryResultsComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnGetRoomPropertiesResultComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnLoudestParticipantChangedComplete", Released},
    {"ZoketRoomOnMaxRemoteSourcesChangedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMediaDisabledComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMediaEnabledComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMediaFailedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMediaRouteAcquiredComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMessageAcknowledgedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMessageReadComplete", qel::bridge::RoomParticipantAcknowledge},
    {"ZoketRoomOnMessageReceivedComplete", qel::bridge::RoomParticipantAcknowledge},
    {"ZoketRoomOnMessageSearchResultsComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnMessageTypingIndicationComplete", qel::bridge::RoomParticipantAcknowledge},
    {"ZoketRoomOnParticipantJoinedComplete", qel::bridge::RoomParticipantAcknowledge},
    {"ZoketRoomOnParticipantLeftComplete", qel::bridge::RoomParticipantAcknowledge},
    {"ZoketRoomOnRoomPropertiesChangedComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnSetFavoriteResultComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnSetRoomPropertiesResultComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomOnSetSubjectComplete", qel::bridge::RoomAcknowledge},
    {"ZoketRoomRecorderInCallComplete", Released},
};

constexpr ZoketScriptBridgeMethodRow kUser[] = {
    {"ZoketUserAddRosterContact", qel::bridge::UserAddRosterContact},
    {"ZoketUserAdvancedSearchRooms", qel::bridge::UserAdvancedSearchRooms},
    {"ZoketUserAdvancedSearchUsers", qel::bridge::UserAdvancedSearchUsers},
    {"ZoketUserAllowSubscriber", qel::bridge::UserAllowSubscriber},
    {"ZoketUserBlockSubscriber", qel::bridge::UserBlockSubscriber},
    {"ZoketUserConstruct", qel::bridge::UserConstruct},
    {"ZoketUserCreateCall", FailValue},
    {"ZoketUserCreateRoomFromId", qel::bridge::UserCreateRoomFromId},
    {"ZoketUserCreateRoomWithId", qel::bridge::UserCreateRoomWithId},
    {"ZoketUserCreateTopicRoom", qel::bridge::UserCreateTopicRoom},
    {"ZoketUserDestruct", qel::bridge::UserDestruct},
    {"ZoketUserGetContact", qel::bridge::UserGetContact},
    {"ZoketUserGetConversationRoom", qel::bridge::UserGetConversationRoom},
    {"ZoketUserGetCurrentRoster", qel::bridge::UserGetCurrentRoster},
    {"ZoketUserGetEndpoint", qel::bridge::UserGetEndpoint},
    {"ZoketUserGetFavoriteRooms", qel::bridge::UserGetFavoriteRooms},
    {"ZoketUserGetId", qel::bridge::UserGetId},
    {"ZoketUserGetRecentRooms", qel::bridge::UserGetRecentRooms},
    {"ZoketUserGetStats", qel::bridge::UserGetStats},
    {"ZoketUserLogin", qel::bridge::UserLogin},
    {"ZoketUserLoginAsGuest", qel::bridge::UserLoginAsGuest},
    {"ZoketUserLoginWithAccessToken", qel::bridge::UserLoginWithAccessToken},
    {"ZoketUserLoginWithRefreshToken", qel::bridge::UserLoginWithRefreshToken},
    {"ZoketUserLoginWithTenantToken", qel::bridge::UserLoginWithTenantToken},
    {"ZoketUserLogout", qel::bridge::UserLogout},
    {"ZoketUserRegisterCallEventListener", FailValue},
    {"ZoketUserRegisterContactEventListener", qel::bridge::UserRegisterContactEventListener},
    {"ZoketUserRegisterRoomEventListener", qel::bridge::UserRegisterRoomEventListener},
    {"ZoketUserRemoveRosterContact", qel::bridge::UserRemoveRosterContact},
    {"ZoketUserSearchConversationRooms", qel::bridge::UserSearchConversationRooms},
    {"ZoketUserSearchRooms", qel::bridge::UserSearchRooms},
    {"ZoketUserSearchRoomsWithName", qel::bridge::UserSearchRoomsWithName},
    {"ZoketUserSearchRoomsWithOwner", qel::bridge::UserSearchRoomsWithOwner},
    {"ZoketUserSearchRoomsWithSubject", qel::bridge::UserSearchRoomsWithSubject},
    {"ZoketUserSearchTopicRooms", qel::bridge::UserSearchTopicRooms},
    {"ZoketUserSearchUsers", qel::bridge::UserSearchUsers},
    {"ZoketUserSetCA", qel::bridge::UserSetCA},
    {"ZoketUserSetDisplayName", qel::bridge::UserSetDisplayName},
    {"ZoketUserSetWebProxyAddressCredentials", qel::bridge::UserSetWebProxyAddressCredentials},
    {"ZoketUserUnregisterCallEventListener", FailValue},
    {"ZoketUserUnregisterContactEventListener", qel::bridge::UserUnregisterContactEventListener},
    {"ZoketUserUnregisterRoomEventListener", qel::bridge::UserUnregisterRoomEventListener},
    {"ZoketUserUpdatePresence", qel::bridge::UserUpdatePresence},
    {"ZoketUserOnCallCreatedComplete", Released},
    {"ZoketUserOnCallCreatedByInviteComplete", Released},
    {"ZoketUserOnConnectionStatusChangedComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnFavoriteRoomResultsComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnGetContactResultComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnLoggedOutComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnLoginCompleteComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnRecentRoomResultsComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnRemoveRosterContactComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnRoomCreatedComplete", qel::bridge::UserRoomAcknowledge},
    {"ZoketUserOnRoomCreatedByInviteComplete", qel::bridge::UserRoomAcknowledge},
    {"ZoketUserOnRoomSearchResultsComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnTokenReceivedComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnUpdateRosterContactComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnUpdateSelfComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnUserSearchResultsComplete", qel::bridge::UserAcknowledge},
    {"ZoketUserOnWebProxyCredentialsRequestComplete", qel::bridge::UserAcknowledge},
};

constexpr ZoketScriptBridgeMethodRow kMeeting[] = {
    {"ZoketMeetingAddAttendee", FailValue},
    {"ZoketMeetingDestruct", Released},
    {"ZoketMeetingGetAttendees", FailValue},
    {"ZoketMeetingGetAttendeesByRole", FailValue},
    {"ZoketMeetingGetBody", FailValue},
    {"ZoketMeetingGetEndDateTime", FailValue},
    {"ZoketMeetingGetId", FailValue},
    {"ZoketMeetingGetLocation", FailValue},
    {"ZoketMeetingGetOwnerEmail", FailValue},
    {"ZoketMeetingGetOwnerName", FailValue},
    {"ZoketMeetingGetStartDateTime", FailValue},
    {"ZoketMeetingGetSubject", FailValue},
    {"ZoketMeetingGetType", FailValue},
    {"ZoketMeetingGetZoketMeetingRoomId", FailValue},
    {"ZoketMeetingRemoveAttendee", FailValue},
    {"ZoketMeetingRespondToInvite", FailValue},
    {"ZoketMeetingRetrieveBody", FailValue},
};

constexpr ZoketScriptBridgeMethodRow kMeetingFeedback[] = {
    {"ZoketMeetingFeedbackConstruct", Fail},
    {"ZoketMeetingFeedbackDestruct", Released},
    {"ZoketMeetingFeedbackMeetingAttendeeAddedComplete", Released},
    {"ZoketMeetingFeedbackMeetingAttendeeRemovedComplete", Released},
};

constexpr ZoketScriptBridgeMethodFamily kFamilies[] = {
    {"", kBridge, std::size(kBridge)},
    {"ZoketCalendarManager", kCalendarManager, std::size(kCalendarManager)},
    {"ZoketCalendarManagerFeedback", kCalendarManagerFeedback, std::size(kCalendarManagerFeedback)},
    {"ZoketCalendar", kCalendar, std::size(kCalendar)},
    {"ZoketCalendarFeedback", kCalendarFeedback, std::size(kCalendarFeedback)},
    {"ZoketConnector", kConnector, std::size(kConnector)},
    {"ZoketGateway", kGateway, std::size(kGateway)},
    {"ZoketDevice", kDevice, std::size(kDevice)},
    {"ZoketLocalCamera", kLocalCamera, std::size(kLocalCamera)},
    {"ZoketLocalMicrophone", kLocalMicrophone, std::size(kLocalMicrophone)},
    {"ZoketLocalMonitor", kLocalMonitor, std::size(kLocalMonitor)},
    {"ZoketLocalRenderer", kLocalRenderer, std::size(kLocalRenderer)},
    {"ZoketLocalSpeaker", kLocalSpeaker, std::size(kLocalSpeaker)},
    {"ZoketLocalWindowShare", kLocalWindowShare, std::size(kLocalWindowShare)},
    {"ZoketRemoteCamera", kRemoteCamera, std::size(kRemoteCamera)},
    {"ZoketRemoteMicrophone", kRemoteMicrophone, std::size(kRemoteMicrophone)},
    {"ZoketRemoteRenderer", kRemoteRenderer, std::size(kRemoteRenderer)},
    {"ZoketRemoteSpeaker", kRemoteSpeaker, std::size(kRemoteSpeaker)},
    {"ZoketRemoteWindowShare", kRemoteWindowShare, std::size(kRemoteWindowShare)},
    {"ZoketVirtualDeviceManager", kVirtualDeviceManager, std::size(kVirtualDeviceManager)},
    {"ZoketVirtualShareManager", kVirtualShareManager, std::size(kVirtualShareManager)},
    {"ZoketCall", kCall, std::size(kCall)},
    {"ZoketEndpoint", kEndpoint, std::size(kEndpoint)},
    {"ZoketConsoleLogger", kConsoleLogger, std::size(kConsoleLogger)},
    {"ZoketParticipant", kParticipant, std::size(kParticipant)},
    {"ZoketRoom", kRoom, std::size(kRoom)},
    {"ZoketUser", kUser, std::size(kUser)},
    {"ZoketMeeting", kMeeting, std::size(kMeeting)},
    {"ZoketMeetingFeedback", kMeetingFeedback, std::size(kMeetingFeedback)},
};

// The method table is built here, when the module is compiled: each row
// goes to the first free slot from its name's hash (h * 33 + byte over
// signed bytes, as QelStringHash) on. With at least twice as many slots as
// rows, a look-up, found or not, ends after a few slots.
constexpr QelSizeT kRowCount = [] {
  QelSizeT count = 0;
  for (const ZoketScriptBridgeMethodFamily& family : kFamilies) count += family.count;
  return count;
}();
constexpr QelSizeT kSlotCount = std::bit_ceil(2 * kRowCount);

constexpr QelUint NameHash(const char* name, QelSizeT length) {
  QelUint hash = 0;
  for (QelSizeT i = 0; i < length; ++i) hash = hash * 33 + static_cast<QelUint>(static_cast<signed char>(name[i]));
  return hash;
}

constexpr QelSizeT NameLength(const char* name) { return std::char_traits<char>::length(name); }

constexpr bool SameName(const char* name, const char* other) {
  return std::char_traits<char>::compare(name, other, NameLength(name) + 1) == 0;
}

struct MethodSlots {
  std::array<const ZoketScriptBridgeMethodRow*, kSlotCount> slots{};
  QelSizeT duplicates = 0;
};

constexpr MethodSlots PlaceRows() {
  MethodSlots placed;
  for (const ZoketScriptBridgeMethodFamily& family : kFamilies) {
    for (QelSizeT i = 0; i < family.count; ++i) {
      const ZoketScriptBridgeMethodRow* row = &family.rows[i];
      QelSizeT slot = NameHash(row->name, NameLength(row->name)) & (kSlotCount - 1);
      for (; placed.slots[slot] != nullptr; slot = (slot + 1) & (kSlotCount - 1)) {
        if (SameName(placed.slots[slot]->name, row->name)) ++placed.duplicates;
      }
      placed.slots[slot] = row;
    }
  }
  return placed;
}

constexpr MethodSlots kSlots = PlaceRows();
static_assert(kSlots.duplicates == 0, "a method name is in the table twice");

constexpr ZoketScriptBridgeMethodTable kTable = {kSlots.slots.data(), kSlotCount};

}  // namespace

const ZoketScriptBridgeMethodTable* ZoketScriptBridgeGetMethodTable(void) { return &kTable; }

ZoketScriptBridgeHandler qel::bridge::FindMethod(const ZoketScriptBridgeMethodTable* table, const char* name,
                                                 QelSizeT length) {
  const QelSizeT mask = table->slotCount - 1;
  for (QelSizeT slot = NameHash(name, length) & mask;; slot = (slot + 1) & mask) {
    const ZoketScriptBridgeMethodRow* row = table->slots[slot];
    if (row == nullptr) return nullptr;
    if (std::strlen(row->name) == length && std::memcmp(row->name, name, length) == 0) return row->handler;
  }
}

const ZoketScriptBridgeMethodFamily* qel::bridge::MethodFamilies(QelSizeT* count) {
  *count = std::size(kFamilies);
  return kFamilies;
}
