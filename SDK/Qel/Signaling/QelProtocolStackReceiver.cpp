// What the transports report to the stack: accepted connections, connection
// outcomes, stream data and datagrams.
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Signaling/Private/QelProtocolStackPrivate.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"

#include <cstring>

namespace {

using qel::signaling::SignalingCategory;

constexpr QelSizeT kAddressTextSize = 80;

}  // namespace

void* QelProtocolStackOnNewConnection(QelProtocolStack* stack, QelTransportSocketBase* socket,
                                      QelTransportConnection* connection, QelTransport* transport) {
  QelStackConnection* accepted = QelStackConnectionAllocate(stack);
  if (accepted == nullptr) return nullptr;
  QelStackConnectionConstructInbound(accepted, stack, transport, socket, connection);
  QelProtocolStackExpireNewConnections(stack);
  QelMutexLock(&stack->lock);
  qel::signaling::AppendNewConnection(stack, accepted);
  QelMutexUnlock(&stack->lock);
  return accepted;
}

void QelProtocolStackExpireNewConnections(QelProtocolStack* stack) {
  const QelTime limit = QelTimerManagerGetTime(stack->timerManager) - QEL_PROTOCOLSTACK_NEW_CONNECTION_EXPIRY;
  for (;;) {
    QelMutexLock(&stack->lock);
    QelStackConnection* oldest = qel::signaling::FirstNewConnection(stack);
    if (oldest == nullptr || oldest->acceptTime >= limit) {
      QelMutexUnlock(&stack->lock);
      return;
    }
    if (QelLogIsEnabled(QEL_LOGLEVEL_Warning, SignalingCategory())) {
      char text[kAddressTextSize] = "";
      QelTransportConnectionGetRemoteAddressStr(oldest->connection, text, sizeof text);
      QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "No data received on connection from %s. Closing.", text);
    }
    oldest->state = QEL_STACKCONNECTIONSTATE_Closed;
    qel::signaling::UnlinkNewConnection(oldest);
    QelMutexUnlock(&stack->lock);
    QelStackConnectionDestroy(oldest);
  }
}

void QelProtocolStackOnConnectComplete(QelProtocolStack* stack, QelStackConnection* connection, QelBool success) {
  QelMutexLock(&stack->lock);
  QelRemoteEntity* entity = nullptr;
  if (connection->state == QEL_STACKCONNECTIONSTATE_Bound) {
    entity = connection->entity;
    QelRemoteEntityAddReference_(entity);
  }
  QelMutexUnlock(&stack->lock);
  if (entity == nullptr) return;
  if (success) {
    QelTransactionManagerConnectionSucceeded(&entity->transactions);
  } else {
    QelTransactionManagerConnectionFailed(&entity->transactions);
    // A stop of the entity on another thread may have taken the connection
    // already; whoever detaches it destroys it.
    if (QelRemoteEntityDetachConnection(entity, connection)) QelStackConnectionDestroy(connection);
  }
  QelRemoteEntityOnConnectComplete(entity, success);
  QelRemoteEntityRelease(entity);
}

void QelProtocolStackOnConnectionClosed(QelProtocolStack* stack, QelStackConnection* connection) {
  QelMutexLock(&stack->lock);
  QelRemoteEntity* entity = nullptr;
  const QelInt state = connection->state;
  if (state == QEL_STACKCONNECTIONSTATE_Unbound) {
    qel::signaling::UnlinkNewConnection(connection);
  } else if (state == QEL_STACKCONNECTIONSTATE_Bound) {
    entity = connection->entity;
    QelRemoteEntityAddReference_(entity);
  }
  QelMutexUnlock(&stack->lock);
  bool owned = state == QEL_STACKCONNECTIONSTATE_Unbound;
  if (entity != nullptr) {
    owned = QelRemoteEntityDetachConnection(entity, connection);
    QelRemoteEntityRelease(entity);
  }
  if (owned) QelStackConnectionDestroy(connection);
}

void QelProtocolStackOnData(QelProtocolStack* stack, QelStackConnection* connection, const void* bytes,
                            QelSizeT length) {
  if (!QelStackConnectionProcessData(connection, bytes, length)) {
    QelProtocolStackOnConnectionClosed(stack, connection);
  }
}

void QelProtocolStackProcessPacket(QelProtocolStack* stack, const char* packet, QelSizeT length,
                                   QelTransport* transport, const QelTransportAddress* source) {
  QEL_LOG(QEL_LOGLEVEL_Received, SignalingCategory(), "%.*s", static_cast<int>(length), packet);
  stack->protocol->ops->processPacket(stack->protocol, packet, length, stack, transport, source, nullptr);
}

void QelProtocolStackProcessPacketFromTunnel(QelProtocolStack* stack, const char* packet, void* tunnelData) {
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Message received over tunnel");
  stack->protocol->ops->processPacket(stack->protocol, packet, std::strlen(packet), stack, nullptr, nullptr,
                                      tunnelData);
}
