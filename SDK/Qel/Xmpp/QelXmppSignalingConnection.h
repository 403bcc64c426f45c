// The client's (or a component's) XMPP connection to its server over one
// remote entity of the transaction stack: it opens and negotiates the stream
// (QelXmppNegotiation), binds a resource, then sends the stanzas of the
// client and hands received ones to the stanza handler. Whitespace
// keep-alives (on unframed streams only: a blank is no WebSocket message),
// pings and a watchdog keep it honest. Log-in and log-out outcomes, tokens
// and watchdog expiry go to its listener.
//
// The connection is the handler of the protocol factory that reads its
// stream (QelXmppSignalingConnectionProtocolOps), and a ping channel for the
// connectivity monitor.
//
// A connection to an "https" server address first finds its WebSocket
// endpoint through the server's host-meta document (QelXmppSignalingConnectionSetDiscovery);
// the endpoint's remote entity comes from its owner.
//
// Threads: received elements arrive on the network thread, timers on the
// timer manager's, log-in and sending from any thread. The state lock guards
// the state, the bound address, the entity while it is discovered and the
// answered flag; the listener lock is held while the listener runs; neither
// is held while text is sent.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelTransaction.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Private/QelXmppHostMetaDiscovery.h"
#include "Xmpp/Private/QelXmppNegotiation.h"
#include "Xmpp/QelXmppConnectivityMonitor.h"
#include "Xmpp/QelXmppProtocol.h"

enum QelXmppSignalingConnectionState : QelInt {
  QEL_XMPPCONNECTIONSTATE_Idle = 0,
  QEL_XMPPCONNECTIONSTATE_Discovering = 1,
  QEL_XMPPCONNECTIONSTATE_Negotiating = 2,
  QEL_XMPPCONNECTIONSTATE_Established = 3,
  QEL_XMPPCONNECTIONSTATE_Cancelling = 4,  // log-out asked before Established
  QEL_XMPPCONNECTIONSTATE_LoggingOut = 5,  // log-out asked while Established
  QEL_XMPPCONNECTIONSTATE_PeerClosed = 6,  // the server closed, our closing sent
};

// Log-in results and log-out reasons beyond those of the negotiation.
enum : QelInt {
  QEL_XMPPLOGINRESULT_ConnectionLost = 2,
  QEL_XMPPLOGINRESULT_Terminated = 5,
  QEL_XMPPLOGINRESULT_Cancelled = 9,
};
enum : QelInt {
  QEL_XMPPLOGOUTREASON_LoggedOut = 0,
  QEL_XMPPLOGOUTREASON_ConnectionLost = 1,
  QEL_XMPPLOGOUTREASON_Terminated = 4,
};

// The log-in interface's answers.
enum : QelInt {
  QEL_XMPPLOGIN_Started = 0,
  QEL_XMPPLOGIN_Busy = 1,  // Login: not idle; Logout: closing a log-in not yet done
  QEL_XMPPLOGIN_NothingToClose = 2,
  QEL_XMPPLOGIN_DiscoveryNotStarted = 4,  // the host-meta request could not be sent
};

// Keep-alive, ping and watchdog periods (nanoseconds).
constexpr QelTime QEL_XMPP_KEEPALIVE_PERIOD = 300000000000LL;
constexpr QelTime QEL_XMPP_PING_PERIOD = 14000000000LL;
constexpr QelTime QEL_XMPP_WATCHDOG_PERIOD = 60000000000LL;

struct QelXmppSignalingConnection;

struct QelXmppSignalingConnectionListenerOps {
  void (*loginCompleted)(void* listener, QelXmppSignalingConnection* connection, QelInt result);
  void (*logoutCompleted)(void* listener, QelXmppSignalingConnection* connection, QelInt reason);
  void (*tokenReceived)(void* listener, QelXmppSignalingConnection* connection, const QelLoginCredentials* token);
  void (*watchdogExpired)(void* listener, QelXmppSignalingConnection* connection);
};

struct QelXmppStanzaHandlerOps {
  void (*established)(void* handler);
  void (*presenceReceived)(void* handler, const QelXmppPresence* presence);
  void (*messageReceived)(void* handler, const QelXmppMessage* message);
  // Fills the prepared answer (a payload, or an error) of a request.
  void (*requestReceived)(void* handler, const QelXmppIq* request, QelXmppIq* response);
};

// Turns the WebSocket endpoint a host-meta document names into the remote
// entity (one reference) the stream runs over; null when it cannot.
struct QelXmppEndpointOps {
  QelRemoteEntity* (*getRemote)(void* data, const QelUri* endpoint);
};

struct QelXmppSignalingConnection {
  QelMutex stateLock;
  QelMutex listenerLock;
  QelLoginCredentials credentials;
  QelString identity;  // the bare address, or the component's name
  QelString domain;
  QelString bound;      // the full address bound to this connection
  QelString vcardPath;  // the own vCard published after binding; empty: none
  QelString resource;   // asked for in the binding; empty: the server's choice
  QelBool component;
  QelBool framed;
  QelRemoteEntity* entity;              // one reference; null until the endpoint is discovered
  QelXmppHostMetaDiscovery* discovery;  // null unless the server address is "https"
  const QelXmppEndpointOps* endpointOps;
  void* endpointData;
  QelBool stopped;  // the owner is going away: a late look-up outcome is dropped
  QelXmppProtocolFactory* factory;
  QelXmppProtocol* protocol;  // the stream being read; network thread
  QelXmppNegotiation negotiation;
  QelTimer keepAliveTimer;
  QelTimer pingTimer;
  QelTimer watchdogTimer;
  QelBool answered;  // a ping was answered since the last ping tick
  QelInt state;      // a QelXmppSignalingConnectionState
  const QelXmppSignalingConnectionListenerOps* listenerOps;
  void* listener;
  const QelXmppStanzaHandlerOps* handlerOps;
  void* handler;
  QelAllocator* allocator;
};

// What the connection's protocol factory is built with, the connection as its handler.
extern const QelXmppProtocolHandlerOps QelXmppSignalingConnectionProtocolOps;

// The identity is the credentials' user name (a resource in it is dropped);
// without one, the server host names the domain. A component's identity has
// no node and at least one dot: conf.host serves the domain host. Null, with
// nothing kept, when no domain results. Takes a reference on the entity;
// without one, SetDiscovery must follow.
QelXmppSignalingConnection* QelXmppSignalingConnectionConstruct(QelXmppSignalingConnection* connection,
                                                                const QelXmppStanzaHandlerOps* handlerOps,
                                                                void* handler, QelXmppProtocolFactory* factory,
                                                                QelRemoteEntity* entity, const char* serverHost,
                                                                QelBool framed, const QelLoginCredentials* credentials,
                                                                QelTimerManager* timerManager, QelAllocator* allocator);
void QelXmppSignalingConnectionDestruct(QelXmppSignalingConnection* connection);
// For a connection built without an entity: each log-in until an endpoint is
// found fetches the host-meta document of `server` over `transport` from
// `local`, and `ops` give the entity for the endpoint it names. Before the
// first log-in; false, nothing kept, when the HTTP client cannot be made.
QelBool QelXmppSignalingConnectionSetDiscovery(QelXmppSignalingConnection* connection, const QelUri* server,
                                               QelTransport* transport, const QelTransportAddress* local,
                                               const QelXmppEndpointOps* ops, void* data);
// Stops the timers, and drops the outcome of a host-meta look-up still to
// come (the owner calls it before its stack stops).
void QelXmppSignalingConnectionStopTimers(QelXmppSignalingConnection* connection);

// The file whose vCard the connection publishes after each binding (empty:
// none). Set before log-in; the environment's choice is read once, before
// threads start, by QelXmppReadOwnVCardPath.
QelBool QelXmppSignalingConnectionSetOwnVCard(QelXmppSignalingConnection* connection, const char* path);
// QEL_XMPP_MYVCARD, a relative path taken from the current folder; empty
// when the variable is not set.
QelBool QelXmppReadOwnVCardPath(QelString* path);

// The resource the next binding asks for (under the state lock).
QelBool QelXmppSignalingConnectionSetResource(QelXmppSignalingConnection* connection, const QelString* resource);

// The log-in interface.
void QelXmppSignalingConnectionSetListener(QelXmppSignalingConnection* connection,
                                           const QelXmppSignalingConnectionListenerOps* ops, void* listener);
QelInt QelXmppSignalingConnectionLogin(QelXmppSignalingConnection* connection);
QelInt QelXmppSignalingConnectionLogout(QelXmppSignalingConnection* connection);
// Copies the bound address into `out`; false unless Established.
QelBool QelXmppSignalingConnectionGetUserId(QelXmppSignalingConnection* connection, QelString* out);
QelBool QelXmppSignalingConnectionIsSecure(QelXmppSignalingConnection* connection);

// Sending, from any thread; refused unless Established. A stanza without
// "from" gets the bound address. SendIq's transaction carries one reference
// for the caller.
QelTransaction* QelXmppSignalingConnectionSendIq(QelXmppSignalingConnection* connection, QelXmppIq* iq,
                                                 QelTransactionResponseCallback callback, void* data);
QelBool QelXmppSignalingConnectionSendIqResponse(QelXmppSignalingConnection* connection, QelXmppIq* response,
                                                 QelTransaction* transaction);
QelBool QelXmppSignalingConnectionSendMessage(QelXmppSignalingConnection* connection, QelXmppMessage* message);
QelBool QelXmppSignalingConnectionSendPresence(QelXmppSignalingConnection* connection, QelXmppPresence* presence);

// The connection as the connectivity monitor's ping channel.
QelXmppPingChannel QelXmppSignalingConnectionGetPingChannel(QelXmppSignalingConnection* connection);

// The outcome of the host-meta look-up (a QelXmppHostMetaOutcome): the
// WebSocket endpoint the server's document names, or none.
void QelXmppSignalingConnectionOnHostMetaResponse(void* connection, const QelUri* endpoint, QelBool lost);

// What the stream tells; the protocol factory's handler operations call them.
void QelXmppSignalingConnectionOnStreamClosed(QelXmppSignalingConnection* connection);
void QelXmppSignalingConnectionOnConnectionLost(QelXmppSignalingConnection* connection);
