// A conference room of the client API: a multi-user room or a conversation
// of one signed-in user, over the media engine's room. The user makes it; the
// page (or the connector) enters it, acquires its media route, enables its
// media, chats in it, reads and writes its properties, and leaves it. The
// engine's reports become the room's callbacks; they run on network threads
// with none of the room's locks held, each under a strong reference to the
// room, and never revive a room whose last handle is gone.
//
// Requests answer false when refused and then call nothing; a refused media
// request leaves the room in the state it had before the call.
#pragma once

#include "Api/Records/ZoketChatMessage.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Api/ZoketApiHandle.h"
#include "Api/ZoketRoomHandle.h"
#include "Api/ZoketUser.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"

struct QelCsZoketProxyUdpTransport;
struct QelSharedPtr_QelRoomImpl;
typedef QelSharedPtr_QelRoomImpl QelRoom;
// A remote participant of the room; null while the room keeps no
// participants of its own.
struct QelSharedPtr_ZoketParticipantImpl;
typedef QelSharedPtr_ZoketParticipantImpl ZoketParticipant;

typedef QelInt ZoketRoomState;
enum : ZoketRoomState {
  ZOKET_ROOMSTATE_Creating = 0,
  ZOKET_ROOMSTATE_Created = 1,
  ZOKET_ROOMSTATE_Entering = 2,
  ZOKET_ROOMSTATE_Entered = 3,
  ZOKET_ROOMSTATE_MediaRouteAcquiring = 4,
  ZOKET_ROOMSTATE_MediaRouteAcquired = 5,
  ZOKET_ROOMSTATE_MediaEnabling = 6,
  ZOKET_ROOMSTATE_MediaEnabled = 7,
  ZOKET_ROOMSTATE_MediaDisabling = 8,
  ZOKET_ROOMSTATE_MediaDisabled = 9,
  ZOKET_ROOMSTATE_Exiting = 10,
  ZOKET_ROOMSTATE_Exited = 11,
};

// ZoketRoomType: the room information record's.

typedef QelInt ZoketRoomEnterResult;
enum : ZoketRoomEnterResult {
  ZOKET_ROOMENTERRESULT_OK = 0,
  ZOKET_ROOMENTERRESULT_Cancelled = 1,
  ZOKET_ROOMENTERRESULT_NoResponse = 2,
  ZOKET_ROOMENTERRESULT_InvalidPassword = 3,
  ZOKET_ROOMENTERRESULT_UnknownRoom = 4,
  ZOKET_ROOMENTERRESULT_RoomFull = 5,
  ZOKET_ROOMENTERRESULT_NotMember = 6,
  ZOKET_ROOMENTERRESULT_Banned = 7,
  ZOKET_ROOMENTERRESULT_MiscLocalError = 8,
  ZOKET_ROOMENTERRESULT_MiscRemoteError = 9,
};

typedef QelInt ZoketRoomExitReason;
enum : ZoketRoomExitReason {
  ZOKET_ROOMEXITREASON_Left = 0,
  ZOKET_ROOMEXITREASON_ConnectionLost = 1,
  ZOKET_ROOMEXITREASON_SessionConnectionLost = 2,
  ZOKET_ROOMEXITREASON_MembershipConnectionLost = 3,
  ZOKET_ROOMEXITREASON_NoResponse = 4,
  ZOKET_ROOMEXITREASON_ProtocolViolation = 5,
  ZOKET_ROOMEXITREASON_Booted = 6,
  ZOKET_ROOMEXITREASON_ShuttingDown = 7,
  ZOKET_ROOMEXITREASON_MiscLocalError = 8,
  ZOKET_ROOMEXITREASON_MiscRemoteError = 9,
};

typedef QelInt ZoketRoomMediaFailReason;
enum : ZoketRoomMediaFailReason {
  ZOKET_ROOMMEDIAFAILREASON_Cancelled = 0,
  ZOKET_ROOMMEDIAFAILREASON_NoConference = 1,
  ZOKET_ROOMMEDIAFAILREASON_SignalingConnectionLost = 2,
  ZOKET_ROOMMEDIAFAILREASON_MediaConnectionLost = 3,
  ZOKET_ROOMMEDIAFAILREASON_MiscLocalError = 4,
  ZOKET_ROOMMEDIAFAILREASON_MiscRemoteError = 5,
};

typedef QelInt ZoketRoomMediaDisableReason;
enum : ZoketRoomMediaDisableReason {
  ZOKET_ROOMMEDIADISABLEREASON_Disabled = 0,
  ZOKET_ROOMMEDIADISABLEREASON_SignalingConnectionLost = 1,
  ZOKET_ROOMMEDIADISABLEREASON_MediaConnectionLost = 2,
  ZOKET_ROOMMEDIADISABLEREASON_Booted = 3,
  ZOKET_ROOMMEDIADISABLEREASON_SessionTerminated = 4,
  ZOKET_ROOMMEDIADISABLEREASON_ServerShuttingDown = 5,
  ZOKET_ROOMMEDIADISABLEREASON_ConferenceDestroyed = 6,
  ZOKET_ROOMMEDIADISABLEREASON_MiscLocalError = 7,
  ZOKET_ROOMMEDIADISABLEREASON_MiscRemoteError = 8,
};

typedef QelInt ZoketChatMessageTypingIndication;
enum : ZoketChatMessageTypingIndication {
  ZOKET_CHATMESSAGETYPINGINDICATION_Active = 0,
  ZOKET_CHATMESSAGETYPINGINDICATION_Composing = 1,
  ZOKET_CHATMESSAGETYPINGINDICATION_Gone = 2,
  ZOKET_CHATMESSAGETYPINGINDICATION_Inactive = 3,
  ZOKET_CHATMESSAGETYPINGINDICATION_Paused = 4,
  ZOKET_CHATMESSAGETYPINGINDICATION_None = 5,
};

typedef QelInt ZoketRoomSearchResult;
enum : ZoketRoomSearchResult {
  ZOKET_ROOMSEARCHRESULT_OK = 0,
  ZOKET_ROOMSEARCHRESULT_NoRecords = 1,
  ZOKET_ROOMSEARCHRESULT_NoResponse = 2,
  ZOKET_ROOMSEARCHRESULT_Unauthorized = 3,
  ZOKET_ROOMSEARCHRESULT_MiscLocalError = 4,
  ZOKET_ROOMSEARCHRESULT_MiscRemoteError = 5,
};

typedef QelInt ZoketRoomGetPropertiesResult;
enum : ZoketRoomGetPropertiesResult {
  ZOKET_ROOMGETPROPERTIESRESULT_OK = 0,
  ZOKET_ROOMGETPROPERTIESRESULT_NoResponse = 1,
  ZOKET_ROOMGETPROPERTIESRESULT_Unauthorized = 2,
  ZOKET_ROOMGETPROPERTIESRESULT_MiscLocalError = 3,
  ZOKET_ROOMGETPROPERTIESRESULT_MiscRemoteError = 4,
};

typedef QelInt ZoketRoomSetPropertiesResult;
enum : ZoketRoomSetPropertiesResult {
  ZOKET_ROOMSETPROPERTIESRESULT_OK = 0,
  ZOKET_ROOMSETPROPERTIESRESULT_NoResponse = 1,
  ZOKET_ROOMSETPROPERTIESRESULT_Conflict = 2,
  ZOKET_ROOMSETPROPERTIESRESULT_Unauthorized = 3,
  ZOKET_ROOMSETPROPERTIESRESULT_NotAcceptable = 4,
  ZOKET_ROOMSETPROPERTIESRESULT_NotAllowed = 5,
  ZOKET_ROOMSETPROPERTIESRESULT_MiscLocalError = 6,
  ZOKET_ROOMSETPROPERTIESRESULT_MiscRemoteError = 7,
};

typedef QelInt ZoketRoomSetFavoriteResult;
enum : ZoketRoomSetFavoriteResult {
  ZOKET_ROOMSETFAVORITERESULT_OK = 0,
  ZOKET_ROOMSETFAVORITERESULT_NoResponse = 1,
  ZOKET_ROOMSETFAVORITERESULT_Conflict = 2,
  ZOKET_ROOMSETFAVORITERESULT_Unauthorized = 3,
  ZOKET_ROOMSETFAVORITERESULT_NotAcceptable = 4,
  ZOKET_ROOMSETFAVORITERESULT_NotAllowed = 5,
  ZOKET_ROOMSETFAVORITERESULT_MiscLocalError = 6,
  ZOKET_ROOMSETFAVORITERESULT_MiscRemoteError = 7,
};

typedef QelInt ZoketRoomDeleteResult;
enum : ZoketRoomDeleteResult {
  ZOKET_ROOMDELETERESULT_OK = 0,
  ZOKET_ROOMDELETERESULT_NoResponse = 1,
  ZOKET_ROOMDELETERESULT_Unauthorized = 2,
  ZOKET_ROOMDELETERESULT_OutOfResources = 3,
  ZOKET_ROOMDELETERESULT_MiscError = 4,
};

// Entry and exit.
typedef void (*ZoketRoomOnEntered)(const ZoketRoom* room, ZoketRoomEnterResult result);
typedef void (*ZoketRoomOnExited)(const ZoketRoom* room, ZoketRoomExitReason reason);
// Media.
typedef void (*ZoketRoomOnMediaRouteAcquired)(const ZoketRoom* room);
typedef void (*ZoketRoomOnMediaEnabled)(const ZoketRoom* room);
typedef void (*ZoketRoomOnMediaFailed)(const ZoketRoom* room, ZoketRoomMediaFailReason reason);
typedef void (*ZoketRoomOnMediaDisabled)(const ZoketRoom* room, ZoketRoomMediaDisableReason reason);
typedef void (*ZoketRoomOnAvailableResourcesChanged)(const ZoketRoom* room, QelUint cpuEncode, QelUint cpuDecode,
                                                     QelUint bandwidthSend, QelUint bandwidthReceive);
typedef void (*ZoketRoomOnMaxRemoteSourcesChanged)(const ZoketRoom* room, QelUint maxRemoteSources);
// Chat; the records are valid only during the call.
typedef void (*ZoketRoomOnSetSubject)(const ZoketRoom* room, const char* subject);
typedef void (*ZoketRoomOnMessageReceived)(const ZoketRoom* room, const ZoketParticipant* participant,
                                           const ZoketChatMessage* message);
typedef void (*ZoketRoomOnMessageAcknowledged)(const ZoketRoom* room, const ZoketChatMessage* message);
typedef void (*ZoketRoomOnMessageRead)(const ZoketRoom* room, const ZoketParticipant* participant, QelInt64 messageId);
typedef void (*ZoketRoomOnMessageTypingIndication)(const ZoketRoom* room, const ZoketParticipant* participant,
                                                   ZoketChatMessageTypingIndication typingIndication);
typedef void (*ZoketRoomOnGetHistoryResults)(const ZoketRoom* room, const QelVector_ZoketChatMessage* messages,
                                             QelInt64 historySize, ZoketRoomSearchResult result);
typedef void (*ZoketRoomOnMessageSearchResults)(const ZoketRoom* room, const char* searchText,
                                                const QelVector_ZoketChatMessage* messages,
                                                ZoketRoomSearchResult result);
// Properties, favourite and deletion.
typedef void (*ZoketRoomOnGetRoomPropertiesResult)(const ZoketRoom* room, ZoketRoomGetPropertiesResult result,
                                                   const ZoketRoomProperties* roomProperties);
typedef void (*ZoketRoomOnSetRoomPropertiesResult)(const ZoketRoom* room, ZoketRoomSetPropertiesResult result);
typedef void (*ZoketRoomOnRoomPropertiesChanged)(const ZoketRoom* room, const ZoketRoomProperties* roomProperties);
typedef void (*ZoketRoomOnSetFavoriteResult)(const ZoketRoom* room, QelBool isFavorite,
                                             ZoketRoomSetFavoriteResult result);
typedef void (*ZoketRoomOnDeleteResult)(const ZoketRoom* room, ZoketRoomDeleteResult result);

// Construction, by the user. Null, with nothing left behind, when the engine
// gives no room or a part cannot be made.
//
// A new room under `roomId` (the engine creates it when it does not exist),
// letting visitors in.
ZoketRoom* ZoketRoomConstructFromId(ZoketRoom* room, const ZoketUser* user, const char* roomId, const char* createToken,
                                    QelAllocator* allocator);
// The engine's room of an existing id.
ZoketRoom* ZoketRoomConstructExisting(ZoketRoom* room, const ZoketUser* user, const char* roomId,
                                      const char* createToken, QelAllocator* allocator);
// A new private conversation with the members (the user's own id among them
// or not), every one of them an owner; the engine's technology names it.
ZoketRoom* ZoketRoomConstructConversation(ZoketRoom* room, const ZoketUser* user, const QelVector_QelString* members,
                                          const char* createToken, QelAllocator* allocator);
// A new public topic room with a name and a description; the engine's
// technology names it (its id is known once the technology has it).
ZoketRoom* ZoketRoomConstructTopic(ZoketRoom* room, const ZoketUser* user, const char* name, const char* description,
                                   const char* createToken, QelAllocator* allocator);
// The engine room of an invitation.
ZoketRoom* ZoketRoomConstructIncoming(ZoketRoom* room, const QelRoom* engineRoom, const ZoketUser* user,
                                      QelAllocator* allocator);

// Entry and exit. Enter is refused while entering or entered, Leave while
// exiting or exited; both also answer false when the engine refuses, and
// then leave the state as it was.
QelBool ZoketRoomEnter(ZoketRoomImpl* room, ZoketRoomOnEntered onEntered, ZoketRoomOnExited onExited);
QelBool ZoketRoomAcceptIncoming(ZoketRoomImpl* room, ZoketRoomOnEntered onEntered, ZoketRoomOnExited onExited);
QelBool ZoketRoomRejectIncoming(ZoketRoomImpl* room);
QelBool ZoketRoomLeave(ZoketRoomImpl* room);
// Ends the engine room at once: nothing is reported after it returns.
void ZoketRoomTerminate(ZoketRoomImpl* room);

// Accessors.
const QelString* ZoketRoomGetId(ZoketRoomImpl* room);
ZoketRoomType ZoketRoomGetType(ZoketRoomImpl* room);
void ZoketRoomSetType(ZoketRoomImpl* room, ZoketRoomType type);
ZoketRoomState ZoketRoomGetState(ZoketRoomImpl* room);
const ZoketUser* ZoketRoomGetUser(ZoketRoomImpl* room);
const QelString* ZoketRoomGetCreateToken(ZoketRoomImpl* room);
QelBool ZoketRoomSetConversationMembers(ZoketRoomImpl* room, const QelVector_QelString* members);
const QelWeakPtr_ZoketRoomImpl* ZoketRoomGetWeakReference(ZoketRoomImpl* room);
const QelRoom* ZoketRoomGetQelRoom(ZoketRoomImpl* room);
void ZoketRoomSetUserData(ZoketRoomImpl* room, QelVoidPtr userData);
QelVoidPtr ZoketRoomGetUserData(ZoketRoomImpl* room);
// The user tells a room created on request that the engine has it.
void ZoketRoomOnCreated_(ZoketRoomImpl* room);

// Media. AcquireMediaRoute is refused while a route is being or has been
// acquired; EnableMedia while media is enabling or enabled; DisableMedia
// while it is disabling or disabled.
QelBool ZoketRoomAcquireMediaRoute(ZoketRoomImpl* room, ZoketRoomOnMediaRouteAcquired onMediaRouteAcquired);
QelBool ZoketRoomEnableMedia(ZoketRoomImpl* room, ZoketRoomOnMediaEnabled onMediaEnabled,
                             ZoketRoomOnMediaFailed onMediaFailed, ZoketRoomOnMediaDisabled onMediaDisabled);
QelBool ZoketRoomDisableMedia(ZoketRoomImpl* room);
// The application's limits on received sources; the video limit holds over
// media cycles until the application changes it.
QelBool ZoketRoomSetMaxAudioSources(ZoketRoomImpl* room, QelUint count);
QelBool ZoketRoomSetMaxVideoSources(ZoketRoomImpl* room, QelUint count);
QelUint ZoketRoomGetMaxVideoSources(ZoketRoomImpl* room);
// The limit in force: the application's, lowered by the resource manager.
QelUint ZoketRoomGetCurrentMaxVideoSources(ZoketRoomImpl* room);
// What the last route's settings gave the room: its conference-server proxy
// (null without one) and its TURN servers (into `servers`; false without
// memory).
QelCsZoketProxyUdpTransport* ZoketRoomGetProxyTransport(ZoketRoomImpl* room);
QelBool ZoketRoomGetTurnServers(ZoketRoomImpl* room, QelVector_QelString* servers);
// A media failure of the application's (the endpoint's report).
void ZoketRoomMediaFailed_(ZoketRoomImpl* room, ZoketRoomMediaFailReason reason);

// Chat, invitations and history.
QelBool ZoketRoomSetSubject(ZoketRoomImpl* room, const char* subject);
QelBool ZoketRoomSendMessage(ZoketRoomImpl* room, const char* message);
QelBool ZoketRoomSendMessageAcknowledged(ZoketRoomImpl* room, QelInt64 messageId);
// Values outside Active to Paused are sent as None.
QelBool ZoketRoomSendMessageTypingIndication(ZoketRoomImpl* room, ZoketChatMessageTypingIndication typingIndication);
// Topic and scheduled rooms only.
QelBool ZoketRoomInvite(ZoketRoomImpl* room, const char* userId, const char* message);
QelBool ZoketRoomInviteN(ZoketRoomImpl* room, const QelVector_QelString* userIds, const char* message);
// Conversations only: every member but the user.
QelBool ZoketRoomInviteAll(ZoketRoomImpl* room, const char* message);
// The history before now, around a message or around a moment; false when the room's
// signalling keeps none.
QelBool ZoketRoomGetHistory(ZoketRoomImpl* room, QelUint numMessages, ZoketRoomOnGetHistoryResults onGetHistoryResults);
QelBool ZoketRoomGetHistoryById(ZoketRoomImpl* room, QelInt64 messageId, QelUint numMessagesBefore,
                                QelUint numMessagesAfter, ZoketRoomOnGetHistoryResults onGetHistoryResults);
// Around a wall-clock time (nanoseconds since 1970-01-01 UTC).
QelBool ZoketRoomGetHistoryByTime(ZoketRoomImpl* room, QelTime time, QelUint numMessagesBefore,
                                  QelUint numMessagesAfter, ZoketRoomOnGetHistoryResults onGetHistoryResults);
// The room's messages that hold the words of `searchText`, a page of
// `pageSize` from `index`; false while the user is not logged in.
QelBool ZoketRoomMessageSearch(ZoketRoomImpl* room, const char* searchText, QelUint index, QelUint pageSize,
                               ZoketRoomOnMessageSearchResults onMessageSearchResults);

// Properties, favourite and deletion. Each result callback is replaced by the
// next request of its kind.
QelBool ZoketRoomGetRoomProperties(ZoketRoomImpl* room, ZoketRoomOnGetRoomPropertiesResult onGetRoomPropertiesResult);
QelBool ZoketRoomSetRoomProperties(ZoketRoomImpl* room, const ZoketRoomProperties* roomProperties,
                                   ZoketRoomOnSetRoomPropertiesResult onSetRoomPropertiesResult);
QelBool ZoketRoomSetFavorite(ZoketRoomImpl* room, QelBool isFavorite, ZoketRoomOnSetFavoriteResult onSetFavoriteResult);
QelBool ZoketRoomDelete(ZoketRoomImpl* room, ZoketRoomOnDeleteResult onDeleteResult);

// Listener groups: registering replaces the group's callbacks, unregistering
// clears them; no callback of a group runs once its unregistration has
// returned (unless called from inside one). Both answer true.
QelBool ZoketRoomRegisterRoomPropertiesEventListener(ZoketRoomImpl* room,
                                                     ZoketRoomOnRoomPropertiesChanged onRoomPropertiesChanged);
QelBool ZoketRoomUnregisterRoomPropertiesEventListener(ZoketRoomImpl* room);
QelBool ZoketRoomRegisterSubjectEventListener(ZoketRoomImpl* room, ZoketRoomOnSetSubject onSetSubject);
QelBool ZoketRoomUnregisterSubjectEventListener(ZoketRoomImpl* room);
QelBool ZoketRoomRegisterMessageEventListener(ZoketRoomImpl* room, ZoketRoomOnMessageReceived onMessageReceived,
                                              ZoketRoomOnMessageAcknowledged onMessageAcknowledged,
                                              ZoketRoomOnMessageRead onMessageRead,
                                              ZoketRoomOnMessageTypingIndication onMessageTypingIndication);
QelBool ZoketRoomUnregisterMessageEventListener(ZoketRoomImpl* room);
QelBool ZoketRoomRegisterResourceManagerEventListener(ZoketRoomImpl* room,
                                                      ZoketRoomOnAvailableResourcesChanged onAvailableResourcesChanged,
                                                      ZoketRoomOnMaxRemoteSourcesChanged onMaxRemoteSourcesChanged);
QelBool ZoketRoomUnregisterResourceManagerEventListener(ZoketRoomImpl* room);
