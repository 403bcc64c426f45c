// The stack's record of one transport connection: one its remote entity
// opened to the peer, or an accepted one waiting for its first message to
// name the peer. It ties the transport connection to the socket that owns
// it, the stream the stack's protocol made for it, and its entity.
#pragma once

#include "Net/QelTransportPlugIn.h"
#include "Os/QelList.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelProtocolStack;
struct QelRemoteEntity;
struct QelStackConnection;
struct QelStackStream;

struct QelStackStreamOps {
  void (*destroy)(QelStackStream* stream);
  // False when the byte stream cannot be interpreted any further.
  QelBool (*processData)(QelStackStream* stream, const void* bytes, QelSizeT length);
  QelBool (*send)(QelStackStream* stream, QelTransportConnection* connection, QelTransport* transport, const char* text,
                  QelSizeT length);
};

struct QelStackStream {
  const QelStackStreamOps* ops;
};

enum QelStackConnectionState : QelInt {
  QEL_STACKCONNECTIONSTATE_Unbound = 0,
  QEL_STACKCONNECTIONSTATE_Bound = 1,
  QEL_STACKCONNECTIONSTATE_Closing = 2,
  QEL_STACKCONNECTIONSTATE_Closed = 3,
};

struct QelStackConnection {
  QelStackStream* stream;  // null when the protocol could not make one
  QelInt state;            // a QelStackConnectionState
  QelListLink node;        // in the stack's new-connection list while unbound
  QelTime acceptTime;      // on the stack's timer clock
  QelRemoteEntity* entity;
  QelProtocolStack* stack;
  QelTransport* transport;
  QelTransportSocketBase* socket;
  QelTransportConnection* connection;
};

// Null when the socket creates no connection; the caller frees the record.
QelStackConnection* QelStackConnectionConstructOutbound(QelStackConnection* connection, QelProtocolStack* stack,
                                                        QelTransport* transport, QelTransportSocketBase* socket,
                                                        QelRemoteEntity* entity, const QelTransportAddress* remote,
                                                        QelInt* state);
QelStackConnection* QelStackConnectionConstructInbound(QelStackConnection* connection, QelProtocolStack* stack,
                                                       QelTransport* transport, QelTransportSocketBase* socket,
                                                       QelTransportConnection* transportConnection);
void QelStackConnectionDestruct(QelStackConnection* connection);
// Allocation from the stack's allocator, and destruction with freeing.
QelStackConnection* QelStackConnectionAllocate(QelProtocolStack* stack);
void QelStackConnectionFree(QelStackConnection* connection);
void QelStackConnectionDestroy(QelStackConnection* connection);
// A connection without a stream sends nothing and closes on the first data.
QelBool QelStackConnectionSend(QelStackConnection* connection, const char* text, QelSizeT length);
QelBool QelStackConnectionProcessData(QelStackConnection* connection, const void* bytes, QelSizeT length);
