// Connections of an endpoint: one per remote address over datagrams, one per
// stream otherwise, each with the framing that cuts its bytes into packets.
#include "Ice/Private/QelStunEndpointInternal.h"
#include "Ice/Private/QelStunLog.h"
#include "Ice/QelStunEndpoint.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace {

QelBool SendPieces(void*, const QelTransportBuffer* pieces, QelSizeT count, void* userData) {
  auto* connection = static_cast<QelStunConnection*>(userData);
  if (connection->transportConnection == nullptr) return false;
  return QelTransportConnectionSendMsg(connection->transportConnection, pieces, count);
}

QelBool SendThroughFramer(QelStunConnection* connection, const QelTransportBuffer* pieces, QelSizeT count) {
  QelStreamFramer* framer = connection->framer;
  return framer->output(framer, framer->framer, pieces, count, 1, SendPieces, connection);
}

QelBool SameAddressType(QelTransport* a, QelTransport* b) {
  return a == b || std::strcmp(QelTransportGetAddressType(a), QelTransportGetAddressType(b)) == 0;
}

// The framing of a framed connection that was given `framer` (null: ours).
void ChooseFramer(QelStunConnection* connection, QelStreamFramer* framer, QelAllocator* allocator) {
  if (framer != nullptr) {
    connection->framer = framer;
    connection->mode = QEL_STUNCONNECTIONMODE_CallerFramer;
  } else {
    qel::stun::UseStunFramer(connection, allocator);
  }
}

// Lets a framer deliver the whole packets it still holds before it goes.
void DrainFramer(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  QelStreamFramer* framer = connection->framer;
  qel::stun::FramedContext context{endpoint, connection};
  framer->input(framer, framer->framer, nullptr, 0, nullptr, qel::stun::DeliverFramedPacket, &context);
}

}  // namespace

namespace qel::stun {

QelStunConnection* ConnectionRecordConstruct(QelStunConnection* connection, QelStunConnectionMode mode,
                                             QelAllocator* allocator) {
  if (QelCallbackGuardConstruct(&connection->guard, allocator) == nullptr) return nullptr;
  QelDataBufferConstruct(&connection->receiveBuffer, 0, allocator);
  connection->transportConnection = nullptr;
  connection->userData = nullptr;
  connection->mode = mode;
  connection->framer = nullptr;
  connection->destroyPending = 0;
  connection->passThrough = 0;
  return connection;
}

void ConnectionRecordDestruct(QelStunConnection* connection) {
  DropStunFramer(connection);
  QelDataBufferDestruct(&connection->receiveBuffer);
  QelCallbackGuardDestruct(&connection->guard);
}

QelStunConnectionMode ModeForTransport(QelTransport* transport) {
  if (QelTransportIsDatagram(transport)) return QEL_STUNCONNECTIONMODE_Datagram;
  if (QelTransportIsMessageOriented(transport)) return QEL_STUNCONNECTIONMODE_Message;
  return QEL_STUNCONNECTIONMODE_None;
}

void UseStunFramer(QelStunConnection* connection, QelAllocator* allocator) {
  QelStunStreamFramerConstruct(&connection->stunFramer, allocator);
  connection->framer = &connection->stunFramer.base;
  connection->mode = QEL_STUNCONNECTIONMODE_StunFramer;
}

void DropStunFramer(QelStunConnection* connection) {
  if (connection->mode != QEL_STUNCONNECTIONMODE_StunFramer) return;
  QelStunStreamFramerDestruct(&connection->stunFramer);
  connection->framer = nullptr;
  connection->mode = QEL_STUNCONNECTIONMODE_None;
}

QelBool IsConnectionDestroyPending(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  qel::MutexLock lock(&endpoint->lock);
  return connection->destroyPending;
}

void FreeConnection(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  ConnectionRecordDestruct(connection);
  QelAllocatorDeallocate(endpoint->allocator, connection, sizeof *connection);
}

QelBool ConnectionSend(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length, QelStunConnection* connection) {
  const QelTransportBuffer piece{bytes, length};
  switch (connection->mode) {
    case QEL_STUNCONNECTIONMODE_None:
      UseStunFramer(connection, endpoint->allocator);
      return SendThroughFramer(connection, &piece, 1);
    case QEL_STUNCONNECTIONMODE_Datagram:
    case QEL_STUNCONNECTIONMODE_Message:
      return connection->transportConnection != nullptr &&
             QelTransportConnectionSend(connection->transportConnection, bytes, length);
    case QEL_STUNCONNECTIONMODE_CallerFramer:
    case QEL_STUNCONNECTIONMODE_StunFramer: return SendThroughFramer(connection, &piece, 1);
    case QEL_STUNCONNECTIONMODE_Failed: break;
  }
  return false;
}

}  // namespace qel::stun

QelStunConnection* QelStunEndpointOpenConnection(QelStunEndpoint* endpoint, const QelTransportAddress* remote,
                                                 QelStreamFramer* framer, void* userData, QelInt* state,
                                                 QelInt* status) {
  if (status != nullptr) *status = 0;
  QelInt scratchState = 0;
  if (state == nullptr) state = &scratchState;
  qel::MutexLock lock(&endpoint->lock);
  if (endpoint->closed || !SameAddressType(remote->plugIn, endpoint->transport)) return nullptr;
  auto* connection =
      static_cast<QelStunConnection*>(QelAllocatorAllocate(endpoint->allocator, sizeof(QelStunConnection)));
  if (connection == nullptr) return nullptr;
  const QelStunConnectionMode mode = qel::stun::ModeForTransport(endpoint->transport);
  if (qel::stun::ConnectionRecordConstruct(connection, mode, endpoint->allocator) == nullptr) {
    QelAllocatorDeallocate(endpoint->allocator, connection, sizeof *connection);
    return nullptr;
  }
  if (mode == QEL_STUNCONNECTIONMODE_None) ChooseFramer(connection, framer, endpoint->allocator);
  connection->userData = userData;
  connection->transportConnection =
      QelTransportSocketCreateConnection(endpoint->socket, remote, connection, state, status);
  if (connection->transportConnection == nullptr) {
    qel::stun::ConnectionRecordDestruct(connection);
    QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN connection open failed");
    QelAllocatorDeallocate(endpoint->allocator, connection, sizeof *connection);
    return nullptr;
  }
  QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "STUN connection %p open succeeded, transport connection=%p, status=%d",
               static_cast<void*>(connection), static_cast<void*>(connection->transportConnection),
               status != nullptr ? static_cast<int>(*status) : 0);
  return connection;
}

void QelStunEndpointCloseConnection(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  QelCallbackGuardDisable(&connection->guard);
  QelMutexLock(&endpoint->lock);
  QelTransportConnection* transportConnection = connection->transportConnection;
  connection->transportConnection = nullptr;
  QelMutexUnlock(&endpoint->lock);
  // Outside the lock: destroying waits for the transport's running callback
  // of this connection, which may itself be waiting for the lock.
  if (transportConnection != nullptr) QelTransportSocketDestroyConnection(endpoint->socket, transportConnection);
  QelMutexLock(&endpoint->lock);
  // A callback of this connection running on this thread frees it as it leaves.
  if (connection->destroyPending || QelCallbackGuardIsEnteredByCurrentThread(&connection->guard)) {
    connection->destroyPending = 1;
    QelMutexUnlock(&endpoint->lock);
    return;
  }
  QelMutexUnlock(&endpoint->lock);
  qel::stun::FreeConnection(endpoint, connection);
}

QelBool QelStunEndpointSetConnectionFramer(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                           QelStreamFramer* framer) {
  qel::MutexLock lock(&endpoint->lock);
  switch (connection->mode) {
    case QEL_STUNCONNECTIONMODE_Datagram:
    case QEL_STUNCONNECTIONMODE_Message: return true;
    case QEL_STUNCONNECTIONMODE_CallerFramer:
      if (framer == connection->framer) return true;
      DrainFramer(endpoint, connection);
      break;
    case QEL_STUNCONNECTIONMODE_StunFramer:
      if (framer == nullptr) return true;
      DrainFramer(endpoint, connection);
      qel::stun::DropStunFramer(connection);
      break;
    case QEL_STUNCONNECTIONMODE_None:
    case QEL_STUNCONNECTIONMODE_Failed: break;
  }
  ChooseFramer(connection, framer, endpoint->allocator);
  return true;
}

QelBool QelStunEndpointSetConnectionPassThrough(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                                QelBool passThrough) {
  qel::MutexLock lock(&endpoint->lock);
  connection->passThrough = passThrough ? 1 : 0;
  return true;
}

QelBool QelStunEndpointSendDataMsg(QelStunEndpoint* endpoint, const QelTransportBuffer* pieces, QelSizeT count,
                                   QelStunConnection* connection) {
  qel::MutexLock lock(&endpoint->lock);
  switch (connection->mode) {
    case QEL_STUNCONNECTIONMODE_Datagram:
    case QEL_STUNCONNECTIONMODE_Message:
      return connection->transportConnection != nullptr &&
             QelTransportConnectionSendMsg(connection->transportConnection, pieces, count);
    case QEL_STUNCONNECTIONMODE_CallerFramer: return SendThroughFramer(connection, pieces, count);
    case QEL_STUNCONNECTIONMODE_None:
    case QEL_STUNCONNECTIONMODE_StunFramer:
    case QEL_STUNCONNECTIONMODE_Failed: break;
  }
  return false;
}

QelBool QelStunEndpointSendData(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length,
                                QelStunConnection* connection) {
  qel::MutexLock lock(&endpoint->lock);
  const QelTransportBuffer piece{bytes, length};
  switch (connection->mode) {
    case QEL_STUNCONNECTIONMODE_Datagram:
    case QEL_STUNCONNECTIONMODE_Message:
      return connection->transportConnection != nullptr &&
             QelTransportConnectionSend(connection->transportConnection, bytes, length);
    case QEL_STUNCONNECTIONMODE_CallerFramer: return SendThroughFramer(connection, &piece, 1);
    case QEL_STUNCONNECTIONMODE_None:
    case QEL_STUNCONNECTIONMODE_StunFramer:
    case QEL_STUNCONNECTIONMODE_Failed: break;
  }
  return false;
}
