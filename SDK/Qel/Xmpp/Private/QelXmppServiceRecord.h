// The record of the XMPP service and the operations its own files share:
// discovery, the routing of received stanzas and the answers it gives.
// Only the XMPP client's sources include this header.
#pragma once

#include "Jingle/QelJingleSessionHost.h"
#include "Model/QelCameraControl.h"
#include "Net/QelTransportManager.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelMutex.h"
#include "Os/QelRefCount.h"
#include "Os/QelStringVector.h"
#include "Os/QelTimer.h"
#include "Protocol/QelProps.h"
#include "Signaling/QelTransaction.h"
#include "Xmpp/Bindings/QelXmppFecc.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/QelXmppComponentExchange.h"
#include "Xmpp/QelXmppComponentManagement.h"
#include "Xmpp/QelXmppContactManagement.h"
#include "Xmpp/QelXmppRoomService.h"
#include "Xmpp/QelXmppSearchManagement.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/QelXmppServiceLogin.h"
#include "Xmpp/QelXmppServiceRegistry.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"

// How the service hands an iq request to the network: the connection in
// production, a recorder in the tests of discovery. The transaction's
// reference is the sender's business; true when the request went out, and
// then the callback runs exactly once (perhaps before the send returns).
typedef QelBool (*QelXmppServiceIqSender)(void* context, QelXmppIq* iq, QelTransactionResponseCallback callback,
                                          void* data);

// What a discovery run may cost: requests beyond the cap are not sent, and
// item lists are walked only from entities this close to the domain.
constexpr QelInt QEL_XMPPDISCOVERY_MaxRequests = 64;
constexpr QelInt QEL_XMPPDISCOVERY_MaxDepth = 2;
constexpr QelTime QEL_XMPPDISCOVERY_Timeout = 10000000000LL;

struct QelXmppServicesChangedEntry {
  QelXmppServicesChangedCallback callback;
  void* userData;
};
QEL_VECTOR_DECLARE(QelXmppServicesChangedEntry)

// Everything under the discovery lock.
struct QelXmppServiceDiscovery {
  QelMutex lock;
  QelVector_QelDiscoveredService entities;
  QelVector_QelSearchServiceDescription searchServices[3];  // by QelSearchType
  QelVector_QelXmppServicesChangedEntry callbacks;
  QelVector_QelString visited;  // addresses whose information this run asked for
  QelBool overridden;           // QEL_XMPP_MUCSERVICE put the first entity
  QelInt pending;               // requests without an answer yet
  QelInt sent;                  // requests of this run, against the cap
  QelBool complete;
  QelBool finalNotified;
  QelTimer timer;
};

struct QelXmppService {
  QelRefCount useCount;
  QelUserSignalingInterface userInterface;  // {&useCount, the table}
  QelJingleSessionHost jingleHost;
  QelXmppSignalingStack stack;
  QelXmppSignalingConnection connection;
  QelTransport* endpointTransport;  // what a discovered WebSocket endpoint is reached over
  QelXmppServiceLogin login;
  QelXmppContactManagement contacts;
  QelXmppSearchManagement search;
  QelXmppRoomService roomService;  // rooms hosted on a component connection
  QelString identityName;
  QelXmppServiceRole role;
  QelComponentProperties componentProperties;  // under the discovery lock
  QelXmppServiceDiscovery discovery;
  QelXmppServiceRegistry memberships;  // by bare room address
  QelXmppServiceRegistry calls;        // by Jingle sid
  QelMutex listenerLock;
  QelString adminComponentAddress;  // under the listener lock; empty while none is known
  QelUserChatListener* chatListener;
  QelXmppCameraControlListener* cameraControlListener;
  QelUserIncomingCallListener* incomingCallListener;
  QelUserRoomInvitationListener* roomInvitationListener;
  QelXmppHelloListener* helloListener;
  const QelXmppMembershipFunctions* membershipFunctions;  // under the listener lock
  QelXmppComponentExchangeListener* exchangeListener;     // under the listener lock
  QelVector_QelVoidPtr userServicesListeners;             // the client user's, under the listener lock
  QelTime invitationWindowStart;                          // under the listener lock
  QelInt invitationsInWindow;
  QelXmppComponentManagement components;
  QelTransportManager* transports;  // candidates of the calls; may be null; under the listener lock
  QelXmppServiceIqSender sendIq;
  void* sendIqContext;
  QelTimerManager* timerManager;
  QelAllocator* allocator;
};

// The connection's stanza handler: logged in, presence, message, iq request.
extern const QelXmppStanzaHandlerOps QelXmppServiceStanzaHandlerOps;
extern const QelUserSignalingInterfaceFunctions QelXmppServiceUserFunctions;
extern const QelJingleSessionHostFunctions QelXmppServiceJingleHostFunctions;

QelXmppService* QelXmppServiceConstruct(QelXmppService* service, const QelUri* serverUri,
                                        const QelTransportAddress* agentAddress, const QelLoginCredentials* credentials,
                                        const QelVector_QelTransportAddress* localAddresses, const char* identityName,
                                        QelXmppServiceRole role, QelTimerManager* timerManager,
                                        QelAllocator* allocator);
void QelXmppServiceDestruct(QelXmppService* service);

// Frees what the client user's services-changed listeners left behind.
void QelXmppServiceFreeUserServicesListeners(QelXmppService* service);

// Gives back one reference of a membership (every membership begins with
// its use count).
void QelXmppServiceReleaseMembership(QelXmppMembership* membership);

// Hands the request to the sender; the caller keeps the iq.
QelBool QelXmppServiceSendIq(QelXmppService* service, QelXmppIq* iq, QelTransactionResponseCallback callback,
                             void* data);
// Replaces the sender (tests); null restores the connection.
void QelXmppServiceSetIqSender(QelXmppService* service, QelXmppServiceIqSender sender, void* context);
// The iq carried by a transaction's response, or null.
const QelXmppIq* QelXmppServiceAnswerIq(void* response);

// The domain discovery starts from (the connection's).
const QelString* QelXmppServiceGetDomain(QelXmppService* service);

// Discovery.
QelXmppServiceDiscovery* QelXmppServiceDiscoveryConstruct(QelXmppService* service);
void QelXmppServiceDiscoveryDestruct(QelXmppService* service);
// Puts the QEL_XMPP_MUCSERVICE entity first; the environment is read by the caller.
void QelXmppServiceDiscoveryOverride(QelXmppService* service, const char* address);
void QelXmppServiceDiscoveryStart(QelXmppService* service);
// An update-disco request of `address`: asked again when discovery ran.
void QelXmppServiceDiscoveryRefresh(QelXmppService* service, const char* address);
void QelXmppServiceDiscoveryOnTimeout(QelXmppService* service);
void QelXmppServiceSendIdentify(QelXmppService* service, const char* address);

// Routing of the connection's events.
void QelXmppServiceLoggedIn(void* handler);
void QelXmppServiceProcessPresence(void* handler, const QelXmppPresence* presence);
void QelXmppServiceProcessMessage(void* handler, const QelXmppMessage* message);
void QelXmppServiceProcessIq(void* handler, const QelXmppIq* request, QelXmppIq* reply);

// Whether discovery registered `address` as a component.
QelBool QelXmppServiceIsRegisteredComponent(QelXmppService* service, const QelString* address);

// Component messages received: requests answered with the listener's reply
// text, notifies acknowledged.
void QelXmppServiceProcessComponentRequest(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppServiceProcessComponentNotify(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);

// Far-end camera control in a one-to-one message from `from`, for the
// camera-control listener when the sender is an occupant of one of the
// user's rooms.
void QelXmppServiceCameraControlReceived(QelXmppService* service, const QelXmppFeccMessage* fecc, const QelString* from,
                                         const char* participant, const char* userId, const QelContact* contact);
// One command as an action; null for a command of no known kind.
QelCameraControlAction* QelXmppFeccCommandToAction(QelCameraControlAction* action,
                                                   const QelXmppFeccCommandsChoice* command, QelAllocator* allocator);

// The service's own answers.
void QelXmppServiceProcessDiscoInfo(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppServiceProcessDiscoItems(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
// The room directory: the search form (a get) and a submitted form's search.
void QelXmppServiceProcessRoomSearchForm(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppServiceProcessRoomSearch(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
// The same in the advanced dialect: the fields (a get) and a search.
void QelXmppServiceProcessAdvancedSearchFields(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppServiceProcessAdvancedSearch(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply);
// A room-service refusal as a search answer's error: 1 service-unavailable,
// 2 item-not-found, 3 unexpected-request, 4 not-authorized (auth),
// 5 not-acceptable, any other feature-not-implemented.
void QelXmppServiceReplySearchError(QelXmppService* service, QelXmppIq* reply, QelInt code);
