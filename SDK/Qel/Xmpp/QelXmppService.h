// The XMPP side of one signed-in user (or of a server-side component): it owns
// the signalling stack and connection, embeds the contact, search, room-service
// and component managements, discovers the server's services after log-in,
// routes every received stanza and keeps the registries of room memberships
// and call sessions. The client user reaches it only through its user
// signalling interface; the other parts of the XMPP client call the
// operations below with the service itself.
//
// Counting: the service begins with its use count; the user signalling
// interface handle counts through it. Memberships and call sessions begin with
// their own use count, and each registry entry holds one reference.
//
// Threads: the browser thread calls the user signalling operations, the
// network thread delivers every stanza and iq answer, a timer thread ends a
// discovery that does not complete, and the client user's worker stops the
// service. Listeners are called under the service's listener lock; services-
// changed callbacks with no lock held.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Model/QelSearchService.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelBitSet.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"
#include "Xmpp/QelXmppServiceRole.h"

struct QelCameraControlMessage;
struct QelContact;
struct QelLoginCredentials;
struct QelRefCount;
struct QelRoomProperties;
struct QelRoomSignalingInterface;
struct QelUri;
struct QelXmppComponentManagement;
struct QelXmppSignalingConnection;
struct QelJingleSession;
struct QelTransportManager;
// Generated handles, named as their bindings name them.
struct QelSharedPtr_QelComponentProperties;
typedef QelSharedPtr_QelComponentProperties QelComponentProperties;
struct QelSharedPtr_QelXmppHelloHello;
typedef QelSharedPtr_QelXmppHelloHello QelXmppHelloHello;
struct QelSharedPtr_QelXmppIq;
typedef QelSharedPtr_QelXmppIq QelXmppIq;
struct QelSharedPtr_QelXmppMessage;
typedef QelSharedPtr_QelXmppMessage QelXmppMessage;
struct QelSharedPtr_QelXmppPresence;
typedef QelSharedPtr_QelXmppPresence QelXmppPresence;

// The record lives in Xmpp/Private/QelXmppServiceRecord.h; other modules hold
// the service by pointer only.
struct QelXmppService;

// ---------------------------------------------------------------------------
// Discovered entities

// Kinds of service an entity's identities declare (bit numbers).
enum : QelSizeT {
  QEL_SERVICEKIND_TextConference = 0,
  QEL_SERVICEKIND_MultimediaConference = 1,
  QEL_SERVICEKIND_UserDirectory = 2,
  QEL_SERVICEKIND_RoomDirectory = 3,
  QEL_SERVICEKIND_MessageDirectory = 4,
  QEL_SERVICEKIND_AdminComponent = 5,
  QEL_SERVICEKIND_ServicesComponent = 6,
};

// Features an entity offers (bit numbers).
enum : QelSizeT {
  QEL_SERVICEFEATURE_MessageHistory = 0,
  QEL_SERVICEFEATURE_UniqueRoomName = 1,
  QEL_SERVICEFEATURE_Receipts = 2,
  QEL_SERVICEFEATURE_MessageCursor = 3,
};

// Search types index the three lists of search services.
enum : QelInt {
  QEL_SEARCHTYPE_User = 0,
  QEL_SEARCHTYPE_Room = 1,
  QEL_SEARCHTYPE_Message = 2,
};
typedef QelInt QelSearchType;

struct QelDiscoveredService {
  QelString address;   // as the answer's "from" gave it
  QelBitSet kinds;     // QEL_SERVICEKIND_ bits
  QelBitSet features;  // QEL_SERVICEFEATURE_ bits
  QelInt pendingFieldRequests;
  QelAllocator* allocator;
};

// Null (nothing kept) when the address cannot be copied.
QelDiscoveredService* QelDiscoveredServiceConstruct(QelDiscoveredService* service, const char* address,
                                                    QelAllocator* allocator);
QelDiscoveredService* QelDiscoveredServiceConstructCopy(QelDiscoveredService* service,
                                                        const QelDiscoveredService* source);
QelDiscoveredService* QelDiscoveredServiceAssign(QelDiscoveredService* service, const QelDiscoveredService* source);
void QelDiscoveredServiceDestruct(QelDiscoveredService* service);
void QelDiscoveredServiceDecrementPending(QelDiscoveredService* service);

QEL_VECTOR_DECLARE(QelDiscoveredService)

// A usable search service is the data model's search service record: its
// address in `name`, its basic and advanced forms and capability bits.
typedef QelSearchService QelSearchServiceDescription;
typedef QelVector_QelSearchService QelVector_QelSearchServiceDescription;

// Assigns the basic fields and sets QEL_SEARCHSERVICE_HasBasicFields.
QelBool QelSearchServiceDescriptionSetBasicFields(QelSearchServiceDescription* description,
                                                  const QelVector_QelSearchField* fields);
// Assigns the three and sets QEL_SEARCHSERVICE_HasAdvancedFields.
QelBool QelSearchServiceDescriptionSetAdvancedFields(
    QelSearchServiceDescription* description, const QelVector_QelSearchField* searchFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* returnFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* orderByFields);

// Raised with one added entity (or none) per usable entity found; `more` is
// false on the last notification of a discovery. `removed` is always null.
typedef void (*QelXmppServicesChangedCallback)(QelUserSignalingInterface* signaling,
                                               const QelVector_QelDiscoveredService* added,
                                               const QelVector_QelDiscoveredService* removed, QelBool more,
                                               void* userData);

// ---------------------------------------------------------------------------
// Listeners of the application (each object's first word is its table).
// Chat, incoming calls and room invitations reach the client user's own
// listeners (QelUserChatListener, QelUserIncomingCallListener,
// QelUserRoomInvitationListener); these two have no client-user form.

struct QelXmppCameraControlListener;
struct QelXmppCameraControlListenerOps {
  void (*cameraControlReceived)(QelXmppCameraControlListener* listener, const QelCameraControlMessage* request);
};
struct QelXmppCameraControlListener {
  const QelXmppCameraControlListenerOps* ops;
};

struct QelXmppHelloListener;
struct QelXmppHelloListenerOps {
  void (*helloReceived)(QelXmppHelloListener* listener, const char* sender, const QelXmppHelloHello* hello);
};
struct QelXmppHelloListener {
  const QelXmppHelloListenerOps* ops;
};

// ---------------------------------------------------------------------------
// Life cycle (the client user)

// Use-counted start and stop of the XMPP client modules.
QelBool QelXmppServiceInitialize(void);
void QelXmppServiceUninitialize(void);

// One use count, held by the caller; null when construction fails. The
// agent address and the credentials may be null; every local address gets a
// listener of the signalling stack (none: one on loopback). An "https"
// server address is looked up through its host-meta document at log-in: the
// agent address is then required, as the local TLS address the document is
// fetched from, and the WebSocket endpoint found is reached over the first
// local address's transport.
QelXmppService* QelXmppServiceCreate(const QelUri* serverUri, const QelTransportAddress* agentAddress,
                                     const QelLoginCredentials* credentials,
                                     const QelVector_QelTransportAddress* localAddresses, const char* identityName,
                                     QelXmppServiceRole role, QelTimerManager* timerManager, QelAllocator* allocator);
void QelXmppServiceAddReference(QelXmppService* service);
// The last release destructs the service and frees its block.
void QelXmppServiceRelease(QelXmppService* service);
// The resource the connection asks the server to bind.
QelBool QelXmppServiceSetResource(QelXmppService* service, const QelString* resource);
QelBool QelXmppServiceStart(QelXmppService* service);
// Stops the connection's timers and the stack and releases every
// membership; harmless twice.
void QelXmppServiceStop(QelXmppService* service);

// The handle the client user holds; counts through the service.
QelUserSignalingInterface* QelXmppServiceGetUserSignalingInterface(QelXmppService* service);
QelXmppService* QelXmppServiceFromUserSignalingInterface(QelUserSignalingInterface* signaling);

// Listener setters (null clears); once one returns, the old listener is not
// called again.
void QelXmppServiceSetChatListener(QelXmppService* service, QelUserChatListener* listener);
void QelXmppServiceSetCameraControlListener(QelXmppService* service, QelXmppCameraControlListener* listener);
void QelXmppServiceSetIncomingCallListener(QelXmppService* service, QelUserIncomingCallListener* listener);
void QelXmppServiceSetRoomInvitationListener(QelXmppService* service, QelUserRoomInvitationListener* listener);
void QelXmppServiceSetHelloListener(QelXmppService* service, QelXmppHelloListener* listener);
QelBool QelXmppServiceSetComponentProperties(QelXmppService* service, const QelComponentProperties* properties);
// Shares the properties set last into `out`; false without memory.
QelBool QelXmppServiceCopyComponentProperties(QelXmppService* service, QelComponentProperties* out);
// The address of the administration component the user discovered; null or
// empty clears it. False when memory is refused.
QelBool QelXmppServiceSetAdminComponentAddress(QelXmppService* service, const char* address);
QelBool QelXmppServiceGetAdminComponentAddress(QelXmppService* service, QelString* address);

// A chat message with a body and a receipt request; false when the address
// does not prepare or the connection refuses it.
QelBool QelXmppServiceSendChatMessage(QelXmppService* service, const QelString* recipient, QelInt64 messageId,
                                      const char* body);
// Where the calls' media candidates find their transports; the client
// user's, set before the first call (null: calls offer no candidates).
void QelXmppServiceSetTransportManager(QelXmppService* service, QelTransportManager* transports);
// A new outgoing call (the caller's reference), or null.
QelCallSignalingInterface* QelXmppServiceCreateCall(QelXmppService* service, const char* remoteAddress);

// ---------------------------------------------------------------------------
// Discovery (the client user and the other parts)

void QelXmppServiceAddServicesChangedCallback(QelXmppService* service, QelXmppServicesChangedCallback callback,
                                              void* userData);
void QelXmppServiceRemoveServicesChangedCallback(QelXmppService* service, QelXmppServicesChangedCallback callback,
                                                 void* userData);
// Appends copies of the entities whose kinds hold `kindBit`.
void QelXmppServiceGetDiscoveredServices(QelXmppService* service, QelSizeT kindBit,
                                         QelVector_QelDiscoveredService* out);
// Assigns the list of that type; other types leave `out` unchanged.
QelBool QelXmppServiceGetSearchServices(QelXmppService* service, QelSearchType type,
                                        QelVector_QelSearchServiceDescription* out);
// The first usable search service of the type, else the service domain.
QelBool QelXmppServiceGetUserSearchService(QelXmppService* service, QelString* out);
QelBool QelXmppServiceGetRoomSearchService(QelXmppService* service, QelString* out);
QelBool QelXmppServiceGetMessageSearchService(QelXmppService* service, QelString* out);
// The first multimedia conference service, else the service domain.
QelBool QelXmppServiceGetMucService(QelXmppService* service, QelString* out);
// False for an entity never discovered.
QelBool QelXmppServiceHasFeature(QelXmppService* service, const char* address, QelSizeT featureBit);

// ---------------------------------------------------------------------------
// Registries (memberships and call sessions)

// A room membership is a counted object that begins with its QelRefCount;
// its module supplies these entry points, which the routing calls.
struct QelXmppMembership;
struct QelXmppMembershipFunctions {
  // A membership of one reference (the caller's) for an existing room, or
  // null. It registers itself with QelXmppServiceRegisterMembership.
  QelXmppMembership* (*create)(QelXmppService* service, const char* roomAddress);
  // A new room named `name` on `mucService`; one reference (the caller's).
  QelXmppMembership* (*createRoom)(QelXmppService* service, const char* name, const QelRoomProperties* properties,
                                   const char* mucService);
  QelRoomSignalingInterface* (*getRoomInterface)(QelXmppMembership* membership);
  void (*processPresence)(QelXmppMembership* membership, const QelXmppPresence* presence);
  void (*processMessage)(QelXmppMembership* membership, const QelXmppMessage* message);
  void (*processConference)(QelXmppMembership* membership, const QelXmppIq* request, QelXmppIq* reply);
  void (*processMediaState)(QelXmppMembership* membership, const QelXmppIq* request, QelXmppIq* reply);
  // Whether `address` (full) is an occupant of the room: its address in the
  // room, or the real address the room told us for an occupant.
  QelBool (*hasOccupant)(QelXmppMembership* membership, const char* address);
};
// The table this service uses from now on: the room membership module's
// (QelXmppMembershipServiceFunctions) from construction; tests put fakes
// in. Null leaves rooms unsupported: creation answers null.
void QelXmppServiceSetMembershipFunctions(QelXmppService* service, const QelXmppMembershipFunctions* functions);

// Inserts unless the bare address is present; on insertion one reference.
QelBool QelXmppServiceRegisterMembership(QelXmppService* service, QelXmppMembership* membership,
                                         const char* bareRoomAddress);
// Only when the address maps to this very membership.
void QelXmppServiceUnregisterMembership(QelXmppService* service, QelXmppMembership* membership,
                                        const char* bareRoomAddress);
// The membership of the bare form of `address` with one more reference, or null.
QelXmppMembership* QelXmppServiceFindMembership(QelXmppService* service, const char* address);
// Like find, but creates the membership when absent; null when that fails.
QelXmppMembership* QelXmppServiceGetMembership(QelXmppService* service, const char* address);

// Inserts unless the sid is present; on insertion one reference.
QelBool QelXmppServiceRegisterCall(QelXmppService* service, QelJingleSession* session);
// Erases the entry of that sid and releases its reference outside the lock.
void QelXmppServiceUnregisterCall(QelXmppService* service, const QelString* sid);
// The session of that sid with one more reference, or null.
QelJingleSession* QelXmppServiceFindCall(QelXmppService* service, const char* sid);
// A registered Jingle session for an incoming initiation (the caller's
// reference), or null.
QelJingleSession* QelXmppServiceCreateIncomingCall(QelXmppService* service, const char* sid, const QelContact* contact,
                                                   const char* remoteAddress);

// ---------------------------------------------------------------------------
// What the other parts ask of the service

// The incoming-call listener's answer (0 accepts); 6 without a listener.
QelInt QelXmppServiceCallInitiated(QelXmppService* service, QelCallSignalingInterface* call, QelBool focus);
// The room-invitation listener hears it with the inviter's address and the
// properties' password.
void QelXmppServiceRoomInvited(QelXmppService* service, QelRoomSignalingInterface* room,
                               const QelRoomProperties* properties, const QelContact* inviter, const char* reason);
// Copies the roster's contact of `address` into `out` (constructed by the
// caller); null when unknown.
QelContact* QelXmppServiceGetContact(QelXmppService* service, QelContact* out, const char* address);

QelXmppSignalingConnection* QelXmppServiceGetConnection(QelXmppService* service);
QelXmppComponentManagement* QelXmppServiceGetComponentManagement(QelXmppService* service);
QelTimerManager* QelXmppServiceGetTimerManager(QelXmppService* service);
QelAllocator* QelXmppServiceGetAllocator(QelXmppService* service);
QelXmppServiceRole QelXmppServiceGetRole(QelXmppService* service);
// The name written into the service's own discovery identities.
const QelString* QelXmppServiceGetIdentityName(QelXmppService* service);
