// One peer of a protocol stack, named by its URI. It owns the connection to
// the peer (outbound, accepted or a tunnel), gathers outgoing messages into
// packets (envelope header, messages, envelope trailer), numbers the requests
// it sends, keeps the transactions exchanged with the peer, routes every
// received request, response and acknowledgement to its transaction, and
// hands new requests to the stack's request callback.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelThreadId.h"
#include "Os/QelTimer.h"
#include "Signaling/QelProtocolStackConfig.h"
#include "Signaling/QelStackConnection.h"
#include "Signaling/QelTransactionManager.h"
#include "Types/QelTypes.h"

struct QelProtocolStack;
struct QelStackTunnel;
struct QelTransactionMessage;

// Every message given to or received by an entity.
struct QelTransactionMessageOps {
  QelBool (*serialize)(QelTransactionMessage* message, QelString* text);  // appends
  void (*setTransactionNumber)(QelTransactionMessage* message, QelUint number);
  QelUint (*getTransactionNumber)(QelTransactionMessage* message);
};

struct QelTransactionMessage {
  const QelTransactionMessageOps* ops;
};

struct QelStackTunnelOps {
  // On true the tunnel takes the list (a QelVector_QelVoidPtr from the stack's
  // allocator, one transaction reference per entry) and later hands it to
  // QelRemoteEntityOnTunnelSendComplete exactly once.
  QelBool (*send)(QelStackTunnel* tunnel, const char* packet, QelSizeT length, QelVector_QelVoidPtr* transactions);
  void (*destroy)(QelStackTunnel* tunnel);
};

struct QelStackTunnel {
  const QelStackTunnelOps* ops;
};

// Requests sent from inside a request callback wait until the outermost
// callback on that thread returns.
struct QelRemoteEntityThreadState {
  QelThreadId thread;
  QelInt depth;
  QelVector_QelVoidPtr deferred;  // one reference each
};

// What adding a message to the open packet came to.
enum QelRemoteEntityAddResult : QelInt {
  QEL_REMOTEENTITYADD_Failed = 0,
  QEL_REMOTEENTITYADD_Sent = 1,
  QEL_REMOTEENTITYADD_Queued = 2,
  QEL_REMOTEENTITYADD_QueuedAfterSending = 3,
  QEL_REMOTEENTITYADD_WaitingForConnection = 4,
};

struct QelRemoteEntity {
  QelMutex lock;
  QelString remoteUri;
  QelString localUri;
  QelVector_QelVoidPtr waiting;  // transactions waiting for the connection
  QelVector_QelVoidPtr inPacket;
  QelVector_QelVoidPtr sent;    // sent, not yet told
  QelVector_QelVoidPtr failed;  // failed, not yet told
  QelVector_QelVoidPtr tunnelPacket;
  QelVector_QelVoidPtr tunnelRefused;
  QelVector_QelVoidPtr threadStates;
  QelString packet;  // header and the messages of the open packet
  QelString trailer;
  QelUint headerLength;
  QelString acknowledgement;  // scratch
  const QelProtocolStackConfig* config;
  QelTransactionManager transactions;
  QelBool hasAddress;
  QelTransportAddress address;
  QelInt referenceCount;  // under the stack's lock
  QelBool flushOnConnect;
  // While a connect completion sends the transactions that waited for the
  // connection, the thread doing so: other threads' transactions queue
  // behind them instead of overtaking them.
  QelBool draining;
  QelThreadId drainingThread;
  QelBool stopped;
  QelTimer* coalescingTimer;
  QelUint nextRequestNumber;
  QelTransport* transport;
  QelTransportSocketBase* socket;
  QelStackConnection* outbound;
  QelStackConnection* accepted;
  QelStackTunnel* tunnel;
  const QelString* localName;
  QelProtocolStack* stack;
};

QelRemoteEntity* QelRemoteEntityConstruct(QelRemoteEntity* entity, const char* remoteUri, const QelString* localName,
                                          const QelProtocolStackConfig* config, QelTransport* transport,
                                          QelTransportSocketBase* socket, const QelTransportAddress* address,
                                          QelProtocolStack* stack);
void QelRemoteEntityDestruct(QelRemoteEntity* entity);
// Reference counts change under the stack's lock, which the caller holds;
// the removal answers whether the count reached 0.
void QelRemoteEntityAddReference_(QelRemoteEntity* entity);
QelBool QelRemoteEntityRemoveReference_(QelRemoteEntity* entity);
void QelRemoteEntityAddReference(QelRemoteEntity* entity);
void QelRemoteEntityRelease(QelRemoteEntity* entity);
void QelRemoteEntitySetAddress(QelRemoteEntity* entity, const QelTransportAddress* address);
void QelRemoteEntitySetTunnel(QelRemoteEntity* entity, QelStackTunnel* tunnel);
QelStackConnection* QelRemoteEntitySetAcceptedConnection(QelRemoteEntity* entity, QelStackConnection* connection);
// True when the connection was the entity's: the caller then owns and destroys it.
QelBool QelRemoteEntityDetachConnection(QelRemoteEntity* entity, QelStackConnection* connection);
// Under the stack's lock: the bound connections are being closed.
void QelRemoteEntityMarkConnectionsClosing_(QelRemoteEntity* entity);
const char* QelRemoteEntityGetRemoteUri(const QelRemoteEntity* entity);

// Sending, from any thread outside the entity's lock.
// SendRequest's transaction carries no reference: the caller may only compare
// it with the one its callback receives. SendRequestHeld's carries one that the
// caller gives back with QelTransactionRemoveReference.
QelTransaction* QelRemoteEntitySendRequest(QelRemoteEntity* entity, QelTransactionMessage* message,
                                           QelTransactionResponseCallback callback, void* userData);
QelTransaction* QelRemoteEntitySendRequestHeld(QelRemoteEntity* entity, QelTransactionMessage* message,
                                               QelTransactionResponseCallback callback, void* userData);
QelBool QelRemoteEntitySendResponse(QelRemoteEntity* entity, QelTransactionMessage* response,
                                    QelTransaction* transaction);
void QelRemoteEntitySendData(QelRemoteEntity* entity, const QelString* text);
QelBool QelRemoteEntitySendTransaction(QelRemoteEntity* entity, QelTransaction* transaction);
void QelRemoteEntityResendTransaction(QelTransaction* transaction, QelRemoteEntity* entity);
void QelRemoteEntitySendAck(QelRemoteEntity* entity, QelUint number);
void QelRemoteEntityProcessCompletions(QelRemoteEntity* entity);

// Receiving, called by the protocol for messages from this peer.
void QelRemoteEntityProcessRequest(QelRemoteEntity* entity, QelTransactionMessage* request);
void QelRemoteEntityProcessResponse(QelRemoteEntity* entity, QelTransactionMessage* response);
void QelRemoteEntityProcessResponseAck(QelRemoteEntity* entity, QelUint number);
void QelRemoteEntityUpdateSourceUri(QelRemoteEntity* entity, const QelString* uri);
void QelRemoteEntityAppendSourceUri(QelRemoteEntity* entity, const char* suffix);

QelBool QelRemoteEntityIsSecure(QelRemoteEntity* entity);
void QelRemoteEntityOnConnectComplete(QelRemoteEntity* entity, QelBool success);
void QelRemoteEntityOnTunnelSendComplete(QelRemoteEntity* entity, QelBool delivered,
                                         QelVector_QelVoidPtr* transactions);
void QelRemoteEntityStop_(QelRemoteEntity* entity);
void QelRemoteEntityLogStatistics(QelRemoteEntity* entity);
