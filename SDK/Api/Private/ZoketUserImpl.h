// The user's record, for the user's own sources and their tests.
//
// Threads: the page's calls, the technology's delivery threads, the latency
// test's timer thread and the endpoint's worker all reach the record. What
// the delivery threads write and the page reads (state, secure flag, the
// log-in and result callbacks, the conference-service flag) is atomic; the
// service pointers, technology, id and host change under servicesLock; the
// client user's operations and its end run under the main lock, while
// whether it lives is atomic, so that finding it (ZoketUserGetClientUser)
// takes no lock: room construction finds it under servicesLock, and the
// client user's reports, raised under the main lock, take servicesLock; the
// roster under rosterLock; room and call maps under roomsLock.
#pragma once

#include "Api/ZoketLatencyTest.h"
#include "Api/ZoketTlsConfig.h"
#include "Api/ZoketTransportHandle.h"
#include "Api/ZoketUser.h"
#include "Api/ZoketUserServices.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelLog.h"
#include "Os/QelMutex.h"
#include "Protocol/QelProps.h"
#include "Rtp/QelSrtpPlugIn.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

struct QelRoomProperties;

struct ZoketUserImpl {
  QelBool constructed = false;
  QelWeakPtr_ZoketUserImpl self{};
  ZoketEndpoint endpoint{};
  QelAllocator* allocator = nullptr;
  std::atomic<QelVoidPtr> userData{nullptr};

  std::atomic<ZoketUserOnLoginComplete> onLoginComplete{nullptr};
  std::atomic<ZoketUserOnLoggedOut> onLoggedOut{nullptr};
  std::atomic<ZoketUserOnConnectionStatusChanged> onConnectionStatusChanged{nullptr};
  std::atomic<ZoketUserOnTokenReceived> onTokenReceived{nullptr};
  std::atomic<ZoketUserOnWebProxyCredentialsRequest> onWebProxyCredentialsRequest{nullptr};

  std::atomic<ZoketUserOnUserSearchResults> onUserSearchResults{nullptr};
  std::atomic<ZoketUserOnRoomSearchResults> onRoomSearchResults{nullptr};
  std::atomic<ZoketUserOnRecentRoomResults> onRecentRoomResults{nullptr};
  std::atomic<ZoketUserOnFavoriteRoomResults> onFavoriteRoomResults{nullptr};

  // Listener callbacks are written only between disabling and enabling
  // their guard and read only inside it.
  QelCallbackGuard contactGuard{};
  ZoketUserOnUpdateSelf onUpdateSelf = nullptr;
  ZoketUserOnUpdateRosterContact onUpdateRosterContact = nullptr;
  ZoketUserOnRemoveRosterContact onRemoveRosterContact = nullptr;
  std::atomic<ZoketUserOnGetContactResult> onGetContactResult{nullptr};
  QelCallbackGuard callGuard{};
  ZoketUserOnCallCreatedByInvite onCallCreatedByInvite = nullptr;
  std::atomic<ZoketUserOnCallCreated> onCallCreated{nullptr};
  QelCallbackGuard roomGuard{};
  ZoketUserOnRoomCreatedByInvite onRoomCreatedByInvite = nullptr;
  std::atomic<ZoketUserOnRoomCreated> onRoomCreated{nullptr};

  ZoketTransport transport{};
  ZoketTlsConfig tlsConfig{};
  ZoketTlsConfig tlsConfigSpare{};
  std::atomic<QelBool> secure{true};

  QelMutex servicesLock{};
  QelXmppService* xmppService = nullptr;
  QelPortalMembership* portalMembership = nullptr;
  QelUserSignalingInterface* service = nullptr;  // one use while set
  // A technology detached under servicesLock, held by one use until the client
  // user lets it go once servicesLock is released (ZoketUserUnbindDetached):
  // the client user's reports take servicesLock under its own lock.
  QelUserSignalingInterface* detachedService = nullptr;
  QelString technology{};
  QelString id{};
  QelString host{};
  QelUint port = 0;
  std::atomic<QelBool> conferenceServiceKnown{false};
  std::atomic<QelBool> tenant{false};
  std::atomic<ZoketUserState> state{ZOKET_USERSTATE_Idle};

  SrtpPlugIn srtpPlugIn{};  // the SRTP of every media session of the client user
  QelMutex lock{};          // the main lock: the client user's operations and its end
  QelClientUser clientUser{};
  std::atomic<QelBool> clientUserAlive{false};

  // Room requests (under servicesLock): those made before a conference
  // service was known, and those waiting for the engine's report, by token.
  struct ProvisionalRoom {
    std::string roomId;
    std::string createToken;
    ZoketUserOnRoomCreated onRoomCreated;
  };
  std::vector<ProvisionalRoom> provisionalRooms;
  std::map<std::string, ZoketRoom> pendingCreations;
  // Engine rooms that reported their creation while still being made, before
  // they named their room object: by engine room, the result.
  std::map<const void*, QelInt> earlyCreations;

  QelMutex roomsLock{};
  std::map<std::string, QelWeakPtr_ZoketRoomImpl> rooms;
  std::map<std::string, QelWeakPtr_ZoketCallImpl> calls;

  QelMutex rosterLock{};
  std::map<std::string, ZoketContact> roster;

  // The endpoint's location and pool id for the service (under servicesLock).
  QelComponentProperties componentProperties{};

  QelString appName{};
  QelString webProxyAddress{};
  QelString webProxyUserName{};
  QelString webProxyPassword{};
  ZoketLatencyTest latencyTest{};
  // Set while a log-in waits for the latency test; whoever clears it (the
  // test's completion, or the log-in when the test would not run) binds.
  std::atomic<bool> awaitingLatencyTest{false};
};

// Takes a use of the user a report concerns; false once the page let it go.
bool ZoketUserLockSelf(ZoketUserImpl* user, ZoketUser* strong);
// Lets the use a technology's report took go; the last one is dropped on the
// endpoint's worker, never on the reporting thread.
void ZoketUserReleaseFromReport(ZoketUser* strong);

// The log category of the client API; every message names the operation.
#define ZOKET_USER_LOG(level, ...) QEL_LOG((level), ZoketClientGetLogCategory(), __VA_ARGS__)

// Start and stop of the current technology, and the client user's owner
// callbacks of each part.
void ZoketUserStopService(ZoketUserImpl* user);
void ZoketUserFillLoginCallbacks(QelClientUserCallbacks* callbacks);
void ZoketUserFillRosterCallbacks(QelClientUserCallbacks* callbacks);
void ZoketUserFillRoomCallbacks(QelClientUserCallbacks* callbacks);
void ZoketUserFillInvitationCallbacks(QelClientUserCallbacks* callbacks);
void ZoketUserFillCodecCallbacks(QelClientUserCallbacks* callbacks);
// The engine made an encoder for a local source or a decoder for a far
// end's source (`owner` is the user's record); logged by the source's kind.
void ZoketUserOnEncoderCreated(QelClientUser* clientUser, const QelLocalSource* source, void* encoder, void* owner);
void ZoketUserOnDecoderCreated(QelClientUser* clientUser, const QelRemoteSource* source, void* decoder, void* owner);
// Once a conference service is known: every room requested before (taken
// from provisionalRooms under servicesLock) is asked for now, an id without
// "@" completed with the service's name. Called without servicesLock.
void ZoketUserReplayProvisionalRooms(ZoketUserImpl* user, const char* conferenceService,
                                     std::vector<ZoketUserImpl::ProvisionalRoom>* waiting);

// A new XMPP service gets the component properties, with the endpoint's
// location when it has one. The caller holds servicesLock.
void ZoketUserOfferComponentProperties(ZoketUserImpl* user);

// A create token: 15 random bytes in Base64, 20 characters.
bool ZoketUserMakeCreateToken(QelString* token);
// The page's token, or a made one when it gave none or an empty one.
bool ZoketUserTakeCreateToken(const char* given, QelAllocator* allocator, std::string* token);

// Room creations waiting for the engine, by create token (under
// servicesLock). Holding a room answers kZoketUserNotHeld when the token is
// pending already (logged by `caller` at `level`), the engine's result when
// the engine reported the room while it was being made, else
// kZoketUserNotReported.
inline constexpr QelInt kZoketUserNotHeld = -2;
inline constexpr QelInt kZoketUserNotReported = -1;
QelInt ZoketUserHoldPendingRoom(ZoketUserImpl* user, const std::string& token, const ZoketRoom* room,
                                const char* caller, QelLogLevel level);
// The pending room of the token, taken out of the map (empty when none).
ZoketRoom ZoketUserDropPendingRoom(ZoketUserImpl* user, const std::string& token);
// Once logged out nothing answers the creations still pending: each is
// reported as NoResponse without a room and let go (a pending room holds
// its user, so keeping it would keep both for good).
void ZoketUserFailPendingRooms(ZoketUserImpl* user, const ZoketUser* self);
// The engine has the room (or refused it): a created room joins the user's
// rooms, the request is no longer pending, and the page hears of it.
void ZoketUserReportRoomCreated(ZoketUserImpl* user, const ZoketUser* self, const ZoketRoom* room, QelInt engineResult);
// Sets a room's type from its properties (none: Unknown); a conversation's
// members are its owners.
void ZoketUserTypeRoom(ZoketRoomImpl* room, const QelRoomProperties* properties, QelAllocator* allocator);
