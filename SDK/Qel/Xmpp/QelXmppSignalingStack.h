// The XMPP client's transaction stack: the protocol stack with the XMPP
// protocol factory, the remote entity through which a signalling connection
// reaches its server (a fresh one per connection), and the answering of the
// iq requests peers send.
//
// The stack makes its outbound connections through a socket of its own
// transport registration, so a listener is always bound; on the client side
// bind it to loopback. Connections it accepts get no XMPP stream and are
// closed on their first bytes: nothing they send reaches the routing.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Signaling/QelProtocolStack.h"
#include "Types/QelTypes.h"
#include "Xmpp/QelXmppProtocol.h"
#include "Xmpp/QelXmppSignalingConnection.h"

struct QelXmppSignalingStack {
  QelXmppProtocolFactory factory;
  QelProtocolStack stack;
  QelProtocolStackConfig streamConfig;
  QelProtocolStackConfig datagramConfig;
  QelXmppSignalingConnection* connection;  // answers the requests; set before the stack starts
  QelAllocator* allocator;
};

// The connection that will read the stream (at its final address).
QelXmppSignalingStack* QelXmppSignalingStackConstruct(QelXmppSignalingStack* stack,
                                                      QelXmppSignalingConnection* connection,
                                                      QelTimerManager* timerManager, QelAllocator* allocator);
void QelXmppSignalingStackStop(QelXmppSignalingStack* stack);
void QelXmppSignalingStackDestruct(QelXmppSignalingStack* stack);

// Registers the transport and opens a socket on the local address; the URI
// text names the connections it accepts. Before the stack starts.
QelBool QelXmppSignalingStackAddListener(QelXmppSignalingStack* stack, const char* uri, QelTransport* transport,
                                         const QelTransportAddress* local);
QelBool QelXmppSignalingStackStart(QelXmppSignalingStack* stack);
// The number the next request received from a peer gets.
QelUint QelXmppSignalingStackNextRequestNumber(QelXmppSignalingStack* stack);

// A new remote entity (one reference) over `transport` to `address`, named
// afresh so that no two connections share one; null when it cannot be made.
QelRemoteEntity* QelXmppSignalingStackGetRemote(QelXmppSignalingStack* stack, QelTransport* transport,
                                                const QelTransportAddress* address);

// The stack's request handler: prepares the answer (same id, type result,
// addresses swapped), lets the connection's stanza handler fill it, turns it
// into an error answer carrying the request's payload when the handler put
// an error in, and sends it.
void QelXmppSignalingStackProcessRequest(QelProtocolStack* protocolStack, QelRemoteEntity* entity,
                                         QelTransaction* transaction, void* request, void* userData);

// Puts a stanza error into an answer: the defined condition by its index
// (bad-request 1 ... unexpected-request 23) and the error type (auth 0,
// cancel 1, continue 2, modify 3, wait 4). Gone (5) and redirect (15) carry
// an address and cannot be made this way; they and unknown values give false.
QelBool QelXmppIqSetErrorCondition(QelXmppIq* iq, QelInt condition, QelInt type, QelAllocator* allocator);

// The wire name of a defined condition by its index (bad-request 1 ...
// unexpected-request 23); null for any other index.
const char* QelXmppStanzaErrorConditionName(QelUint index);

// 8 random bytes as 16 lower-case hexadecimal digits.
QelBool QelXmppMakeRandomId(QelString* id);
