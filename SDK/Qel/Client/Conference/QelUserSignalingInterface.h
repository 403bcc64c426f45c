// How the client user and the signalling technology of one signed-in user
// (the XMPP service, the portal membership, the test double) reach each
// other: the technology's counted user interface with its login, roster and
// search sub-interfaces, and the six listener tables the client user hands
// it. Slot positions are fixed; technologies built apart from the client
// user fill the same words.
//
// Counting: the user interface and the roster and search sub-interfaces
// carry a count block whose destroy function the technology supplies; whoever
// keeps a pointer beyond one call takes a reference. The login sub-interface
// lives as long as its user interface and is not counted.
//
// Threads: the technology raises listener slots from its own threads and
// never while it holds a lock of its own that its operations take, so a
// listener may call back into the interface from inside a slot. Once a
// listener setter has returned with null, that listener is not raised again.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

// The records the slots take belong to their own modules; a side that fills
// or reads one includes that module's header.
struct QelCallSignalingInterface;
struct QelChatMessage;
struct QelContact;
struct QelContactPresence;
struct QelProperties;
struct QelRefCount;
struct QelRoomProperties;
struct QelRoomSearchRequest;
struct QelRoomSignalingInterface;
struct QelSearchFieldsResult;
struct QelUserSearchRequest;
struct QelVector_QelContact;
struct QelVector_QelSearchService;
struct QelVector_QelString;

struct QelUserSignalingInterface;
struct QelUserLoginInterface;
struct QelUserRosterInterface;
struct QelUserSearchInterface;
struct QelUserLoginListener;
struct QelUserRosterListener;
struct QelUserChatListener;
struct QelUserChatNoticeListener;
struct QelUserIncomingCallListener;
struct QelUserRoomInvitationListener;
// A technology's conference-control session (its own operations); the
// client user only passes it along.
struct QelConferenceControlSession;

// Completion of a contact fetch (roster slot 4): the contact (null when none
// was found) and the technology's result, 0 to 4 as `QelUserRequestResult`.
typedef void (*QelUserContactCompletion)(void* context, const QelContact* contact, QelInt result);
// Completion of a fields query: the answer (null on failure) and the
// technology's result code.
typedef void (*QelUserSearchFieldsCompletion)(void* context, const QelSearchFieldsResult* fields, QelInt result);
// Raised with the services that appeared and those that went; at once with
// the current list (nothing removed) when one is known at registration.
typedef void (*QelUserServicesChangedFunction)(QelUserSignalingInterface* signaling,
                                               const QelVector_QelSearchService* added,
                                               const QelVector_QelSearchService* removed, void* context);

struct QelUserSignalingInterfaceFunctions {
  // 0-2: the sub-interfaces; the login one is not counted.
  QelUserLoginInterface* (*getLoginInterface)(QelUserSignalingInterface* signaling);
  QelUserRosterInterface* (*getRosterInterface)(QelUserSignalingInterface* signaling);
  QelUserSearchInterface* (*getSearchInterface)(QelUserSignalingInterface* signaling);
  // 3: a direct chat message carrying `messageId`; false when not sent.
  QelBool (*sendChatMessage)(QelUserSignalingInterface* signaling, const char* peer, QelUint64 messageId,
                             const char* text);
  // 4: an outgoing call to `peer`; the client user passes the four values
  // as 0. The caller owns the returned reference; null on failure.
  QelCallSignalingInterface* (*createCall)(QelUserSignalingInterface* signaling, const char* peer, QelInt value1,
                                           QelInt value2, QelInt value3, QelInt value4);
  // 5: a call to an address text; a technology that resolves it first
  // answers null and reports the call later as incoming.
  QelCallSignalingInterface* (*createCallToAddress)(QelUserSignalingInterface* signaling, const char* address);
  // 6: a conference-control session over a call; counted, or null.
  QelConferenceControlSession* (*createConferenceControl)(QelUserSignalingInterface* signaling,
                                                          QelCallSignalingInterface* call, QelInt value1, QelInt value2,
                                                          const char* conferenceName, QelInt value3);
  // 7: the room with that id, or a new room the technology names when the
  // id is null or empty. `properties` (null: none) configure a room the
  // technology makes; `service` (null: the technology's own) is the room
  // service to make it on. The client user passes the last two as 0. The
  // caller owns the reference.
  QelRoomSignalingInterface* (*createRoom)(QelUserSignalingInterface* signaling, const char* roomId,
                                           const QelRoomProperties* properties, const char* service, QelInt value3,
                                           QelInt value4);
  // 8: a conversation room with one peer; the client user passes 0, 0.
  QelRoomSignalingInterface* (*createConversationRoom)(QelUserSignalingInterface* signaling, const char* peer,
                                                       QelInt value1, QelInt value2);
  // 9, 10: conference-control requests of the technology.
  QelBool (*conferenceControlRequest9)(QelUserSignalingInterface* signaling, void* request);
  QelBool (*conferenceControlRequest10)(QelUserSignalingInterface* signaling, void* request);
  // 11-14: the client user's listeners, or null to stop hearing them.
  void (*setChatListener)(QelUserSignalingInterface* signaling, QelUserChatListener* listener);
  void (*setChatNoticeListener)(QelUserSignalingInterface* signaling, QelUserChatNoticeListener* listener);
  void (*setIncomingCallListener)(QelUserSignalingInterface* signaling, QelUserIncomingCallListener* listener);
  void (*setRoomInvitationListener)(QelUserSignalingInterface* signaling, QelUserRoomInvitationListener* listener);
  // 15-18: settings of the conference-control manager (15, 17, 18) and of
  // the component service (16).
  void (*setting15)(QelUserSignalingInterface* signaling, QelInt value);
  void (*setting16)(QelUserSignalingInterface* signaling, QelInt value);
  void (*setting17)(QelUserSignalingInterface* signaling, QelInt value);
  void (*setting18)(QelUserSignalingInterface* signaling, QelInt value);
  // 19: the component properties.
  void (*setComponentProperties)(QelUserSignalingInterface* signaling, const QelProperties* properties);
  // 20: a further listener of the public layer.
  void (*setFurtherListener)(QelUserSignalingInterface* signaling, void* listener);
  // 21: the service-discovery sub-interface, or null.
  void* (*getServiceDiscoveryInterface)(QelUserSignalingInterface* signaling);
  // 22, 23: reserved; filled by every technology, called by nobody.
  QelBool (*reserved22)(QelUserSignalingInterface* signaling);
  QelBool (*reserved23)(QelUserSignalingInterface* signaling);
  // 24, 25: services-changed listeners, by function and context.
  void (*addServicesChangedListener)(QelUserSignalingInterface* signaling, QelUserServicesChangedFunction function,
                                     void* context);
  void (*removeServicesChangedListener)(QelUserSignalingInterface* signaling, QelUserServicesChangedFunction function,
                                        void* context);
  // 26: the services offering feature number `feature`, appended.
  QelBool (*getServicesWithFeature)(QelUserSignalingInterface* signaling, QelInt feature,
                                    QelVector_QelSearchService* services);
  // 27: the service list of kind 0, 1 or 2, appended.
  QelBool (*getServicesOfKind)(QelUserSignalingInterface* signaling, QelInt kind, QelVector_QelSearchService* services);
};

// The count block first, then the table; every slot receives this object.
struct QelUserSignalingInterface {
  QelRefCount* refCount;
  const QelUserSignalingInterfaceFunctions* functions;
};

// Log-in results (slot 1): 0 started, 1 already active, 4 could not start.
// Log-out results (slot 2): 0 started (the end arrives through login
// listener slot 1), 1 ended at once, 2 nothing to end.
struct QelUserLoginInterfaceFunctions {
  void (*setListener)(QelUserLoginInterface* login, QelUserLoginListener* listener);
  QelInt (*startLogin)(QelUserLoginInterface* login);
  QelInt (*startLogout)(QelUserLoginInterface* login);
  // The own address while logged in, else null; the technology's text.
  const char* (*getOwnAddress)(QelUserLoginInterface* login);
  QelBool (*isConnectionSecure)(QelUserLoginInterface* login);
};

struct QelUserLoginInterface {
  void* context;  // the technology's; the client user never reads it
  const QelUserLoginInterfaceFunctions* functions;
};

struct QelUserRosterInterfaceFunctions {
  void (*setListener)(QelUserRosterInterface* roster, QelUserRosterListener* listener);
  // The listener's contact-updated slot reports the new entry.
  QelBool (*addContact)(QelUserRosterInterface* roster, const QelContact* contact);
  QelBool (*removeContact)(QelUserRosterInterface* roster, const QelContact* contact);
  // From the local roster into `contact` (constructed by the caller).
  QelBool (*findContact)(QelUserRosterInterface* roster, const char* address, QelContact* contact);
  // From the server; false when the request was not sent, and then the
  // completion never runs.
  QelBool (*fetchContact)(QelUserRosterInterface* roster, const char* address, QelUserContactCompletion completion,
                          void* context);
  QelBool (*updatePresence)(QelUserRosterInterface* roster, const QelContactPresence* presence);
  void (*allowSubscriber)(QelUserRosterInterface* roster, const char* address);
  void (*blockSubscriber)(QelUserRosterInterface* roster, const char* address);
};

// Unlike the user interface, the table comes first and the count second.
struct QelUserRosterInterface {
  const QelUserRosterInterfaceFunctions* functions;
  QelRefCount* refCount;
};

// Each request answers whether it was sent; only then does its completion
// (or the request's callback) run, once.
struct QelUserSearchInterfaceFunctions {
  // 0: the fields of the search service `service`.
  QelBool (*getFields)(QelUserSearchInterface* search, const char* service, QelUserSearchFieldsCompletion completion,
                       void* context);
  // 1: a user search; the result arrives through the request's own
  // callback. `index` and `pageSize` select the page of results.
  QelBool (*sendRequest)(QelUserSearchInterface* search, const QelUserSearchRequest* request, QelInt index,
                         QelInt pageSize);
  // 2: the advanced fields of `service` for search kind `kind` (2: rooms).
  QelBool (*getFieldsAdvanced)(QelUserSearchInterface* search, const char* service, QelInt kind,
                               QelUserSearchFieldsCompletion completion, void* context);
  // 3: an advanced search, also conversation-room and room-message
  // look-ups; the result arrives through the request's own callback.
  QelBool (*sendRequestAdvanced)(QelUserSearchInterface* search, const QelRoomSearchRequest* request, QelInt index,
                                 QelInt pageSize);
};

struct QelUserSearchInterface {
  const QelUserSearchInterfaceFunctions* functions;
  QelRefCount* refCount;
};

// The client user's listeners. Each is the address of a member of the client
// user that points to its table; every slot receives that address first.
struct QelUserLoginListenerFunctions {
  // 0: log-in finished; 0 is success.
  void (*loginCompleted)(QelUserLoginListener* listener, QelUserLoginInterface* login, QelInt result);
  // 1: log-out finished, with the technology's reason.
  void (*logoutCompleted)(QelUserLoginListener* listener, QelUserLoginInterface* login, QelInt reason);
  // 2: an authentication token arrived.
  void (*tokenReceived)(QelUserLoginListener* listener, QelUserLoginInterface* login, const char* token);
  // 3: the connection's watchdog expired.
  void (*connectionWatchdogExpired)(QelUserLoginListener* listener, QelUserLoginInterface* login);
  // 4: the connection's status changed.
  void (*connectionStatusChanged)(QelUserLoginListener* listener, QelUserLoginInterface* login, QelInt status);
};

struct QelUserLoginListener {
  const QelUserLoginListenerFunctions* functions;
};

struct QelUserRosterListenerFunctions {
  // 0: the whole roster: the contacts present, then the addresses gone.
  void (*rosterReceived)(QelUserRosterListener* listener, QelUserRosterInterface* roster,
                         const QelVector_QelContact* contacts, const QelVector_QelString* removedAddresses);
  // 1: one contact added or changed.
  void (*contactUpdated)(QelUserRosterListener* listener, QelUserRosterInterface* roster, const QelContact* contact);
  // 2: one contact removed.
  void (*contactRemoved)(QelUserRosterListener* listener, QelUserRosterInterface* roster, const char* address);
  // 3, 4: reserved; the client user leaves them empty, technologies check
  // for null before raising them.
  void (*reserved3)(QelUserRosterListener* listener, QelUserRosterInterface* roster);
  void (*reserved4)(QelUserRosterListener* listener, QelUserRosterInterface* roster);
};

struct QelUserRosterListener {
  const QelUserRosterListenerFunctions* functions;
};

struct QelUserChatListenerFunctions {
  // 0: a direct message; the listener sets `sendReceipt` when the
  // technology is to acknowledge it.
  void (*messageReceived)(QelUserChatListener* listener, const QelChatMessage* message, QelBool* sendReceipt);
  // 1: the peer's receipt for the message sent with `messageId`.
  void (*receiptReceived)(QelUserChatListener* listener, const char* sender, QelUint64 messageId, QelInt value);
};

struct QelUserChatListener {
  const QelUserChatListenerFunctions* functions;
};

struct QelUserChatNoticeListenerFunctions {
  void (*noticeReceived)(QelUserChatNoticeListener* listener, const QelChatMessage* notice);
};

struct QelUserChatNoticeListener {
  const QelUserChatNoticeListenerFunctions* functions;
};

// Answers 0 when the call was taken, 5 when it could not be prepared, 6
// when its media could not start; the technology rejects the call unless 0.
// The listener takes its own reference on the call interface if it keeps it.
struct QelUserIncomingCallListenerFunctions {
  QelInt (*incomingCall)(QelUserIncomingCallListener* listener, QelCallSignalingInterface* call);
};

struct QelUserIncomingCallListener {
  const QelUserIncomingCallListenerFunctions* functions;
};

// An invitation into `room` from `inviter`, with the invitation text and
// the room's password (each null when absent). The listener takes its own
// reference on the room interface if it keeps it.
struct QelUserRoomInvitationListenerFunctions {
  void (*roomInvitation)(QelUserRoomInvitationListener* listener, QelRoomSignalingInterface* room, const char* inviter,
                         const char* reason, const char* password);
};

struct QelUserRoomInvitationListener {
  const QelUserRoomInvitationListenerFunctions* functions;
};

static_assert(sizeof(QelUserSignalingInterfaceFunctions) == 28 * sizeof(void (*)()));
static_assert(sizeof(QelUserLoginInterfaceFunctions) == 5 * sizeof(void (*)()));
static_assert(sizeof(QelUserRosterInterfaceFunctions) == 8 * sizeof(void (*)()));
static_assert(sizeof(QelUserSearchInterfaceFunctions) == 4 * sizeof(void (*)()));
static_assert(sizeof(QelUserLoginListenerFunctions) == 5 * sizeof(void (*)()));
static_assert(sizeof(QelUserRosterListenerFunctions) == 5 * sizeof(void (*)()));
static_assert(sizeof(QelUserChatListenerFunctions) == 2 * sizeof(void (*)()));
