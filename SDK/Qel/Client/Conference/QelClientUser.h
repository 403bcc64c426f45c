// The media-engine side of one signed-in user. It binds one signalling
// technology at a time through its user signalling interface, tracks the
// log-in, forwards roster, search, chat and room requests only while logged
// in, and turns every event of the technology into one slot of the owner
// callback table. Rooms and calls of the user report through the same
// table.
//
// Threads: technology threads raise the listeners, application threads call
// the setters and forwarders. One recursive lock guards the state, the bound
// interface and the shared settings; the technology is called outside it
// (each forwarder holds a counted reference meanwhile), except for handing a
// new room the display name and properties, and for unbinding the listeners
// when a log-in or log-out ends. Callbacks are raised outside the lock.
#pragma once

#include "Client/Conference/QelClientUserCallbacks.h"
#include "Client/Conference/QelConferenceMedia.h"
#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Media/QelMediaDescription.h"
#include "MediaSession/QelCodecRegistry.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelNetworkInterfaceManagerClient.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Session/QelSessionProperty.h"
#include "Utils/QelLocation.h"

enum QelUserState : QelInt {
  QEL_USERSTATE_Unbound = 0,
  QEL_USERSTATE_LoggingIn = 1,
  QEL_USERSTATE_LoggedIn = 2,
  QEL_USERSTATE_LoggingOut = 3,
};

enum QelUserRequestResult : QelInt {
  QEL_USERREQUESTRESULT_OK = 0,
  QEL_USERREQUESTRESULT_NoResponse = 1,
  QEL_USERREQUESTRESULT_Unauthorized = 2,
  QEL_USERREQUESTRESULT_MiscLocalError = 3,
  QEL_USERREQUESTRESULT_MiscRemoteError = 4,
};

// "OK", "No response", "Unauthorized", "Miscellaneous local error",
// "Miscellaneous remote error"; "" for any other value.
const char* QelClientUserResultGetText(QelUserRequestResult result);

struct QelClientMediaSession;
struct QelSrtpFactory;
struct QelTimerManager;

// The media table a new room of this user works with instead of a media
// session of its own (tests without media); null: rooms build their session.
typedef QelConferenceMedia* (*QelClientUserMediaProvider)(void* context);

// Called with a contact fetch's result, mapped to QelUserRequestResult.
typedef void (*QelClientUserContactCompletion)(QelClientUser* user, const QelContact* contact,
                                               QelUserRequestResult result, void* context);

struct QelClientUser {
  // The listeners the technology receives; each recovers the user from its
  // position.
  QelUserLoginListener loginListener;
  QelUserRosterListener rosterListener;
  QelUserChatListener chatListener;
  QelUserChatNoticeListener chatNoticeListener;
  QelUserIncomingCallListener incomingCallListener;
  QelUserRoomInvitationListener roomInvitationListener;
  QelMutex lock;
  QelUserState state;
  QelUserSignalingInterface* signaling;  // one reference while set
  QelString displayName;
  QelLocation location;
  QelBool locationSet;
  QelVector_QelSessionProperty properties;
  QelString stunServer;
  QelBool iceEnabled;
  QelCodecRegistry codecRegistry;                      // given to every media session
  QelNetworkInterfaceManagerClient networkInterfaces;  // changes raise networkInterfacesChanged
  QelVector_QelMediaDescription mediaDescriptions;     // the offer template of every room
  // Every room's and call's session builds its resource manager from these;
  // the manager stays disabled until the owner turns it on.
  QelResourceManagerConfig resourceManagerConfig;
  QelBool resourceManagerEnabled;
  QelTimerManager* timerManager;  // not owned
  QelSrtpFactory* srtpFactory;    // not owned
  QelClientUserMediaProvider mediaProvider;
  void* mediaProviderContext;
  QelClientUserCallbacks callbacks;  // all null at construction
  void* owner;                       // the last argument of every callback
  QelAllocator* allocator;
};

// The user outlives its rooms. `owner` is handed back with every callback;
// the timer manager and the
// SRTP factory go to every media session (null: rooms get none). Null
// without memory.
QelClientUser* QelClientUserConstruct(QelClientUser* user, QelTimerManager* timerManager, QelSrtpFactory* srtpFactory,
                                      void* owner, QelAllocator* allocator);
void QelClientUserDestruct(QelClientUser* user);
// Installs the owner's table and data; the network-interface subscription
// reports from its own thread, so both change under the user's lock.
void QelClientUserSetCallbacks(QelClientUser* user, const QelClientUserCallbacks* callbacks, void* owner);

void QelClientUserSetDisplayName(QelClientUser* user, const char* name);
// For the sessions built from now on: a copy of `config` (null: the
// defaults) and whether their resource managers run enabled.
void QelClientUserSetResourceManager(QelClientUser* user, QelBool enabled, const QelResourceManagerConfig* config);
void QelClientUserSetIceEnabled(QelClientUser* user, QelBool enabled);
// Null or empty clears it.
void QelClientUserSetStunServer(QelClientUser* user, const char* server);
void QelClientUserSetLocation(QelClientUser* user, const QelLocation* location);
void QelClientUserClearLocation(QelClientUser* user);
QelBool QelClientUserGetLocation(QelClientUser* user, QelLocation* location);
QelBool QelClientUserRegisterProperty(QelClientUser* user, const char* name, const char* value);
QelVector_QelSessionProperty* QelClientUserGetProperties(QelClientUser* user, QelVector_QelSessionProperty* properties);
void QelClientUserSetMediaProvider(QelClientUser* user, QelClientUserMediaProvider provider, void* context);

// The media descriptions every room offers (replaced as a whole).
QelBool QelClientUserSetMediaDescriptions(QelClientUser* user, const QelVector_QelMediaDescription* descriptions);
// Builds a room's or call's media session with the user's settings: the
// fixed participant id "localParticipantId" and display name
// "localDisplayName", the ICE flag, the STUN server, the codec registry, the
// SRTP factory, the timer manager and the resource-manager settings. Null on
// failure.
QelClientMediaSession* QelClientUserConstructMediaSession(QelClientUser* user, QelClientMediaSession* session,
                                                          void* sessionUserData);
// The interfaces a media route may use: the machine's, without those that
// are down or loopback, in their order. Null when they cannot be listed.
QelVector_QelNetworkInterface* QelClientUserGetUsableNetworkInterfaces(QelClientUser* user,
                                                                       QelVector_QelNetworkInterface* interfaces);
// One UDP address per usable interface address, then one TCP address each;
// false when either transport is not registered or no address results.
QelBool QelClientUserGetLocalTransportAddresses(QelClientUser* user, QelVector_QelTransportAddress* addresses);
// Every component of every stored media description takes these addresses
// (the user's local transport addresses when null); false when none can be
// computed or a copy fails, which stops the walk.
QelBool QelClientUserFillMediaDescriptionAddresses(QelClientUser* user, const QelVector_QelTransportAddress* addresses);
// Drops the entries that are down or loopback, keeping the order.
void QelNetworkInterfacesKeepUsable(QelVector_QelNetworkInterface* interfaces);
// A local source's codec choice among the far end's offer: the owner's
// answer, or without a SourceCountQuery callback the entry count (the
// source then takes the first codec).
QelSizeT QelClientUserChooseCodec(QelClientUser* user, const QelLocalSource* source,
                                  const QelVector_QelPayloadFormat* offered);
// Gives the session the user's media descriptions and starts gathering.
QelBool QelClientUserApplyMediaDescriptions(QelClientUser* user, QelClientMediaSession* session);

// 0 log-in started (the outcome comes through LoginCompleted); 1 when a
// technology is bound already; otherwise the technology's refusal, and the
// user stays unbound.
QelInt QelClientUserBindSignalingInterface(QelClientUser* user, QelUserSignalingInterface* signaling);
// Lets `signaling` go when it is the bound technology, in whatever state:
// its listeners are unbound and no report follows. For a technology that is
// being stopped, so that the next one can be bound at once. False when
// another technology (or none) is bound.
QelBool QelClientUserUnbindSignalingInterface(QelClientUser* user, QelUserSignalingInterface* signaling);
// 2 when not logged in; otherwise the technology's log-out result (1: over
// at once, the user is unbound and no LogoutCompleted follows).
QelInt QelClientUserLogout(QelClientUser* user);
QelUserState QelClientUserGetState(QelClientUser* user);

// Forwarders: false, or null, unless logged in.
QelBool QelClientUserAddRosterContact(QelClientUser* user, const QelContact* contact);
QelBool QelClientUserRemoveRosterContact(QelClientUser* user, const QelContact* contact);
QelBool QelClientUserFindRosterContact(QelClientUser* user, const char* address, QelContact* contact);
QelBool QelClientUserGetContact(QelClientUser* user, const char* address, QelClientUserContactCompletion completion,
                                void* context);
QelBool QelClientUserUpdatePresence(QelClientUser* user, const QelContactPresence* presence);
QelBool QelClientUserAllowSubscriber(QelClientUser* user, const char* address);
QelBool QelClientUserBlockSubscriber(QelClientUser* user, const char* address);
QelBool QelClientUserGetSearchFields(QelClientUser* user, const char* service, QelUserSearchFieldsCompletion completion,
                                     void* context);
QelBool QelClientUserSearch(QelClientUser* user, const QelUserSearchRequest* request, QelInt index, QelInt pageSize);
QelBool QelClientUserGetAdvancedSearchFields(QelClientUser* user, const char* service, QelInt kind,
                                             QelUserSearchFieldsCompletion completion, void* context);
QelBool QelClientUserAdvancedSearch(QelClientUser* user, const QelRoomSearchRequest* request, QelInt index,
                                    QelInt pageSize);
// The public layer's names: a user search and a room search by request
// (answered through the request's callback), a contact added by record and
// removed by id.
QelBool QelClientUserSearchUsers(QelClientUser* user, const QelUserSearchRequest* request, QelInt index,
                                 QelInt pageSize);
QelBool QelClientUserSearchRooms(QelClientUser* user, const QelRoomSearchRequest* request, QelInt index,
                                 QelInt pageSize);
QelBool QelClientUserAddContact(QelClientUser* user, const QelContact* contact);
QelBool QelClientUserRemoveContact(QelClientUser* user, const char* contactId);
QelBool QelClientUserSendChatMessage(QelClientUser* user, const char* peer, QelUint64 messageId, const char* text);
// The technology's call interface with the caller's reference, or null.
QelCallSignalingInterface* QelClientUserCreateCall(QelClientUser* user, const char* peer);
QelCallSignalingInterface* QelClientUserCreateCallToAddress(QelClientUser* user, const QelString* address);
// The technology's room interface with the caller's reference, already
// given the display name and properties; null when refused. A null or empty
// id asks for a new room the technology names, configured by `properties`.
QelRoomSignalingInterface* QelClientUserCreateRoom(QelClientUser* user, const char* roomId,
                                                   const QelRoomProperties* properties, const char* service);
QelRoomSignalingInterface* QelClientUserCreateConversationRoom(QelClientUser* user, const char* peer);
