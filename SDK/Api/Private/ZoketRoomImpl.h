// The room's record and what its files share: the state change with its
// log, the callbacks read under the state lock, and the engine reports that
// find the room through the engine room's user data.
#pragma once

#include "Api/Private/ZoketRoomParticipantsImpl.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketRoom.h"
#include "Client/Conference/QelRoom.h"
#include "Client/Model/QelMediaReflector.h"
#include "Media/QelMediaDescription.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelMutex.h"
#include "WebProxy/QelCsWebProxyTransport.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"

struct ZoketRoomImpl {
  QelBool constructed;
  QelWeakPtr_ZoketRoomImpl self;  // the engine room's user data points here
  ZoketUser user;
  QelWeakPtr_ZoketEndpointImpl endpoint;
  QelAllocator* allocator;
  QelVoidPtr userData;
  // Single result callbacks, replaced by each request of their kind; read
  // and written under stateLock, since reports read them on network threads.
  ZoketRoomOnEntered onEntered;
  ZoketRoomOnExited onExited;
  ZoketRoomOnMediaRouteAcquired onMediaRouteAcquired;
  ZoketRoomOnMediaEnabled onMediaEnabled;
  ZoketRoomOnMediaFailed onMediaFailed;
  ZoketRoomOnMediaDisabled onMediaDisabled;
  ZoketRoomOnGetRoomPropertiesResult onGetRoomPropertiesResult;
  ZoketRoomOnSetRoomPropertiesResult onSetRoomPropertiesResult;
  ZoketRoomOnGetHistoryResults onGetHistoryResults;
  ZoketRoomOnMessageSearchResults onMessageSearchResults;
  ZoketRoomOnSetFavoriteResult onSetFavoriteResult;
  ZoketRoomOnDeleteResult onDeleteResult;
  // Listener groups, each called only inside its guard.
  QelCallbackGuard propertiesGuard;
  ZoketRoomOnRoomPropertiesChanged onRoomPropertiesChanged;
  QelCallbackGuard subjectGuard;
  ZoketRoomOnSetSubject onSetSubject;
  QelCallbackGuard messageGuard;
  ZoketRoomOnMessageReceived onMessageReceived;
  ZoketRoomOnMessageAcknowledged onMessageAcknowledged;
  ZoketRoomOnMessageRead onMessageRead;
  ZoketRoomOnMessageTypingIndication onMessageTypingIndication;
  ZoketRoomParticipantsRecord participants;
  QelCallbackGuard resourceGuard;
  ZoketRoomOnAvailableResourcesChanged onAvailableResourcesChanged;
  ZoketRoomOnMaxRemoteSourcesChanged onMaxRemoteSourcesChanged;
  QelString createToken;
  QelString id;  // filled from the engine room when read empty
  QelRoom room;
  QelMutex stateLock;  // state, the limits, the route and the callbacks above
  ZoketRoomState state;
  ZoketRoomType type;
  QelVector_QelString conversationMembers;
  // The application's limits, and the video limit in force.
  QelUint maxAudioSources;
  QelUint maxVideoSources;
  QelUint currentMaxVideoSources;
  // The route the engine reported, handed back when media is enabled.
  QelMediaReflector mediaReflector;
  QelVector_QelMediaDescription mediaDescriptions;
  // What the route's settings named: the proxies (each owned, or null) and
  // the TURN servers.
  QelCsWebProxyTransport* webProxyTransport;
  QelCsZoketProxyUdpTransport* proxyTransport;
  QelVector_QelString turnServers;
};

// The room's state change, logged with the state's name.
void ZoketRoomSetState_(ZoketRoomImpl* room, ZoketRoomState state);
// Under stateLock, for changes that are tested and made in one section.
void ZoketRoomSetStateLocked_(ZoketRoomImpl* room, ZoketRoomState state);
// "ZOKET_ROOMSTATE_Entering" and so on; "" outside the table.
const char* ZoketRoomStateGetName(ZoketRoomState state);
// The room's id text for logs (the engine's when the room has none yet).
const char* ZoketRoomIdText(ZoketRoomImpl* room);

// The room of an engine report, as a strong handle; false (and nothing to
// release) when the room is gone.
QelBool ZoketRoomFromEngine(const QelRoom* engineRoom, ZoketRoom* room);
// Fills the room slots of the user's engine callback table.
void ZoketRoomInstallEngineCallbacks(QelClientUser* clientUser);

// Reads a stored callback under stateLock.
template <class Callback>
Callback ZoketRoomTakeCallback(ZoketRoomImpl* room, Callback ZoketRoomImpl::*slot) {
  qel::MutexLock hold(&room->stateLock);
  return room->*slot;
}
template <class Callback>
void ZoketRoomStoreCallback(ZoketRoomImpl* room, Callback ZoketRoomImpl::*slot, Callback callback) {
  qel::MutexLock hold(&room->stateLock);
  room->*slot = callback;
}

// Runs `call` inside `guard` when it admits the thread.
template <class Call>
void ZoketRoomInGuard(QelCallbackGuard* guard, Call&& call) {
  if (!QelCallbackGuardEnter(guard)) return;
  call();
  QelCallbackGuardLeave(guard);
}
// Replaces a listener group's callbacks between disabling and enabling its
// guard.
template <class Change>
QelBool ZoketRoomChangeListener(QelCallbackGuard* guard, Change&& change) {
  QelCallbackGuardDisable(guard);
  change();
  QelCallbackGuardEnable(guard);
  return true;
}

// The route's connection settings: a web proxy and a conference-server
// proxy when the reflector's properties describe them whole (the
// conference-server proxy over the web proxy when there is one), and its
// TURN servers, which the process-wide transport learns too.
void ZoketRoomApplyRouteSettings_(ZoketRoomImpl* room, const QelMediaReflector* reflector);

// The chat, media and property slots of the engine table.
void ZoketRoomInstallChatCallbacks(QelClientUserCallbacks* callbacks);
void ZoketRoomInstallMediaCallbacks(QelClientUserCallbacks* callbacks);
void ZoketRoomInstallPropertyCallbacks(const QelRoom* engineRoom);
