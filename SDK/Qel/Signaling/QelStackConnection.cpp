#include "Signaling/QelStackConnection.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"

namespace {

QelStackConnection* Fill(QelStackConnection* connection, QelProtocolStack* stack, QelTransport* transport,
                         QelTransportSocketBase* socket, QelRemoteEntity* entity, QelInt state) {
  connection->stream = nullptr;
  connection->state = state;
  connection->node.prev = connection->node.next = &connection->node;
  connection->acceptTime = QelTimerManagerGetTime(stack->timerManager);
  connection->entity = entity;
  connection->stack = stack;
  connection->transport = transport;
  connection->socket = socket;
  connection->connection = nullptr;
  return connection;
}

QelStackStream* CreateStream(QelStackConnection* connection, QelRemoteEntity* entity) {
  QelStackProtocol* protocol = connection->stack->protocol;
  return protocol->ops->createStream(protocol, connection, entity);
}

}  // namespace

QelStackConnection* QelStackConnectionConstructOutbound(QelStackConnection* connection, QelProtocolStack* stack,
                                                        QelTransport* transport, QelTransportSocketBase* socket,
                                                        QelRemoteEntity* entity, const QelTransportAddress* remote,
                                                        QelInt* state) {
  Fill(connection, stack, transport, socket, entity, QEL_STACKCONNECTIONSTATE_Bound);
  connection->connection = QelTransportSocketCreateConnection(socket, remote, connection, state, nullptr);
  if (connection->connection == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::signaling::SignalingCategory(), "Could not create connection to %s",
            QelRemoteEntityGetRemoteUri(entity));
    return nullptr;
  }
  connection->stream = CreateStream(connection, entity);
  return connection;
}

QelStackConnection* QelStackConnectionConstructInbound(QelStackConnection* connection, QelProtocolStack* stack,
                                                       QelTransport* transport, QelTransportSocketBase* socket,
                                                       QelTransportConnection* transportConnection) {
  Fill(connection, stack, transport, socket, nullptr, QEL_STACKCONNECTIONSTATE_Unbound);
  connection->connection = transportConnection;
  connection->stream = CreateStream(connection, nullptr);
  return connection;
}

void QelStackConnectionDestruct(QelStackConnection* connection) {
  if (connection->connection != nullptr) {
    QelTransportSocketDestroyConnection(connection->socket, connection->connection);
  }
  if (connection->stream != nullptr) connection->stream->ops->destroy(connection->stream);
}

QelStackConnection* QelStackConnectionAllocate(QelProtocolStack* stack) {
  return static_cast<QelStackConnection*>(QelAllocatorAllocate(stack->allocator, sizeof(QelStackConnection)));
}

void QelStackConnectionFree(QelStackConnection* connection) {
  QelAllocatorDeallocate(connection->stack->allocator, connection, sizeof *connection);
}

void QelStackConnectionDestroy(QelStackConnection* connection) {
  QelStackConnectionDestruct(connection);
  QelStackConnectionFree(connection);
}

QelBool QelStackConnectionSend(QelStackConnection* connection, const char* text, QelSizeT length) {
  if (connection->stream == nullptr) return false;
  return connection->stream->ops->send(connection->stream, connection->connection, connection->transport, text, length);
}

QelBool QelStackConnectionProcessData(QelStackConnection* connection, const void* bytes, QelSizeT length) {
  if (connection->stream == nullptr) return false;
  return connection->stream->ops->processData(connection->stream, bytes, length);
}
