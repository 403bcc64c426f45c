#include "Net/QelCsTlsTransportConnection.h"

#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/Private/QelReceiverSlot.h"
#include "Net/QelCsTlsCert.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelIpAddress.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelTimeInline.h"

#include <atomic>

namespace {

// How a handshake driver left the connection. It always returns with the
// connection's mutex released.
enum class Outcome {
  Failed,   // closed (the user was told when asked to)
  Pending,  // waiting for more peer data
  Open,     // open and still ours to touch
  Gone,     // destroyed, possibly by the user from inside a callback
};

// The user's receiver, read once per event: Stop clears it on the user's
// thread meanwhile, and a stopped socket's events are dropped.
void ReportConnectComplete(QelCsTlsTransportConnection* connection, void* userData, QelBool connected, QelInt status) {
  QelTransportReceiver* receiver = qel::net::LoadReceiver(connection->socket->receiver);
  if (receiver != nullptr) receiver->table->ConnectComplete(receiver, &connection->base, userData, connected, status);
}

void ReportClosed(QelCsTlsTransportConnection* connection, void* userData, QelInt status) {
  QelTransportReceiver* receiver = qel::net::LoadReceiver(connection->socket->receiver);
  if (receiver != nullptr) receiver->table->ConnectionClosed(receiver, &connection->base, userData, status);
}

void Deliver(QelCsTlsTransportConnection* connection, void* userData, const QelUint8* data, QelSizeT size) {
  QelTransportReceiver* receiver = qel::net::LoadReceiver(connection->socket->receiver);
  if (receiver != nullptr) receiver->table->ProcessData(receiver, &connection->base, userData, data, size, 0, nullptr);
}

// Null refuses the connection.
void* OfferNewConnection(QelCsTlsTransportConnection* connection) {
  QelTransportReceiver* receiver = qel::net::LoadReceiver(connection->socket->receiver);
  if (receiver == nullptr) return nullptr;
  return receiver->table->NewConnection(receiver, &connection->socket->base, &connection->base, connection->transport);
}

// The delivering thread's guard flag: a destroy sets it under the mutex, from
// inside the callback or from another thread, and the delivering thread reads
// it once the callback returned, without the mutex.
bool Destroyed(QelUint8& destroyed) { return std::atomic_ref<QelUint8>(destroyed).load(std::memory_order_acquire); }

// Records the delivering thread's flag; a second delivery at the same time
// is refused.
QelBool EnterCallback(QelCsTlsTransportConnection* connection, QelUint8* destroyed) {
  if (connection->callbackGuard != nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Fatal,
                  "TlsTransportConnectionEnterCallback: Simultaneous callbacks not supported. TLS connections will "
                  "not function properly.");
    return false;
  }
  *destroyed = 0;
  connection->callbackGuard = destroyed;
  return true;
}

// The caller closes the connection when this fails, and reports it.
QelBool SendQueuedData(QelCsTlsTransportConnection* connection) {
  QelSizeT length = 0;
  while (const QelUint8* data = QelCsTlsSendQueuePeek(&connection->sendQueue, &length)) {
    QelSizeT taken = 0;
    if (!QelCsTlsTransportOpenSslSendData(connection, data, length, &taken)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "ConnectionSendQueuedData: OpenSslSendData failed, connection failed.");
      return false;
    }
    QelCsTlsSendQueueConsume(&connection->sendQueue, taken);
    if (taken == 0) break;  // OpenSSL waits for the peer; the next receive goes on
  }
  return true;
}

QelBool ServerNameMatches(QelCsTlsTransportConnection* connection) {
  if (!connection->checkHostName) return true;
  long verifyResult = 0;
  X509* certificate = QelCsTlsTransportConnectionGetPeerCertificate(&connection->base, &verifyResult);
  if (certificate == nullptr) return true;
  const QelBool matches = QelCsTlsCertVerifyHostName(certificate, &connection->hostName);
  QelCsTlsTransportCertificateRelease(certificate);
  return matches;
}

// Client handshake; entered with the mutex held.
Outcome ConnectionTlsConnect(QelCsTlsTransportConnection* connection, QelBool notify, QelInt* status) {
  QelBool done = false;
  QelBool failed = false;
  if (!QelCsTlsTransportOpenSslConnect(connection, &done, status)) {
    failed = true;
  } else if (!done) {
    QelMutexUnlock(&connection->mutex);
    return Outcome::Pending;
  } else if (!ServerNameMatches(connection)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                  "TLS connection %p (base %p) failed because destination host name (%s) did not verify against "
                  "server's certificate.",
                  connection, connection->baseConnection, QelStringCStr(&connection->hostName));
    *status = QEL_CSTLS_STATUS_HostNameMismatch;
    failed = true;
  } else {
    connection->state = QEL_CSTLSCONNECTIONSTATE_Open;
    if (!SendQueuedData(connection)) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TLS connection %p (base %p) SendQueuedData failed, ConnectionTlsConnect failed", connection,
                    connection->baseConnection);
      *status = QEL_CSTLS_STATUS_SendFailed;
      failed = true;
    }
  }
  void* const userData = connection->userData;
  if (failed) {
    connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
    if (*status != QEL_CSTLS_STATUS_HostNameMismatch) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TLS connection %p (base %p) TLS handshake failed, ConnectionTlsConnect failed (statusCode=%d)",
                    connection, connection->baseConnection, *status);
    }
    QelMutexUnlock(&connection->mutex);
    if (notify) ReportConnectComplete(connection, userData, false, *status);
    return Outcome::Failed;
  }
  if (!notify) {
    QelMutexUnlock(&connection->mutex);
    return Outcome::Open;
  }
  QelUint8 destroyed = 0;
  const QelBool guarded = EnterCallback(connection, &destroyed);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) completed", connection, connection->baseConnection);
  QelMutexUnlock(&connection->mutex);
  ReportConnectComplete(connection, userData, true, 0);
  // Without the guard a destroy inside the call could not be seen: stop
  // touching the connection either way.
  if (!guarded || Destroyed(destroyed)) return Outcome::Gone;
  QelMutexLock(&connection->mutex);
  connection->callbackGuard = nullptr;
  QelMutexUnlock(&connection->mutex);
  return Outcome::Open;
}

// Destroys a connection the server handshake gave up on. Inside the base
// transport's own new-connection call the base connection is left to it.
void DropIncoming(QelCsTlsTransportConnection* connection, QelBool insideBaseNewConnection) {
  if (insideBaseNewConnection) connection->baseConnection = nullptr;
  QelCsTlsTransportConnectionDestroy(connection);
}

// Server handshake; entered with the mutex held.
Outcome ConnectionTlsAccept(QelCsTlsTransportConnection* connection, QelBool insideBaseNewConnection) {
  QelBool done = false;
  if (!QelCsTlsTransportOpenSslAccept(connection, &done)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS connection %p (base %p) TLS handshake failed, ConnectionTlsAccept failed",
                  connection, connection->baseConnection);
    connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
    QelMutexUnlock(&connection->mutex);
    DropIncoming(connection, insideBaseNewConnection);
    return Outcome::Gone;
  }
  if (!done) {
    QelMutexUnlock(&connection->mutex);
    return Outcome::Pending;
  }
  connection->state = QEL_CSTLSCONNECTIONSTATE_Open;
  if (!SendQueuedData(connection)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TLS connection %p (base %p) SendQueuedData failed, ConnectionTlsAccept failed",
                  connection, connection->baseConnection);
    connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
    QelMutexUnlock(&connection->mutex);
    DropIncoming(connection, insideBaseNewConnection);
    return Outcome::Gone;
  }
  QelUint8 destroyed = 0;
  const QelBool guarded = EnterCallback(connection, &destroyed);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p accepted, notifying app", connection);
  QelMutexUnlock(&connection->mutex);
  if (connection->socket->acceptList != nullptr) {
    QelCsTlsTransportAcceptListRemove(connection->socket->acceptList, connection);
  }
  void* userData = OfferNewConnection(connection);
  if (!guarded || Destroyed(destroyed)) return Outcome::Gone;
  QelMutexLock(&connection->mutex);
  connection->callbackGuard = nullptr;
  if (userData != nullptr) {
    connection->userData = userData;
    QelMutexUnlock(&connection->mutex);
    return Outcome::Open;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning, "TransportReceiverNewConnection rejected new TLS connection %p.", connection);
  connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
  QelMutexUnlock(&connection->mutex);
  DropIncoming(connection, insideBaseNewConnection);
  return Outcome::Gone;
}

// Delivers plaintext while the connection is open; entered with the mutex
// held and leaves it released.
void ReadAndDeliver(QelCsTlsTransportConnection* connection) {
  QelUint8 plaintext[QEL_CSTLS_READ_CHUNK];
  while (connection->state == QEL_CSTLSCONNECTIONSTATE_Open) {
    QelSizeT count = 0;
    QelBool peerClosed = false;
    QelInt status = 0;
    if (!QelCsTlsTransportOpenSslReadData(connection, plaintext, sizeof plaintext, &count, &peerClosed, &status)) {
      QelMutexUnlock(&connection->mutex);
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TlsReceiverProcessData: OpenSslReadData error causing connection %p to close (statusCode=%d).",
                    connection, status);
      QelCsTlsReceiverConnectionClosed(connection, status);
      return;
    }
    if (peerClosed) {
      QelMutexUnlock(&connection->mutex);
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TlsReceiverProcessData: Connection %p closed by remote end.", connection);
      QelCsTlsReceiverConnectionClosed(connection, QEL_CSTLS_STATUS_ClosedByPeer);
      return;
    }
    if (!QelCsTlsSendQueueIsEmpty(&connection->sendQueue) && !SendQueuedData(connection)) {
      QelMutexUnlock(&connection->mutex);
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                    "TlsReceiverProcessData: ConnectionSendQueuedData failed connection %p to close.", connection);
      QelCsTlsReceiverConnectionClosed(connection, QEL_CSTLS_STATUS_SendFailed);
      return;
    }
    if (count == 0) break;
    const QelBool more = QelCsTlsTransportOpenSslHasPending(connection);
    QelUint8 destroyed = 0;
    if (more && !EnterCallback(connection, &destroyed)) break;
    void* const userData = connection->userData;
    QelMutexUnlock(&connection->mutex);
    Deliver(connection, userData, plaintext, count);
    if (!more || Destroyed(destroyed)) return;
    QelMutexLock(&connection->mutex);
    connection->callbackGuard = nullptr;
  }
  QelMutexUnlock(&connection->mutex);
}

// Sends what OpenSSL takes now and queues the rest, or queues the whole
// message while the connection is not open or older messages still wait, so
// that the order is kept. `index` numbers the buffers of a gather send.
QelBool SendOrQueue(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT length,
                    const QelSizeT* index) {
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Closed) return false;
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Plain) {
    return connection->baseConnection != nullptr &&
           QelTransportConnectionSend(connection->baseConnection, data, length);
  }
  const unsigned long number = index != nullptr ? static_cast<unsigned long>(*index) : 0;
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Open && QelCsTlsSendQueueIsEmpty(&connection->sendQueue)) {
    if (index == nullptr) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) sending message", connection,
                    connection->baseConnection);
    } else {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) sending message %lu from list", connection,
                    connection->baseConnection, number);
    }
    QelSizeT taken = 0;
    if (!QelCsTlsTransportOpenSslSendData(connection, data, length, &taken)) return false;
    if (taken == length) return true;
    if (index == nullptr) {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) queuing partial message", connection,
                    connection->baseConnection);
    } else {
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) queuing partial message %lu from list", connection,
                    connection->baseConnection, number);
    }
    return QelCsTlsSendQueueAppend(&connection->sendQueue, data + taken, length - taken);
  }
  if (index == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) queuing message", connection,
                  connection->baseConnection);
  } else {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) queuing message %lu from list", connection,
                  connection->baseConnection, number);
  }
  return QelCsTlsSendQueueAppend(&connection->sendQueue, data, length);
}

}  // namespace

QelCsTlsTransportConnection* QelCsTlsTransportConnectionCreate(QelCsTlsTransportSocket* socket,
                                                               QelTransportConnection* baseConnection, void* userData,
                                                               QelInt* status) {
  QelAllocator* allocator = socket->allocator;
  auto* connection =
      static_cast<QelCsTlsTransportConnection*>(QelAllocatorAllocate(allocator, sizeof(QelCsTlsTransportConnection)));
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionCreate: QelAllocatorAllocate failed.");
    *status = QEL_CSTLS_STATUS_AllocationFailed;
    return nullptr;
  }
  if (QelMutexConstruct(&connection->mutex) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionCreate: MutexConstruct failed.");
    QelAllocatorDeallocate(allocator, connection, sizeof *connection);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return nullptr;
  }
  QelCsTlsSendQueueConstruct(&connection->sendQueue, allocator);
  if (QelStringConstructDefault(&connection->hostName, allocator) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionCreate: StringConstructDefault failed.");
    QelMutexDestruct(&connection->mutex);
    QelAllocatorDeallocate(allocator, connection, sizeof *connection);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return nullptr;
  }
  connection->base.table = &socket->baseReceiver.transport->connectionTable;
  connection->transport = socket->transport;
  connection->socket = socket;
  connection->baseConnection = baseConnection;
  connection->checkHostName = socket->checkHostName;
  connection->startPlain = 0;
  connection->creationTime = QelTimeGetCurrentMonotonicTime();
  connection->userData = userData;
  connection->allocator = allocator;
  connection->incoming = baseConnection != nullptr;
  connection->state = connection->incoming ? QEL_CSTLSCONNECTIONSTATE_TlsAccepting : QEL_CSTLSCONNECTIONSTATE_Opening;
  connection->ssl = nullptr;
  connection->inputBuffer = nullptr;
  connection->outputBuffer = nullptr;
  connection->initialHandshake = 1;
  connection->renegotiationRefused = 0;
  connection->destroyed = 0;
  connection->baseConnectedAtOnce = 0;
  connection->callbackGuard = nullptr;
  connection->acceptListNode = nullptr;
  if (!QelCsTlsTransportOpenSslConnectionCreate(connection, status)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionCreate: OpenSslConnectionCreate failed (statusCode=%d).",
                  *status);
    QelStringDestruct(&connection->hostName);
    QelMutexDestruct(&connection->mutex);
    QelAllocatorDeallocate(allocator, connection, sizeof *connection);
    return nullptr;
  }
  if (connection->incoming && socket->acceptList != nullptr &&
      !QelCsTlsTransportAcceptListAdd(socket->acceptList, connection)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionCreate: QelCsTlsTransportAcceptListAdd failed.");
    QelCsTlsTransportOpenSslConnectionDestroy(connection);
    QelStringDestruct(&connection->hostName);
    QelMutexDestruct(&connection->mutex);
    QelAllocatorDeallocate(allocator, connection, sizeof *connection);
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return nullptr;
  }
  std::atomic_ref<QelInt>(socket->references).fetch_add(1);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) created, incoming=%d", connection, baseConnection,
                connection->incoming);
  return connection;
}

QelBool QelCsTlsTransportConnectionConnect(QelCsTlsTransportConnection* connection, const QelTransportAddress* remote,
                                           QelInt* state, QelInt* status) {
  const auto* settings = static_cast<const QelCsTlsTransportAddressData*>(remote->plugInData);
  // Held while the base connection is made: its connect completion waits
  // here until the connection knows its base.
  QelMutexLock(&connection->mutex);
  // Address literals are not server names: peers may refuse a hello naming one.
  QelIpAddress literal;
  if (!QelStringIsEmpty(&settings->hostName) &&
      QelIpAddressConstructFromString(&literal, QelStringCStr(&settings->hostName)) == nullptr) {
    SSL_set_tlsext_host_name(connection->ssl, QelStringCStr(&settings->hostName));
  }
  if (connection->checkHostName && QelStringAssign(&connection->hostName, &settings->hostName) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportConnectionConnect: QelStringAssign of host name failed.");
    QelMutexUnlock(&connection->mutex);
    *state = 0;
    *status = QEL_CSTLS_STATUS_StringOperationFailed;
    return false;
  }
  connection->startPlain = settings->startPlain;
  QelInt baseState = 0;
  connection->baseConnection = QelTransportSocketCreateConnection(
      connection->socket->baseSocket, &settings->baseAddress, connection, &baseState, status);
  if (connection->baseConnection == nullptr || baseState == 0) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TlsTransportConnectionConnect: SocketCreateConnection of TCP socket failed (statusCode=%d).",
                  *status);
    QelMutexUnlock(&connection->mutex);
    *state = 0;
    return false;
  }
  if (baseState != 1) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p in progress", connection);
    QelMutexUnlock(&connection->mutex);
    *state = 2;
    return true;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TCP connection for TLS connection %p completed immediately, starting TLS connect",
                connection);
  connection->baseConnectedAtOnce = 1;
  if (connection->startPlain) {
    connection->state = QEL_CSTLSCONNECTIONSTATE_Plain;
    QelMutexUnlock(&connection->mutex);
    *state = 1;
    return true;
  }
  connection->state = QEL_CSTLSCONNECTIONSTATE_TlsConnecting;
  const Outcome outcome = ConnectionTlsConnect(connection, false, status);
  if (outcome == Outcome::Failed) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TlsTransportConnectionConnect: TLS connection attempt could not be started (statusCode=%d).",
                  *status);
    *state = 0;
    return false;
  }
  if (outcome == Outcome::Open) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p completed immediately", connection);
    *state = 1;
  } else {
    *state = 2;
  }
  return true;
}

QelBool QelCsTlsTransportConnectionSend(QelCsTlsTransportConnection* connection, const QelUint8* data,
                                        QelSizeT length) {
  qel::MutexLock lock(&connection->mutex);
  return SendOrQueue(connection, data, length, nullptr);
}

QelBool QelCsTlsTransportConnectionSendMsg(QelCsTlsTransportConnection* connection, const QelTransportBuffer* buffers,
                                           QelSizeT count) {
  qel::MutexLock lock(&connection->mutex);
  for (QelSizeT i = 0; i < count; ++i) {
    if (!SendOrQueue(connection, static_cast<const QelUint8*>(buffers[i].data), buffers[i].length, &i)) return false;
  }
  return true;
}

QelInt QelCsTlsTransportConnectionGetState(QelCsTlsTransportConnection* connection) {
  qel::MutexLock lock(&connection->mutex);
  switch (connection->state) {
    case QEL_CSTLSCONNECTIONSTATE_Closed: return 0;
    case QEL_CSTLSCONNECTIONSTATE_Open:
    case QEL_CSTLSCONNECTIONSTATE_Plain: {
      QelTransportConnection* base = connection->baseConnection;
      return base != nullptr ? QelTransportConnectionGetState(base) : 1;
    }
    default: return 2;
  }
}

QelBool QelCsTlsTransportConnectionStartSecure(QelCsTlsTransportConnection* connection) {
  QelMutexLock(&connection->mutex);
  if (connection->state != QEL_CSTLSCONNECTIONSTATE_Plain) {
    QelMutexUnlock(&connection->mutex);
    return false;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) starting TLS on a plain connection", connection,
                connection->baseConnection);
  // The input buffer has seen nothing yet: whatever the base delivered so
  // far went to the user in clear, so no byte sent before the peer's
  // handshake can pass for protected data.
  connection->state = QEL_CSTLSCONNECTIONSTATE_TlsConnecting;
  QelInt status = 0;
  const Outcome outcome = ConnectionTlsConnect(connection, true, &status);
  if (outcome == Outcome::Failed) return false;
  if (outcome == Outcome::Open) {
    QelMutexLock(&connection->mutex);
    ReadAndDeliver(connection);
  }
  return true;
}

void QelCsTlsTransportConnectionDestroy(QelCsTlsTransportConnection* connection) {
  // Off the accept list first: its mutex is never taken under a connection's.
  QelCsTlsAcceptList* acceptList = connection->socket->acceptList;
  if (acceptList != nullptr) QelCsTlsTransportAcceptListRemove(acceptList, connection);
  QelMutexLock(&connection->mutex);
  if (connection->destroyed) {
    QelMutexUnlock(&connection->mutex);
    return;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "Destroying TLS connection %p (base %p)", connection, connection->baseConnection);
  connection->destroyed = 1;
  connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
  QelTransportConnection* const base = connection->baseConnection;
  connection->baseConnection = nullptr;
  QelCsTlsTransportOpenSslConnectionDestroy(connection);
  QelCsTlsSendQueueDestruct(&connection->sendQueue);
  if (connection->callbackGuard != nullptr) {
    std::atomic_ref<QelUint8>(*connection->callbackGuard).store(1, std::memory_order_release);
  }
  QelStringDestruct(&connection->hostName);
  QelMutexUnlock(&connection->mutex);
  // The base goes last, outside the mutex: its transport may wait for a
  // callback of its own that is about to take this connection's mutex.
  QelCsTlsTransportSocket* const socket = connection->socket;
  if (base != nullptr) QelTransportSocketDestroyConnection(socket->baseSocket, base);
  QelMutexDestruct(&connection->mutex);
  QelAllocatorDeallocate(connection->allocator, connection, sizeof *connection);
  QelCsTlsTransportSocketRelease(socket);
}

X509* QelCsTlsTransportConnectionGetPeerCertificate(QelTransportConnection* base, long* verifyResult) {
  if (!QelCsTlsTransportIsTlsConnection(base)) return nullptr;
  auto* connection = reinterpret_cast<QelCsTlsTransportConnection*>(base);
  qel::MutexLock lock(&connection->mutex);
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Opening || connection->ssl == nullptr) return nullptr;
  X509* certificate = SSL_get1_peer_certificate(connection->ssl);
  if (certificate != nullptr && verifyResult != nullptr) *verifyResult = SSL_get_verify_result(connection->ssl);
  return certificate;
}

void QelCsTlsTransportCertificateRelease(X509* certificate) { X509_free(certificate); }

QelCsTlsTransportConnection* QelCsTlsReceiverNewConnection(QelCsTlsTransportSocket* socket,
                                                           QelTransportConnection* baseConnection) {
  QelInt status = 0;
  QelCsTlsTransportConnection* connection = QelCsTlsTransportConnectionCreate(socket, baseConnection, nullptr, &status);
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsReceiverNewConnection: TlsTransportConnectionCreate failed (statusCode=%d).",
                  status);
    return nullptr;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                "TlsReceiverNewConnection: New incoming connection %p (base %p) created from socket %p", connection,
                baseConnection, socket);
  QelMutexLock(&connection->mutex);
  return ConnectionTlsAccept(connection, true) == Outcome::Gone ? nullptr : connection;
}

void QelCsTlsReceiverConnectComplete(QelCsTlsTransportConnection* connection, QelBool connected, QelInt status) {
  QelMutexLock(&connection->mutex);
  // A stream transport may report even a connect that completed at once:
  // the handshake already runs, and that report must not end it.
  if (connection->baseConnectedAtOnce && connected) {
    connection->baseConnectedAtOnce = 0;
    QelMutexUnlock(&connection->mutex);
    return;
  }
  if (connection->state != QEL_CSTLSCONNECTIONSTATE_Opening) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info,
                  "TLS connection %p (base %p) completed TCP connect (success = %d) but wasn't in opening state, "
                  "aborting connection",
                  connection, connection->baseConnection, connected);
    connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
    QelMutexUnlock(&connection->mutex);
    return;
  }
  if (connected && connection->startPlain) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) connected, plain until set secure", connection,
                  connection->baseConnection);
    connection->state = QEL_CSTLSCONNECTIONSTATE_Plain;
    void* const userData = connection->userData;
    QelMutexUnlock(&connection->mutex);
    ReportConnectComplete(connection, userData, true, 0);
    return;
  }
  if (connected) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) completed TCP connect", connection,
                  connection->baseConnection);
    connection->state = QEL_CSTLSCONNECTIONSTATE_TlsConnecting;
    QelInt handshakeStatus = 0;
    const Outcome outcome = ConnectionTlsConnect(connection, true, &handshakeStatus);
    if (outcome != Outcome::Open) return;
    // Peer data may already wait behind the handshake.
    QelMutexLock(&connection->mutex);
    ReadAndDeliver(connection);
    return;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) failed, TCP connect unsuccessful (statusCode=%d)",
                connection, connection->baseConnection, status);
  connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
  void* const userData = connection->userData;
  QelMutexUnlock(&connection->mutex);
  ReportConnectComplete(connection, userData, false, status);
}

void QelCsTlsReceiverConnectionClosed(QelCsTlsTransportConnection* connection, QelInt status) {
  QelMutexLock(&connection->mutex);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) closed (statusCode=%d)", connection,
                connection->baseConnection, status);
  const QelInt previous = connection->state;
  connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
  void* const userData = connection->userData;
  QelMutexUnlock(&connection->mutex);
  switch (previous) {
    case QEL_CSTLSCONNECTIONSTATE_Opening:
      QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                    "TlsReceiverConnectionClosed: Received close on connection which has not yet completed.");
      [[fallthrough]];
    case QEL_CSTLSCONNECTIONSTATE_TlsConnecting: ReportConnectComplete(connection, userData, false, status); break;
    case QEL_CSTLSCONNECTIONSTATE_TlsAccepting: QelCsTlsTransportConnectionDestroy(connection); break;
    case QEL_CSTLSCONNECTIONSTATE_Open:
    case QEL_CSTLSCONNECTIONSTATE_Plain: ReportClosed(connection, userData, status); break;
    default: break;
  }
}

void QelCsTlsReceiverProcessData(QelCsTlsTransportConnection* connection, const QelUint8* data, QelSizeT size) {
  QelMutexLock(&connection->mutex);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "TLS connection %p (base %p) received data", connection,
                connection->baseConnection);
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Opening || connection->state == QEL_CSTLSCONNECTIONSTATE_Closed) {
    QelMutexUnlock(&connection->mutex);
    return;
  }
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Plain) {
    void* const userData = connection->userData;
    QelMutexUnlock(&connection->mutex);
    Deliver(connection, userData, data, size);
    return;
  }
  QelInt status = 0;
  if (!QelCsTlsTransportOpenSslProcessData(connection, data, size, &status)) {
    QelMutexUnlock(&connection->mutex);
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Warning,
                  "TlsReceiverProcessData: OpenSslProcessData failed, closing connection (statusCode=%d).", status);
    QelCsTlsReceiverConnectionClosed(connection, status);
    return;
  }
  Outcome outcome = Outcome::Open;
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_TlsConnecting) {
    outcome = ConnectionTlsConnect(connection, true, &status);
  } else if (connection->state == QEL_CSTLSCONNECTIONSTATE_TlsAccepting) {
    outcome = ConnectionTlsAccept(connection, false);
  } else {
    QelMutexUnlock(&connection->mutex);
  }
  if (outcome != Outcome::Open) return;
  QelMutexLock(&connection->mutex);
  ReadAndDeliver(connection);
}
