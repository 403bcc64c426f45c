// The signed-in user of the client API. Made on an endpoint, it embeds the
// media engine's client user, logs in through one signalling technology of
// the service table ("wss", "ws" and "xmpp" through the XMPP service, "z"
// through the portal membership), and once logged in searches the
// directories, keeps the roster, publishes presence and makes rooms and
// calls. Outcomes reach the page through the callbacks given to each request
// or registered as listeners; they run on the technology's threads with no
// lock of the user held.
#pragma once

#include "Api/Records/ZoketChatMessage.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketRoomInfo.h"
#include "Api/Records/ZoketStats.h"
#include "Api/Records/ZoketUserSearchContact.h"
#include "Api/ZoketApiHandle.h"
#include "Api/ZoketCallHandle.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketRoomHandle.h"
#include "Media/QelMediaDescription.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelVector.h"

ZOKET_API_HANDLE_DECLARE(ZoketUser)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketUser)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketUser)

struct QelClientUser;
struct QelLocation;

typedef QelInt ZoketUserState;
enum : ZoketUserState {
  ZOKET_USERSTATE_Idle = 0,
  ZOKET_USERSTATE_LoggingIn = 1,
  ZOKET_USERSTATE_LoggedIn = 2,
  ZOKET_USERSTATE_Reconnecting = 3,
};

typedef QelInt ZoketUserLoginResult;
enum : ZoketUserLoginResult {
  ZOKET_USERLOGINRESULT_OK = 0,
  ZOKET_USERLOGINRESULT_ConnectionFailed = 1,
  ZOKET_USERLOGINRESULT_ConnectionLost = 2,
  ZOKET_USERLOGINRESULT_ConnectionTimeout = 3,
  ZOKET_USERLOGINRESULT_NoResponse = 4,
  ZOKET_USERLOGINRESULT_Terminated = 5,
  ZOKET_USERLOGINRESULT_InvalidUser = 6,
  ZOKET_USERLOGINRESULT_InvalidPassword = 7,
  ZOKET_USERLOGINRESULT_MiscAuthError = 8,
  ZOKET_USERLOGINRESULT_Cancelled = 9,
  ZOKET_USERLOGINRESULT_MiscError = 10,
  ZOKET_USERLOGINRESULT_WebProxyAuthenticationRequired = 11,
};

typedef QelInt ZoketUserLogoutReason;
enum : ZoketUserLogoutReason {
  ZOKET_USERLOGOUTREASON_LoggedOut = 0,
  ZOKET_USERLOGOUTREASON_ConnectionLost = 1,
  ZOKET_USERLOGOUTREASON_ConnectionTimeout = 2,
  ZOKET_USERLOGOUTREASON_NoResponse = 3,
  ZOKET_USERLOGOUTREASON_Terminated = 4,
  ZOKET_USERLOGOUTREASON_MiscError = 5,
};

typedef QelInt ZoketUserConnectionStatusChangedReason;
enum : ZoketUserConnectionStatusChangedReason {
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK = 0,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_LostContactWithServer = 1,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoCommunicationWithServer = 2,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoValidNetworkInterfaces = 3,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NetworkInterfaceChanged = 4,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_MiscNetworkError = 5,
  ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_ConnectionError = 6,
};

typedef QelInt ZoketUserTokenType;
enum : ZoketUserTokenType {
  ZOKET_USERTOKENTYPE_RefreshToken = 0,
  ZOKET_USERTOKENTYPE_AccessToken = 1,
};

typedef QelInt ZoketUserSearchResult;
enum : ZoketUserSearchResult {
  ZOKET_USERSEARCHRESULT_OK = 0,
  ZOKET_USERSEARCHRESULT_NoRecords = 1,
  ZOKET_USERSEARCHRESULT_NoResponse = 2,
  ZOKET_USERSEARCHRESULT_MiscLocalError = 3,
  ZOKET_USERSEARCHRESULT_MiscRemoteError = 4,
};

typedef QelInt ZoketUserSearchField;
enum : ZoketUserSearchField {
  ZOKET_USERSEARCHFIELD_UID = 0,
  ZOKET_USERSEARCHFIELD_EMAIL = 1,
  ZOKET_USERSEARCHFIELD_NAME = 2,
  ZOKET_USERSEARCHFIELD_TELNO = 3,
};

typedef QelInt ZoketRoomSearchField;
enum : ZoketRoomSearchField {
  ZOKET_ROOMSEARCHFIELD_Owner = 0,
  ZOKET_ROOMSEARCHFIELD_Admin = 1,
  ZOKET_ROOMSEARCHFIELD_Moderator = 2,
  ZOKET_ROOMSEARCHFIELD_Member = 3,
  ZOKET_ROOMSEARCHFIELD_User = 4,
  ZOKET_ROOMSEARCHFIELD_Name = 5,
  ZOKET_ROOMSEARCHFIELD_Subject = 6,
  ZOKET_ROOMSEARCHFIELD_Type = 7,
  ZOKET_ROOMSEARCHFIELD_Public = 8,
  ZOKET_ROOMSEARCHFIELD_NonMembers = 9,
};

typedef QelInt ZoketRoomSearchFieldRelation;
enum : ZoketRoomSearchFieldRelation {
  ZOKET_ROOMSEARCHFIELDRELATION_OR = 0,
  ZOKET_ROOMSEARCHFIELDRELATION_AND = 1,
};

QEL_VECTOR_DECLARE(ZoketUserSearchField)
QEL_VECTOR_DECLARE(ZoketRoomSearchField)
QEL_VECTOR_DECLARE(ZoketRoomSearchFieldRelation)

typedef QelInt ZoketUserGetContactResult;
enum : ZoketUserGetContactResult {
  ZOKET_USERGETCONTACTRESULT_OK = 0,
  ZOKET_USERGETCONTACTRESULT_NoResponse = 1,
  ZOKET_USERGETCONTACTRESULT_Unauthorized = 2,
  ZOKET_USERGETCONTACTRESULT_MiscLocalError = 3,
  ZOKET_USERGETCONTACTRESULT_MiscRemoteError = 4,
};

typedef QelInt ZoketUserRoomCreateResult;
enum : ZoketUserRoomCreateResult {
  ZOKET_USERROOMCREATERESULT_OK = 0,
  ZOKET_USERROOMCREATERESULT_NoResponse = 1,
  ZOKET_USERROOMCREATERESULT_NotFound = 2,
  ZOKET_USERROOMCREATERESULT_Unauthorized = 3,
  ZOKET_USERROOMCREATERESULT_MiscLocalError = 4,
  ZOKET_USERROOMCREATERESULT_MiscRemoteError = 5,
  ZOKET_USERROOMCREATERESULT_DuplicateName = 6,
};

typedef QelInt ZoketUserCallCreateResult;
enum : ZoketUserCallCreateResult {
  ZOKET_USERCALLCREATERESULT_OK = 0,
  ZOKET_USERCALLCREATERESULT_NoResponse = 1,
  ZOKET_USERCALLCREATERESULT_NotAllowed = 2,
  ZOKET_USERCALLCREATERESULT_MiscLocalError = 3,
  ZOKET_USERCALLCREATERESULT_MiscRemoteError = 4,
};

// Log-in callbacks: those of the last log-in; a failed log-in clears them
// before it reports, so a later report of that service reaches nobody.
typedef void (*ZoketUserOnLoginComplete)(const ZoketUser* user, ZoketUserLoginResult result, QelBool secure);
typedef void (*ZoketUserOnLoggedOut)(const ZoketUser* user, ZoketUserLogoutReason reason);
typedef void (*ZoketUserOnConnectionStatusChanged)(const ZoketUser* user,
                                                   ZoketUserConnectionStatusChangedReason reason);
typedef void (*ZoketUserOnTokenReceived)(const ZoketUser* user, const char* token, ZoketUserTokenType tokenType);
typedef void (*ZoketUserOnWebProxyCredentialsRequest)(const ZoketUser* user);

// Search results; the records are valid only during the call.
typedef void (*ZoketUserOnUserSearchResults)(const ZoketUser* user, const char* searchText,
                                             ZoketUserSearchResult result,
                                             const QelVector_ZoketUserSearchContact* contacts, QelSizeT numRecords);
typedef void (*ZoketUserOnRoomSearchResults)(const ZoketUser* user, const char* searchText,
                                             ZoketUserSearchResult result, const QelVector_ZoketRoomInfo* rooms,
                                             QelSizeT numRecords);
typedef void (*ZoketUserOnRecentRoomResults)(const ZoketUser* user, ZoketUserSearchResult result,
                                             const QelVector_ZoketRoomInfo* rooms);
typedef void (*ZoketUserOnFavoriteRoomResults)(const ZoketUser* user, ZoketUserSearchResult result,
                                               const QelVector_ZoketRoomInfo* rooms);

// Roster and contacts.
typedef void (*ZoketUserOnUpdateSelf)(const ZoketUser* user, const ZoketContact* contact);
typedef void (*ZoketUserOnUpdateRosterContact)(const ZoketUser* user, const ZoketContact* contact);
typedef void (*ZoketUserOnRemoveRosterContact)(const ZoketUser* user, const char* contactId);
typedef void (*ZoketUserOnGetContactResult)(const ZoketUser* user, const ZoketContact* contact,
                                            ZoketUserGetContactResult result);

// Rooms and calls; the room or call is null unless the result is OK.
typedef void (*ZoketUserOnRoomCreated)(const ZoketUser* user, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                                       const char* createToken);
typedef void (*ZoketUserOnCallCreated)(const ZoketUser* user, const ZoketCall* call, ZoketUserCallCreateResult result,
                                       const char* createToken);
typedef void (*ZoketUserOnRoomCreatedByInvite)(const ZoketUser* user, const ZoketRoom* room,
                                               const ZoketContact* contact, const char* message);
typedef void (*ZoketUserOnCallCreatedByInvite)(const ZoketUser* user, const ZoketCall* call,
                                               const ZoketContact* contact);

// Construction and accessors.
//
// Null when a part cannot be made (nothing is left behind).
ZoketUser* ZoketUserConstruct(ZoketUser* user, ZoketEndpoint* endpoint, QelAllocator* allocator);
ZoketEndpoint* ZoketUserGetEndpoint(ZoketUserImpl* user, ZoketEndpoint* endpoint);
// Empty until known: the log-in's user name, the id a token carries, or
// "User_" and the portal's identifier.
const QelString* ZoketUserGetId(ZoketUserImpl* user);
void ZoketUserSetUserData(ZoketUserImpl* user, QelVoidPtr userData);
QelVoidPtr ZoketUserGetUserData(ZoketUserImpl* user);
ZoketUserState ZoketUserGetState(ZoketUserImpl* user);
void ZoketUserSetDisplayName(ZoketUserImpl* user, const char* displayName);
// Kept for the next log-in over a WebSocket.
QelBool ZoketUserSetWebProxyAddressCredentials(ZoketUserImpl* user, const char* proxyAddress, const char* userName,
                                               const char* password);
// Each text that is not null replaces the CA text, file or folder.
QelBool ZoketUserSetCA(ZoketUserImpl* user, const char* ca, const char* caFilePath, const char* caDir);
QelBool ZoketUserGetStats(ZoketUserImpl* user, ZoketUserStats* stats);
const QelWeakPtr_ZoketUserImpl* ZoketUserGetWeakReference(ZoketUserImpl* user);
// Rooms and calls are made on it; null after ZoketUserTerminate.
QelClientUser* ZoketUserGetClientUser(ZoketUserImpl* user);
// "xmpp" or "soap" while a service exists, else empty.
const QelString* ZoketUserGetTechnology(ZoketUserImpl* user);
QelBool ZoketUserIsTenant(ZoketUserImpl* user);
// Append a use of every live room (call).
QelBool ZoketUserGetRooms(ZoketUserImpl* user, QelVector_ZoketRoom* rooms);
QelBool ZoketUserGetCalls(ZoketUserImpl* user, QelVector_ZoketCall* calls);
// Destroys the client user at once (a disconnect that timed out).
void ZoketUserTerminate(ZoketUserImpl* user);

// A tenant token: Base64 of NUL-separated fields, the second the user id and
// the third a signed decimal number. False (outputs unchanged) when the text
// is not Base64, holds fewer than three fields, or the number is not one.
QelBool ZoketUserDecodeToken(const char* token, QelInt64* number, QelString* userId, QelAllocator* allocator);

// Log-in. True when the log-in started: its outcome comes through
// onLoginComplete. False, with no callback, when an argument is refused, the
// service type is unknown, or the service cannot be made or started. Service
// types (any letter case): null, "" and "wss" (port 0: 443), "ws" (5280),
// "xmpp" (5222), "z" (the portal). A guest or tenant-token log-in over "wss"
// on an endpoint without a location first runs the latency test against the
// host's reflectors.
QelBool ZoketUserLogin(ZoketUserImpl* user, const char* userName, const char* password, const char* host, QelUint port,
                       const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                       ZoketUserOnLoggedOut onLoggedOut, ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                       ZoketUserOnTokenReceived onTokenReceived,
                       ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest);
QelBool ZoketUserLoginWithAccessToken(ZoketUserImpl* user, const char* accessToken, const char* host, QelUint port,
                                      const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                      ZoketUserOnLoggedOut onLoggedOut,
                                      ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                      ZoketUserOnTokenReceived onTokenReceived,
                                      ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest);
QelBool ZoketUserLoginWithRefreshToken(ZoketUserImpl* user, const char* refreshToken, const char* host, QelUint port,
                                       const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                       ZoketUserOnLoggedOut onLoggedOut,
                                       ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                       ZoketUserOnTokenReceived onTokenReceived,
                                       ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest);
QelBool ZoketUserLoginWithTenantToken(ZoketUserImpl* user, const char* provisionToken, const char* host, QelUint port,
                                      const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                      ZoketUserOnLoggedOut onLoggedOut,
                                      ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                      ZoketUserOnTokenReceived onTokenReceived,
                                      ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest);
QelBool ZoketUserLoginAsGuest(ZoketUserImpl* user, const char* displayName, const char* host, QelUint port,
                              const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                              ZoketUserOnLoggedOut onLoggedOut,
                              ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                              ZoketUserOnTokenReceived onTokenReceived,
                              ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest);
// Runs the log-out on the endpoint's worker; true once queued.
QelBool ZoketUserLogout(ZoketUserImpl* user);

// Searches: true when the request went out; the answer comes through the
// callback, which replaces the one of the last search of its kind.
QelBool ZoketUserSearchUsers(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                             ZoketUserOnUserSearchResults onUserSearchResults);
QelBool ZoketUserAdvancedSearchUsers(ZoketUserImpl* user, const QelVector_ZoketUserSearchField* fieldSet,
                                     const QelVector_QelString* fieldValues, const char* searchToken, QelUint index,
                                     QelUint pageSize, ZoketUserOnUserSearchResults onUserSearchResults);
QelBool ZoketUserSearchRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                             ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserSearchConversationRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                         ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserSearchTopicRooms(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                  ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserAdvancedSearchRooms(ZoketUserImpl* user, const QelVector_ZoketRoomSearchField* fieldSet,
                                     const QelVector_ZoketRoomSearchFieldRelation* fieldRelations,
                                     const QelVector_QelString* fieldValues, const char* searchToken, QelUint index,
                                     QelUint pageSize, ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserSearchRoomsWithName(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                     ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserSearchRoomsWithSubject(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                        ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserSearchRoomsWithOwner(ZoketUserImpl* user, const char* searchText, QelUint index, QelUint pageSize,
                                      ZoketUserOnRoomSearchResults onRoomSearchResults);
QelBool ZoketUserGetRecentRooms(ZoketUserImpl* user, QelUint index, QelUint pageSize,
                                ZoketUserOnRecentRoomResults onRecentRoomResults);
QelBool ZoketUserGetFavoriteRooms(ZoketUserImpl* user, QelUint index, QelUint pageSize,
                                  ZoketUserOnFavoriteRoomResults onFavoriteRoomResults);

// Roster, contacts and presence: false unless logged in. Roster changes come
// back through the contact listener.
QelBool ZoketUserUpdatePresence(ZoketUserImpl* user, ZoketContactPresenceState state, const char* status);
QelBool ZoketUserAddRosterContact(ZoketUserImpl* user, const char* userId);
QelBool ZoketUserRemoveRosterContact(ZoketUserImpl* user, const char* userId);
QelBool ZoketUserAllowSubscriber(ZoketUserImpl* user, const char* userId);
QelBool ZoketUserBlockSubscriber(ZoketUserImpl* user, const char* userId);
QelBool ZoketUserGetContact(ZoketUserImpl* user, const char* userId, ZoketUserOnGetContactResult onGetContactResult);
// Appends a copy of every roster contact but the user's own, in id order.
QelBool ZoketUserGetCurrentRoster(ZoketUserImpl* user, QelVector_ZoketContact* roster);
// No callback of the listener runs once unregistering has returned (unless
// called from inside one).
QelBool ZoketUserRegisterContactEventListener(ZoketUserImpl* user, ZoketUserOnUpdateSelf onUpdateSelf,
                                              ZoketUserOnUpdateRosterContact onUpdateRosterContact,
                                              ZoketUserOnRemoveRosterContact onRemoveRosterContact);
QelBool ZoketUserUnregisterContactEventListener(ZoketUserImpl* user);

// Rooms and calls. A null or empty create token is replaced by a made one of
// 20 characters; every result carries the token back. The room is made by
// the room object; the user keeps the request until it is reported.
QelBool ZoketUserCreateRoomWithId(ZoketUserImpl* user, const char* roomId, const char* createToken,
                                  ZoketUserOnRoomCreated onRoomCreated);
// The room of an existing id, typed by its properties; the outcome goes to
// the room-created callback of the last creation that gave one. An empty
// token is replaced by a made one, written back. True when the properties
// were asked for.
QelBool ZoketUserCreateRoomFromId(ZoketUserImpl* user, const char* roomId, QelString* createToken);
// A new public topic room with a name and a description, named by the
// user's signalling technology. An empty token is replaced by a made one,
// written back. True when the room was asked for.
QelBool ZoketUserCreateTopicRoom(ZoketUserImpl* user, const char* name, const char* description, QelString* createToken,
                                 ZoketUserOnRoomCreated onRoomCreated);
// The user's private conversation with exactly these users (the user's own
// id among them or not): the oldest one the room directory knows, else a
// new one. True when the directory was asked.
QelBool ZoketUserGetConversationRoom(ZoketUserImpl* user, const QelVector_QelString* userIds, const char* createToken,
                                     ZoketUserOnRoomCreated onRoomCreated);
QelBool ZoketUserRegisterRoomEventListener(ZoketUserImpl* user, ZoketUserOnRoomCreatedByInvite onRoomCreatedByInvite);
QelBool ZoketUserUnregisterRoomEventListener(ZoketUserImpl* user);
QelBool ZoketUserRegisterCallEventListener(ZoketUserImpl* user, ZoketUserOnCallCreatedByInvite onCallCreatedByInvite);
QelBool ZoketUserUnregisterCallEventListener(ZoketUserImpl* user);
// Room and call hooks: a room accepted or terminated, a call made or gone.
QelBool ZoketUserOnRoomAdded(ZoketUserImpl* user, const QelWeakPtr_ZoketRoomImpl* room, const char* roomId);
void ZoketUserOnRoomRemoved(ZoketUserImpl* user, const ZoketRoom* room, const char* roomId);
QelBool ZoketUserOnCallAdded(ZoketUserImpl* user, const QelWeakPtr_ZoketCallImpl* call, const char* callId);
void ZoketUserOnCallRemoved(ZoketUserImpl* user, const char* callId);

// The endpoint's hooks: its location (held as whole arc-minutes) and its
// pool id join the properties the user's service announces, now and for
// every later service. False for a location outside any coordinate's range.
QelBool ZoketUserSetComponentLocation(ZoketUserImpl* user, const QelLocation* location);
QelBool ZoketUserSetComponentPool(ZoketUserImpl* user, const char* poolId);

// Wired, then WiFi, then cellular interfaces that are up, each in the
// system's order, then every other one in its order.
QelBool ZoketUserOrderNetworkInterfaces(const QelVector_QelNetworkInterface* interfaces,
                                        QelVector_QelNetworkInterface* ordered);

// Media descriptions, one for video (line 1) and one for audio (line 2): on
// every address of the interfaces (the machine's when null, ordered as
// above) over the process's UDP and then its connection transport, with the
// endpoint's codec preferences in order (video followed by a 90 kHz "ulpfec"
// entry; an audio preference sent with redundancy offered as its "RED"
// codec), and the SRTP suites after a secure log-in. Building them registers
// each preference's plug-ins in the client user's codec registry.
//
// For the client user, after each log-in: its descriptions become these two.
// False only when the user or its client user is gone or memory runs out.
QelBool ZoketUserSetMediaConnections(ZoketUserImpl* user, const QelVector_QelNetworkInterface* interfaces);
// For a room whose media route was acquired: the room's proxy transport and
// the TURN transports of its TURN servers (those the process-wide transport
// knows) add their own addresses, the product's RTP header extensions are
// offered, and both descriptions are appended to `descriptions`.
QelBool ZoketUserCreateRoomMediaConnections(ZoketUserImpl* user, const QelVector_QelNetworkInterface* interfaces,
                                            ZoketRoomImpl* room, QelVector_QelMediaDescription* descriptions);
