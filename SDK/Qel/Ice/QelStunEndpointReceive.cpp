// The receive side of an endpoint: the seven receiver entries its socket
// reports through, and the path that parses packets, answers malformed
// requests, matches responses and hands the rest to the owner. Parsing and
// matching run under the endpoint's lock; owner callbacks run after it is
// released, inside the endpoint's and the connection's guards.
#include "Ice/Private/QelStunEndpointInternal.h"
#include "Ice/Private/QelStunLog.h"
#include "Ice/QelStunEndpoint.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelDataBufferViews.h"

#include <cstring>

namespace {

using qel::stun::TrafficTexts;

QelStunConnection* ConnectionOf(void* userData) { return static_cast<QelStunConnection*>(userData); }

// One receiver entry: the endpoint's guard, and the connection's when the
// entry concerns one. A record whose close waited for this entry goes when
// the entry leaves.
class Entry {
 public:
  Entry(QelStunEndpoint* endpoint, QelStunConnection* connection) : endpoint_(endpoint), connection_(connection) {
    if (!QelCallbackGuardEnter(&endpoint->guard)) return;
    if (connection != nullptr && !QelCallbackGuardEnter(&connection->guard)) {
      QelCallbackGuardLeave(&endpoint->guard);
      return;
    }
    entered_ = true;
  }
  ~Entry() {
    if (!entered_) return;
    if (connection_ != nullptr) {
      // Read before leaving: once this entry has left, a close on another
      // thread may free the record.
      const QelBool closedFromInside = qel::stun::IsConnectionDestroyPending(endpoint_, connection_);
      if (QelCallbackGuardLeave(&connection_->guard) && closedFromInside) {
        qel::stun::FreeConnection(endpoint_, connection_);
      }
    }
    QelCallbackGuardLeave(&endpoint_->guard);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  bool entered() const { return entered_; }

 private:
  QelStunEndpoint* endpoint_;
  QelStunConnection* connection_;
  bool entered_ = false;
};

bool ReceivedLogging() { return QelLogIsEnabled(QEL_LOGLEVEL_Received, qel::stun::StunCategory()); }

// The outcome of one received packet.
struct Reception {
  QelStunMessage record;
  QelStunMessage* message = nullptr;  // for the message-received callback
  void* transactionUserData = nullptr;
  QelBool notStun = false;
};

// Parses one whole packet, with the endpoint's lock held (once).
void StunPacketReceived(QelStunEndpoint* endpoint, const QelDataBuffer* packet, QelStunConnection* connection,
                        Reception* reception) {
  TrafficTexts texts;
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::stun::StunCategory()) || ReceivedLogging()) {
    qel::stun::BuildTrafficTexts(endpoint, connection, &texts);
  }
  if (connection->passThrough) {
    reception->notStun = true;
    return;
  }
  QelBool sendErrorResponse = false;
  QelStunMessage* message = QelStunMessageConstructFromBuffer(&reception->record, packet, endpoint->requireCookie,
                                                              &sendErrorResponse, endpoint->allocator);
  if (message == nullptr) {
    reception->notStun = true;
    return;
  }
  char id[QEL_STUN_TRANSACTION_ID_STRING_SIZE] = "";
  QelStunTransactionIdToString(&message->transactionBuffer, id, sizeof id);
  if (sendErrorResponse) {
    if (!QelStringIsEmpty(&endpoint->credential)) {
      QelStunMessageAddMessageIntegrity(message,
                                        reinterpret_cast<const QelUint8*>(QelStringCStr(&endpoint->credential)),
                                        QelStringLength(&endpoint->credential), endpoint->allocator);
    }
    QEL_STUN_LOG(QEL_LOGLEVEL_Info,
                 "STUN endpoint %p: error parsing %lu byte packet on %s socket %s from %s with transaction ID %s; "
                 "sending error response.",
                 static_cast<void*>(endpoint), static_cast<unsigned long>(packet->length), texts.plugIn, texts.local,
                 texts.remote, id);
    if (!QelStunEndpointSendResponse(endpoint, message, connection)) {
      QEL_STUN_LOG(QEL_LOGLEVEL_Error, "Error sending STUN parse error response");
    }
    QelStunMessageDestruct(message);
    return;
  }
  // A STUN packet whose FINGERPRINT fails was corrupted or is not STUN; its
  // first bytes say it is no media either, so it goes nowhere.
  if (!QelStunMessageCheckFingerprint(message, packet)) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Info,
                 "STUN endpoint %p: dropping %lu byte packet on %s socket %s from %s with transaction ID %s: "
                 "FINGERPRINT does not match.",
                 static_cast<void*>(endpoint), static_cast<unsigned long>(packet->length), texts.plugIn, texts.local,
                 texts.remote, id);
    QelStunMessageDestruct(message);
    return;
  }
  QEL_STUN_LOG(QEL_LOGLEVEL_Received,
               "STUN endpoint %p: received %lu byte %s packet transaction ID %s on %s socket %s from %s.",
               static_cast<void*>(endpoint), static_cast<unsigned long>(packet->length),
               QelStunMessageClassName(message->type), id, texts.plugIn, texts.local, texts.remote);
  const QelUint16 messageClass = message->type & QEL_STUN_CLASS_MASK;
  if (messageClass == QEL_STUN_CLASS_REQUEST || messageClass == QEL_STUN_CLASS_INDICATION) {
    reception->message = message;
    return;
  }
  if (qel::stun::StunResponseReceived(endpoint, message, packet, &texts, &reception->transactionUserData)) {
    reception->message = message;
    return;
  }
  QelStunMessageDestruct(message);
}

// Hands the outcome to the owner, outside the lock.
void Dispatch(QelStunEndpoint* endpoint, Reception* reception, const QelDataBuffer* packet,
              QelStunConnection* connection, void* connectionUserData, const QelSocketPacketInfo* receiveContext) {
  if (reception->message != nullptr) {
    endpoint->messageReceived(endpoint, reception->message, packet, connection, connectionUserData,
                              reception->transactionUserData, receiveContext);
    QelStunMessageDestruct(reception->message);
  } else if (reception->notStun && endpoint->nonStunReceived != nullptr) {
    endpoint->nonStunReceived(endpoint, packet->data, packet->length, connection, connectionUserData, receiveContext);
  }
}

// Collects a connection's bytes until a packet is complete, then runs it.
void ProcessFramedData(QelStunEndpoint* endpoint, QelStunConnection* connection, const void* bytes, QelSizeT length,
                       QelUint8 complete, const QelSocketPacketInfo* receiveContext) {
  QelDataBuffer* collected = &connection->receiveBuffer;
  if (!QelDataBufferReserve(collected, collected->length + length, endpoint->allocator) ||
      !QelDataBufferWriteBytes(collected, bytes, length)) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error, "Error constructing buffer for received packet");
    return;
  }
  QelMutexLock(&endpoint->lock);
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, connection, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received,
                 "STUN endpoint %p: received %lu bytes from plugin connection %s on %s socket %s (%s).",
                 static_cast<void*>(endpoint), static_cast<unsigned long>(length), texts.remote, texts.plugIn,
                 texts.local, complete ? "complete" : "incomplete");
  }
  if (!complete) {
    QelMutexUnlock(&endpoint->lock);
    return;
  }
  QelDataBuffer packet = *collected;
  QelDataBufferConstruct(collected, 0, endpoint->allocator);
  Reception reception;
  StunPacketReceived(endpoint, &packet, connection, &reception);
  QelMutexUnlock(&endpoint->lock);
  Dispatch(endpoint, &reception, &packet, connection, connection->userData, receiveContext);
  QelDataBufferDestruct(&packet);
}

void* EndpointTransportNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*,
                                     QelTransportConnection* transportConnection, QelTransport*) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  const Entry entry(endpoint, nullptr);
  if (!entry.entered()) return nullptr;
  auto* connection =
      static_cast<QelStunConnection*>(QelAllocatorAllocate(endpoint->allocator, sizeof(QelStunConnection)));
  if (connection == nullptr) return nullptr;
  if (qel::stun::ConnectionRecordConstruct(connection, qel::stun::ModeForTransport(endpoint->transport),
                                           endpoint->allocator) == nullptr) {
    QelAllocatorDeallocate(endpoint->allocator, connection, sizeof *connection);
    return nullptr;
  }
  connection->transportConnection = transportConnection;
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, connection, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received, "STUN endpoint %p: new connection from plugin connection %s on %s socket %s.",
                 static_cast<void*>(endpoint), texts.remote, texts.plugIn, texts.local);
  }
  void* userData = endpoint->newConnection(endpoint, connection);
  if (userData == nullptr) {
    qel::stun::ConnectionRecordDestruct(connection);
    QelAllocatorDeallocate(endpoint->allocator, connection, sizeof *connection);
    return nullptr;
  }
  connection->userData = userData;
  qel::MutexLock lock(&endpoint->lock);
  // The owner chose no framing inside the callback: STUN framing.
  if (connection->mode == QEL_STUNCONNECTIONMODE_None) qel::stun::UseStunFramer(connection, endpoint->allocator);
  return connection;
}

void EndpointTransportStartComplete(QelTransportReceiver* receiver, QelTransportSocketBase*, QelUint8 success,
                                    QelInt status) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  const Entry entry(endpoint, nullptr);
  if (!entry.entered()) return;
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, nullptr, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received, "STUN endpoint %p: socket %s %s start %s: status code %d.",
                 static_cast<void*>(endpoint), texts.plugIn, texts.local, success ? "complete" : "failed",
                 static_cast<int>(status));
  }
  endpoint->startComplete(endpoint, success, status);
}

void EndpointTransportSocketClosed(QelTransportReceiver* receiver, QelTransportSocketBase*, QelInt status) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  const Entry entry(endpoint, nullptr);
  if (!entry.entered()) return;
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, nullptr, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received, "STUN endpoint %p: socket %s %s closed, status %d.",
                 static_cast<void*>(endpoint), texts.plugIn, texts.local, static_cast<int>(status));
  }
  endpoint->socketClosed(endpoint, status);
}

void EndpointTransportConnectComplete(QelTransportReceiver* receiver, QelTransportConnection*, void* userData,
                                      QelUint8 success, QelInt status) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  QelStunConnection* connection = ConnectionOf(userData);
  const Entry entry(endpoint, connection);
  if (!entry.entered()) return;
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, connection, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received,
                 "STUN endpoint %p: connect to plugin connection %s from %s socket %s %s: status %d.",
                 static_cast<void*>(endpoint), texts.remote, texts.plugIn, texts.local, success ? "complete" : "failed",
                 static_cast<int>(status));
  }
  endpoint->connectComplete(endpoint, connection, connection->userData, success, status);
}

void EndpointTransportConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection*, void* userData,
                                       QelInt status) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  QelStunConnection* connection = ConnectionOf(userData);
  const Entry entry(endpoint, connection);
  if (!entry.entered()) return;
  if (ReceivedLogging()) {
    TrafficTexts texts;
    qel::stun::BuildTrafficTexts(endpoint, connection, &texts);
    QEL_STUN_LOG(QEL_LOGLEVEL_Received,
                 "STUN endpoint %p: connection closed on plugin connection %s from %s socket %s.",
                 static_cast<void*>(endpoint), texts.remote, texts.plugIn, texts.local);
  }
  {
    qel::MutexLock lock(&endpoint->lock);
    if (connection->mode == QEL_STUNCONNECTIONMODE_StunFramer ||
        connection->mode == QEL_STUNCONNECTIONMODE_CallerFramer) {
      qel::stun::DropStunFramer(connection);
      connection->mode = QEL_STUNCONNECTIONMODE_Failed;
    }
  }
  endpoint->connectionClosed(endpoint, connection, connection->userData, status);
}

void EndpointTransportProcessData(QelTransportReceiver* receiver, QelTransportConnection*, void* userData,
                                  const void* data, QelSizeT length, QelUint8 messageComplete,
                                  const QelSocketPacketInfo* packetInfo) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  QelStunConnection* connection = ConnectionOf(userData);
  const Entry entry(endpoint, connection);
  if (!entry.entered()) return;
  QelMutexLock(&endpoint->lock);
  const QelStunConnectionMode mode = connection->mode;
  QelStreamFramer* framer = connection->framer;
  QelMutexUnlock(&endpoint->lock);
  switch (mode) {
    case QEL_STUNCONNECTIONMODE_Datagram:
    case QEL_STUNCONNECTIONMODE_Message:
      ProcessFramedData(endpoint, connection, data, length, messageComplete, packetInfo);
      return;
    case QEL_STUNCONNECTIONMODE_CallerFramer:
    case QEL_STUNCONNECTIONMODE_StunFramer: {
      qel::stun::FramedContext context{endpoint, connection};
      if (framer->input(framer, framer->framer, data, length, packetInfo, qel::stun::DeliverFramedPacket, &context)) {
        return;
      }
      QEL_STUN_LOG(QEL_LOGLEVEL_Warning, "Error unframing received data");
      {
        qel::MutexLock lock(&endpoint->lock);
        qel::stun::DropStunFramer(connection);
        connection->mode = QEL_STUNCONNECTIONMODE_Failed;
      }
      endpoint->connectionClosed(endpoint, connection, connection->userData, -1);
      return;
    }
    case QEL_STUNCONNECTIONMODE_None:
    case QEL_STUNCONNECTIONMODE_Failed: return;
  }
}

void EndpointTransportProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                                    QelSizeT length, QelTransport* transport, const QelTransportAddress* source,
                                    const QelSocketPacketInfo* packetInfo) {
  QelStunEndpoint* endpoint = qel::stun::EndpointOfReceiver(receiver);
  const Entry entry(endpoint, nullptr);
  if (!entry.entered()) return;
  // A connection to the source for the length of the callbacks: the owner
  // may answer through it.
  QelStunConnection temporary;
  if (qel::stun::ConnectionRecordConstruct(&temporary, QEL_STUNCONNECTIONMODE_Datagram, endpoint->allocator) ==
      nullptr) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error,
                 "STUN endpoint %p: transport=%p, socket=%p, address=%p: QelCallbackGuardConstruct failed.",
                 static_cast<void*>(endpoint), static_cast<void*>(transport), static_cast<void*>(socket),
                 static_cast<const void*>(source));
    return;
  }
  QelDataBuffer packet;
  Reception reception;
  QelMutexLock(&endpoint->lock);
  QelInt state = 0;
  QelInt status = 0;
  temporary.transportConnection = QelTransportSocketCreateConnection(socket, source, &temporary, &state, &status);
  if (temporary.transportConnection == nullptr) {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error,
                 "STUN endpoint %p: transport=%p, socket=%p, address=%p: QelTransportSocketCreateConnection failed: "
                 "statusCode %d.",
                 static_cast<void*>(endpoint), static_cast<void*>(transport), static_cast<void*>(socket),
                 static_cast<const void*>(source), static_cast<int>(status));
    QelMutexUnlock(&endpoint->lock);
    qel::stun::ConnectionRecordDestruct(&temporary);
    return;
  }
  QelBool copied = QelDataBufferConstruct(&packet, length, endpoint->allocator) != nullptr;
  if (copied && !QelDataBufferWriteBytes(&packet, data, length)) {
    QelDataBufferDestruct(&packet);
    copied = false;
  }
  if (copied) {
    StunPacketReceived(endpoint, &packet, &temporary, &reception);
  } else {
    QEL_STUN_LOG(QEL_LOGLEVEL_Error, "Error constructing received packet");
  }
  QelMutexUnlock(&endpoint->lock);
  if (copied) {
    Dispatch(endpoint, &reception, &packet, &temporary, nullptr, packetInfo);
    QelDataBufferDestruct(&packet);
  }
  QelTransportSocketDestroyConnection(socket, temporary.transportConnection);
  qel::stun::ConnectionRecordDestruct(&temporary);
}

}  // namespace

namespace qel::stun {

const QelTransportReceiverPlugIn kEndpointReceiverTable = {
    EndpointTransportNewConnection,   EndpointTransportStartComplete,    EndpointTransportSocketClosed,
    EndpointTransportConnectComplete, EndpointTransportConnectionClosed, EndpointTransportProcessData,
    EndpointTransportProcessPacket,
};

void DeliverFramedPacket(void*, const void* data, QelSizeT length, QelUint8 complete, QelInt, void* context) {
  auto* framed = static_cast<FramedContext*>(context);
  ProcessFramedData(framed->endpoint, framed->connection, data, length, complete, nullptr);
}

}  // namespace qel::stun
