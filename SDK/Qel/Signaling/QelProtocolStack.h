// The request/response transaction stack the signalling protocols run on. It
// owns the transports it listens on, the tunnels it may send through and one
// remote entity per peer, keyed by the peer's URI; its protocol parses what
// arrives and dispatches every message to the entity of its sender. Released
// entities are destroyed on the stack's own deletion thread, never on the
// thread that released them.
#pragma once

#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelQueue.h"
#include "Os/QelString.h"
#include "Os/QelStringMap.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"
#include "Signaling/QelProtocolStackConfig.h"
#include "Signaling/QelStackConnection.h"
#include "Types/QelTypes.h"

struct QelProtocolStack;
struct QelRemoteEntity;
struct QelStackProtocol;
struct QelStackTunnel;
struct QelTransaction;

struct QelStackProtocolOps {
  // One datagram or tunnelled message: parse and dispatch.
  void (*processPacket)(QelStackProtocol* protocol, const char* packet, QelSizeT length, QelProtocolStack* stack,
                        QelTransport* transport, const QelTransportAddress* source, void* tunnelData);
  QelStackStream* (*createStream)(QelStackProtocol* protocol, QelStackConnection* connection, QelRemoteEntity* entity);
  // The texts that open and close every packet sent to that peer.
  QelBool (*buildEnvelope)(QelStackProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                           QelString* header, QelString* trailer);
};

struct QelStackProtocol {
  const QelStackProtocolOps* ops;
};

typedef QelStackTunnel* (*QelStackTunnelFactory)(QelRemoteEntity* entity, void* tunnelData, QelAllocator* allocator);
// Receives every new request with one transaction reference, which the
// callee hands back through QelRemoteEntitySendResponse.
typedef void (*QelProtocolStackRequestCallback)(QelProtocolStack* stack, QelRemoteEntity* entity,
                                                QelTransaction* transaction, void* request, void* userData);

struct QelProtocolStackTransport {
  QelTransport* transport;
  QelProtocolStackConfig config;
};

struct QelProtocolStackListener {
  QelString name;
  QelProtocolStackTransport* registration;
  QelTransportSocketBase* socket;
};

struct QelProtocolStackTunnel {
  QelString name;
  QelProtocolStackConfig config;
  QelStackTunnelFactory factory;
};

enum QelProtocolStackState : QelInt {
  QEL_PROTOCOLSTACKSTATE_Stopped = 0,
  QEL_PROTOCOLSTACKSTATE_Running = 1,
};

// Unbound accepted connections silent for this long are closed when the
// next connection arrives.
constexpr QelTime QEL_PROTOCOLSTACK_NEW_CONNECTION_EXPIRY = 10000000000LL;
constexpr QelSizeT QEL_PROTOCOLSTACK_DELETION_QUEUE_CAPACITY = 16;

struct QelProtocolStack {
  QelMutex lock;
  // Network callbacks running in the stack (atomic); destruction waits for
  // them, since a connection the stack already let go may still be in one.
  QelInt callbacksInFlight;
  QelInt state;                                // a QelProtocolStackState
  QelVector_QelVoidPtr transports;             // QelProtocolStackTransport records
  QelVector_QelVoidPtr listeners;              // QelProtocolStackListener records
  QelVector_QelVoidPtr tunnels;                // QelProtocolStackTunnel records
  QelUnordered_QelString__QelVoidPtr remotes;  // URI -> entity; holds no reference
  QelListLink newConnections;                  // unbound accepted connections, oldest first
  QelTransportReceiver receiver;
  QelQueue deletionQueue;
  QelThread deletionThread;
  QelStackProtocol* protocol;
  QelTimerManager* timerManager;
  QelAllocator transactionPool;
  QelAllocator nodePool;
  QelAllocator timerPool;
  QelAllocator* allocator;
  QelProtocolStackRequestCallback requestCallback;  // set by the owner after construction
  void* userData;
};

QelProtocolStack* QelProtocolStackConstruct(QelProtocolStack* stack, QelStackProtocol* protocol,
                                            QelTimerManager* timerManager, void* userData, QelAllocator* allocator);
void QelProtocolStackDestruct(QelProtocolStack* stack);
// Only while stopped.
void QelProtocolStackAddTransport(QelProtocolStack* stack, QelTransport* transport,
                                  const QelProtocolStackConfig* config);
QelTransportSocketBase* QelProtocolStackAddListener(QelProtocolStack* stack, const char* name, QelTransport* transport,
                                                    const QelTransportAddress* local);
void QelProtocolStackAddTunnel(QelProtocolStack* stack, const char* name, const QelProtocolStackConfig* config,
                               QelStackTunnelFactory factory);
QelBool QelProtocolStackStart(QelProtocolStack* stack);
void QelProtocolStackStop(QelProtocolStack* stack);

// Each returns an entity with one reference for the caller, or null.
QelRemoteEntity* QelProtocolStackGetRemoteByAddress(QelProtocolStack* stack, const char* uri, QelTransport* transport,
                                                    const QelTransportAddress* remote);
QelRemoteEntity* QelProtocolStackGetRemoteByTunnel(QelProtocolStack* stack, const char* uri, void* tunnelData);
QelRemoteEntity* QelProtocolStackGetRemote(QelProtocolStack* stack, const char* uri, QelStackConnection* connection);
QelRemoteEntity* QelProtocolStackFindRemote(QelProtocolStack* stack, const char* uri);
QelRemoteEntity* QelProtocolStackFindOrCreateRemote(QelProtocolStack* stack, const char* uri, QelBool create,
                                                    QelTransport* transport, const QelTransportAddress* source,
                                                    void* tunnelData);
void QelProtocolStackReleaseRemote(QelProtocolStack* stack, QelRemoteEntity* entity);
void QelProtocolStackProcessPacketFromTunnel(QelProtocolStack* stack, const char* packet, void* tunnelData);
void QelProtocolStackLogStatistics(QelProtocolStack* stack);
QelSizeT QelProtocolStackGetRemoteCount(QelProtocolStack* stack);

// The receiver callbacks, called by the transports.
void* QelProtocolStackOnNewConnection(QelProtocolStack* stack, QelTransportSocketBase* socket,
                                      QelTransportConnection* connection, QelTransport* transport);
void QelProtocolStackOnConnectComplete(QelProtocolStack* stack, QelStackConnection* connection, QelBool success);
void QelProtocolStackOnConnectionClosed(QelProtocolStack* stack, QelStackConnection* connection);
void QelProtocolStackOnData(QelProtocolStack* stack, QelStackConnection* connection, const void* bytes,
                            QelSizeT length);
void QelProtocolStackProcessPacket(QelProtocolStack* stack, const char* packet, QelSizeT length,
                                   QelTransport* transport, const QelTransportAddress* source);
void QelProtocolStackExpireNewConnections(QelProtocolStack* stack);
