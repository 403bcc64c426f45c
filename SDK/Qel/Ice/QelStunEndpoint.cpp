#include "Ice/QelStunEndpoint.h"

#include "Ice/Private/QelStunEndpointInternal.h"
#include "Ice/Private/QelStunLog.h"
#include "Net/QelTransportCalls.h"

#include <cstddef>
#include <cstdio>

namespace {

constexpr QelSizeT kTransactionBuckets = 16;

void IgnoreTransactionEnded(QelStunEndpoint*, QelStunTransactionStatus, void*) {}
void IgnoreStartComplete(QelStunEndpoint*, QelUint8, QelInt) {}
void IgnoreSocketClosed(QelStunEndpoint*, QelInt) {}
// Accepts every incoming connection.
void* AcceptConnection(QelStunEndpoint* endpoint, QelStunConnection*) { return endpoint; }
void IgnoreConnectComplete(QelStunEndpoint*, QelStunConnection*, void*, QelUint8, QelInt) {}
void IgnoreConnectionClosed(QelStunEndpoint*, QelStunConnection*, void*, QelInt) {}

// XOR of the buffer's big-endian 32-bit words.
QelUint HashTransactionBuffer(const QelDataBuffer* buffer) {
  QelUint hash = 0;
  for (QelUint i = 0; i + 4 <= buffer->length; i += 4) {
    const QelUint8* word = buffer->data + i;
    hash ^= static_cast<QelUint>(word[0]) << 24 | static_cast<QelUint>(word[1]) << 16 |
            static_cast<QelUint>(word[2]) << 8 | word[3];
  }
  return hash;
}

// Starts the socket reporting whether it started at once (state 1).
QelBool StartSocketWithReceiver(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* state,
                                QelInt* status) {
  if (socket->table->StartAsync != nullptr) return socket->table->StartAsync(socket, receiver, state, status);
  const QelBool started = socket->table->Start(socket, receiver, status);
  if (started) *state = 1;
  return started;
}

// Serializes an indication or response under the lock and sends it once.
QelBool SendWithoutTransaction(QelStunEndpoint* endpoint, const QelStunMessage* message,
                               QelStunConnection* connection) {
  QelDataBuffer bytes;
  if (QelDataBufferConstruct(&bytes, 0, endpoint->allocator) == nullptr) return false;
  qel::MutexLock lock(&endpoint->lock);
  const QelBool sent =
      QelStunMessageSerialize(message, &bytes, endpoint->allocator) &&
      qel::stun::TransmitMessage(endpoint, &bytes, nullptr, connection, message->type & QEL_STUN_CLASS_MASK);
  QelDataBufferDestruct(&bytes);
  return sent;
}

}  // namespace

namespace qel::stun {

QelStunEndpoint* EndpointOfReceiver(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelStunEndpoint*>(reinterpret_cast<char*>(receiver) - offsetof(QelStunEndpoint, receiver));
}

QelBool HasOwnStartComplete(const QelStunEndpoint* endpoint) { return endpoint->startComplete != IgnoreStartComplete; }

void BuildTrafficTexts(QelStunEndpoint* endpoint, QelStunConnection* connection, TrafficTexts* texts) {
  texts->plugIn = QelTransportGetPlugInName(endpoint->transport);
  QelTransportAddress local;  // constructed by the socket when it answers
  if (QelTransportSocketGetLocalAddress(endpoint->socket, &local)) {
    QelTransportAddressGetAddressAsStr(&local, texts->local, sizeof texts->local);
    QelTransportAddressDestruct(&local);
  }
  if (connection == nullptr) return;
  if (connection->transportConnection == nullptr) {
    std::snprintf(texts->remote, sizeof texts->remote, "[deleted]");
    return;
  }
  QelTransportConnectionGetRemoteAddressStr(connection->transportConnection, texts->remote, sizeof texts->remote);
}

QelBool TransmitMessage(QelStunEndpoint* endpoint, const QelDataBuffer* bytes, const QelDataBuffer* transactionBuffer,
                        QelStunConnection* connection, QelUint16 messageClass) {
  if (QelLogIsEnabled(QEL_LOGLEVEL_Sent, StunCategory())) {
    TrafficTexts texts;
    BuildTrafficTexts(endpoint, connection, &texts);
    char id[QEL_STUN_TRANSACTION_ID_STRING_SIZE] = "";
    if (transactionBuffer != nullptr) QelStunTransactionIdToString(transactionBuffer, id, sizeof id);
    QEL_STUN_LOG(
        QEL_LOGLEVEL_Sent, "STUN endpoint %p: sent %lu byte %s packet%s%s from %s socket %s to plugin connection %s.",
        static_cast<void*>(endpoint), static_cast<unsigned long>(bytes->length), QelStunMessageClassName(messageClass),
        transactionBuffer != nullptr ? " transaction ID " : "", id, texts.plugIn, texts.local, texts.remote);
  }
  return ConnectionSend(endpoint, bytes->data, bytes->length, connection);
}

}  // namespace qel::stun

QelStunEndpoint* QelStunEndpointConstruct(
    QelStunEndpoint* endpoint, QelTransport* transport, QelTransportSocketBase* socket, QelUint8 requireCookie,
    const char* credential, QelSizeT credentialLength, QelStunEndpointMessageCallback messageReceived,
    QelStunEndpointNonStunCallback nonStunReceived, QelStunEndpointTransactionEndedCallback transactionEnded,
    QelStunEndpointStartCompleteCallback startComplete, QelStunEndpointSocketClosedCallback socketClosed,
    QelStunEndpointNewConnectionCallback newConnection, QelStunEndpointConnectCompleteCallback connectComplete,
    QelStunEndpointConnectionClosedCallback connectionClosed, QelTimerManager* timerManager, void* userData,
    QelAllocator* allocator) {
  if (QelMutexConstruct(&endpoint->lock) == nullptr) return nullptr;
  if (QelCallbackGuardConstruct(&endpoint->guard, allocator) == nullptr) {
    QelMutexDestruct(&endpoint->lock);
    return nullptr;
  }
  const QelBool hasCredential = credential != nullptr && credentialLength != 0;
  if (QelStringConstructCStrLen(&endpoint->credential, hasCredential ? credential : "",
                                hasCredential ? credentialLength : 0, allocator) == nullptr) {
    QelCallbackGuardDestruct(&endpoint->guard);
    QelMutexDestruct(&endpoint->lock);
    return nullptr;
  }
  if (QelUnordered_QelDataBuffer__QelStunTransactionPtrConstruct(
          &endpoint->transactions, HashTransactionBuffer, kTransactionBuckets, allocator, allocator) == nullptr) {
    QelStringDestruct(&endpoint->credential);
    QelCallbackGuardDestruct(&endpoint->guard);
    QelMutexDestruct(&endpoint->lock);
    return nullptr;
  }
  endpoint->transport = transport;
  endpoint->socket = socket;
  endpoint->receiver.table = &qel::stun::kEndpointReceiverTable;
  endpoint->requireCookie = requireCookie;
  endpoint->closed = 0;
  endpoint->messageReceived = messageReceived;
  endpoint->nonStunReceived = nonStunReceived;
  endpoint->transactionEnded = transactionEnded != nullptr ? transactionEnded : IgnoreTransactionEnded;
  endpoint->startComplete = startComplete != nullptr ? startComplete : IgnoreStartComplete;
  endpoint->socketClosed = socketClosed != nullptr ? socketClosed : IgnoreSocketClosed;
  endpoint->newConnection = newConnection != nullptr ? newConnection : AcceptConnection;
  endpoint->connectComplete = connectComplete != nullptr ? connectComplete : IgnoreConnectComplete;
  endpoint->connectionClosed = connectionClosed != nullptr ? connectionClosed : IgnoreConnectionClosed;
  endpoint->timerManager = timerManager;
  endpoint->userData = userData;
  endpoint->allocator = allocator;
  return endpoint;
}

void QelStunEndpointDestruct(QelStunEndpoint* endpoint) {
  QelCallbackGuardDisable(&endpoint->guard);
  if (!endpoint->closed) QelTransportSocketStop(endpoint->socket);
  QelStringDestruct(&endpoint->credential);
  auto* map = &endpoint->transactions;
  for (auto* node = QelUnordered_QelDataBuffer__QelStunTransactionPtrBegin(map);
       node != QelUnordered_QelDataBuffer__QelStunTransactionPtrEnd(map);
       node = QelUnordered_QelDataBuffer__QelStunTransactionPtrNext(node)) {
    QelStunTransaction* transaction = node->element.second;
    QelTimerDestruct(&transaction->timer);
    QelDataBufferDestruct(&transaction->transactionBuffer);
    QelDataBufferDestruct(&transaction->messageBytes);
    QelStringDestruct(&transaction->integrityKey);
    QelAllocatorDeallocate(endpoint->allocator, transaction, sizeof *transaction);
  }
  QelUnordered_QelDataBuffer__QelStunTransactionPtrDestruct(map);
  QelCallbackGuardDestruct(&endpoint->guard);
  QelMutexDestruct(&endpoint->lock);
}

QelBool QelStunEndpointStart(QelStunEndpoint* endpoint, QelBool* startedAtOnce, QelInt* status) {
  QelInt scratch = 0;
  if (status == nullptr) status = &scratch;
  {
    qel::MutexLock lock(&endpoint->lock);
    if (endpoint->closed) {
      *status = 0;
      return false;
    }
  }
  if (startedAtOnce != nullptr && qel::stun::HasOwnStartComplete(endpoint)) {
    QelInt state = 0;
    const QelBool started = StartSocketWithReceiver(endpoint->socket, &endpoint->receiver, &state, status);
    *startedAtOnce = started && state == 1;
    return started;
  }
  const QelBool started = QelTransportSocketStart(endpoint->socket, &endpoint->receiver, status);
  if (startedAtOnce != nullptr) *startedAtOnce = started;
  return started;
}

void QelStunEndpointStop(QelStunEndpoint* endpoint) {
  QelStunEndpointStopAllRequests(endpoint);
  QelCallbackGuardDisable(&endpoint->guard);
  QelBool firstStop;
  {
    qel::MutexLock lock(&endpoint->lock);
    firstStop = !endpoint->closed;
    endpoint->closed = 1;
  }
  if (firstStop) QelTransportSocketStop(endpoint->socket);
}

QelBool QelStunEndpointSendIndication(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                      QelStunConnection* connection) {
  if ((message->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_INDICATION) return false;
  return SendWithoutTransaction(endpoint, message, connection);
}

QelBool QelStunEndpointSendResponse(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                    QelStunConnection* connection) {
  const QelUint16 messageClass = message->type & QEL_STUN_CLASS_MASK;
  if (messageClass != QEL_STUN_CLASS_SUCCESS_RESPONSE && messageClass != QEL_STUN_CLASS_ERROR_RESPONSE) return false;
  return SendWithoutTransaction(endpoint, message, connection);
}
