// The endpoint's socket, its connection list and the receiver callbacks the
// socket reports to.
#include "Http/QelHttpEndpoint.h"

#include "Http/Private/QelHttpConnectionPrivate.h"
#include "Http/Private/QelOutgoingSocket.h"
#include "Net/QelTransportCalls.h"

#include <cstddef>

namespace {

QelHttpEndpoint* EndpointOf(QelTransportReceiver* receiver) {
  return reinterpret_cast<QelHttpEndpoint*>(reinterpret_cast<char*>(receiver) - offsetof(QelHttpEndpoint, receiver));
}

QelHttpConnection* NewRecord(QelHttpEndpoint* endpoint, QelInt role, QelInt transportState) {
  auto* connection =
      static_cast<QelHttpConnection*>(QelAllocatorAllocate(endpoint->allocator, sizeof(QelHttpConnection)));
  if (connection == nullptr) return nullptr;
  if (QelHttpConnectionConstruct_(connection, endpoint, role, transportState) == nullptr) {
    QelAllocatorDeallocate(endpoint->allocator, connection, sizeof(QelHttpConnection));
    return nullptr;
  }
  return connection;
}

void FreeRecord(QelHttpConnection* connection) {
  QelAllocator* allocator = connection->allocator;
  QelHttpConnectionDestruct_(connection);
  QelAllocatorDeallocate(allocator, connection, sizeof(QelHttpConnection));
}

bool AddToList(QelHttpEndpoint* endpoint, QelHttpConnection* connection) {
  qel::MutexLock lock(&endpoint->lock);
  void* element = connection;
  connection->handle =
      QelList_QelVoidPtrInsert(&endpoint->connections, QelList_QelVoidPtrEnd(&endpoint->connections), &element);
  return connection->handle != nullptr;
}

// Whoever takes a record out of the list destroys it; false when another
// path already did.
bool TakeFromListLocked(QelHttpEndpoint* endpoint, QelHttpConnection* connection) {
  if (connection->handle == nullptr) return false;
  QelList_QelVoidPtrErase(&endpoint->connections, connection->handle);
  connection->handle = nullptr;
  return true;
}

bool TakeFromList(QelHttpEndpoint* endpoint, QelHttpConnection* connection) {
  qel::MutexLock lock(&endpoint->lock);
  return TakeFromListLocked(endpoint, connection);
}

// Read under the lock: a connect completion on the network thread stores it.
QelTransportConnection* TransportConnectionOf(QelHttpConnection* connection) {
  qel::MutexLock lock(&connection->lock);
  return connection->transportConnection;
}

// Destroys a record already out of the list with its transport connection.
void Destroy(QelHttpConnection* connection, QelTransportConnection* transportConnection) {
  if (transportConnection != nullptr) QelTransportSocketDestroyConnection(connection->socket, transportConnection);
  FreeRecord(connection);
}

// Destroys a record already out of the list, from outside its callbacks:
// destroying the transport connection waits for a callback still running.
void Release(QelHttpConnection* connection) { Destroy(connection, TransportConnectionOf(connection)); }

// Marks a callback of the connection as running on this thread. A release
// asked for inside it is done when it ends, under the endpoint lock: the
// endpoint's teardown then either finds the record in its list or finds it
// gone, never half released.
class CallbackScope {
 public:
  explicit CallbackScope(QelHttpConnection* connection) : connection_(connection) {
    connection_->callbackThread = QelThreadGetCurrentId_();
  }
  ~CallbackScope() {
    connection_->callbackThread = 0;
    if (!connection_->releaseDeferred) return;
    // Read before the endpoint lock is taken, since opening a connection
    // takes the two locks the other way round; the record lives on at least
    // until this callback has returned.
    QelTransportConnection* transportConnection = TransportConnectionOf(connection_);
    QelHttpEndpoint* endpoint = connection_->endpoint;
    qel::MutexLock lock(&endpoint->lock);
    if (TakeFromListLocked(endpoint, connection_)) Destroy(connection_, transportConnection);
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  QelHttpConnection* connection_;
};

void* OnNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*,
                      QelTransportConnection* transportConnection, QelTransport*) {
  QelHttpEndpoint* endpoint = EndpointOf(receiver);
  const QelInt state = transportConnection->table->GetState != nullptr
                           ? QelTransportConnectionGetState(transportConnection)
                           : QEL_HTTPTRANSPORT_STATE_Connected;
  QelHttpConnection* connection = NewRecord(endpoint, QEL_HTTPCONNECTION_ROLE_Server, state);
  if (connection == nullptr) return nullptr;
  connection->transportConnection = transportConnection;
  if (!AddToList(endpoint, connection)) {
    connection->transportConnection = nullptr;  // the transport destroys a refused connection
    FreeRecord(connection);
    return nullptr;
  }
  return connection;
}

void OnConnectComplete(QelTransportReceiver*, QelTransportConnection* transportConnection, void* userData,
                       QelUint8 connected, QelInt) {
  auto* connection = static_cast<QelHttpConnection*>(userData);
  CallbackScope scope(connection);
  if (connected) {
    QelHttpConnectionConnected_(connection, transportConnection);
  } else {
    QelHttpConnectionFailed_(connection);
  }
}

void OnConnectionClosed(QelTransportReceiver*, QelTransportConnection*, void* userData, QelInt) {
  auto* connection = static_cast<QelHttpConnection*>(userData);
  CallbackScope scope(connection);
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Client) {
    QelHttpConnectionFailed_(connection);
  } else {
    connection->releaseDeferred = true;
  }
}

void OnProcessData(QelTransportReceiver*, QelTransportConnection*, void* userData, const void* data, QelSizeT length,
                   QelUint8, const QelSocketPacketInfo*) {
  auto* connection = static_cast<QelHttpConnection*>(userData);
  CallbackScope scope(connection);
  QelHttpConnectionDataReceived(connection, data, length);
  qel::MutexLock lock(&connection->lock);  // a request may be going out on another thread
  if (connection->state == QEL_HTTPMESSAGE_STATE_Closing) connection->releaseDeferred = true;
}

void OnProcessPacket(QelTransportReceiver*, QelTransportSocketBase*, const void*, QelSizeT, QelTransport*,
                     const QelTransportAddress*, const QelSocketPacketInfo*) {}

constexpr QelTransportReceiverPlugIn kReceiverTable = {
    OnNewConnection, nullptr, nullptr, OnConnectComplete, OnConnectionClosed, OnProcessData, OnProcessPacket,
};

}  // namespace

QelHttpEndpoint* QelHttpEndpointConstruct(QelHttpEndpoint* endpoint, QelTransport* transport,
                                          const QelTransportAddress* local, QelAllocator* allocator, void* owner,
                                          QelHttpExchangeCallback callback) {
  endpoint->allocator = allocator;
  endpoint->owner = owner;
  endpoint->receiver.table = &kReceiverTable;
  endpoint->transport = transport;
  endpoint->callback = callback;
  if (QelMutexConstruct(&endpoint->lock) == nullptr) return nullptr;
  QelList_QelVoidPtrConstruct(&endpoint->connections, allocator);
  endpoint->socket = qel::http::CreateOutgoingSocket(transport, local);
  if (endpoint->socket != nullptr && QelTransportSocketStart(endpoint->socket, &endpoint->receiver, nullptr)) {
    return endpoint;
  }
  if (endpoint->socket != nullptr) QelTransportDestroySocket(transport, endpoint->socket);
  QelList_QelVoidPtrDestruct(&endpoint->connections);
  QelMutexDestruct(&endpoint->lock);
  return nullptr;
}

void QelHttpEndpointDestruct(QelHttpEndpoint* endpoint) {
  // Stopped first, so that no connection is accepted behind the closing.
  QelTransportSocketStop(endpoint->socket);
  QelHttpEndpointCloseAll(endpoint);
  QelTransportDestroySocket(endpoint->transport, endpoint->socket);
  QelList_QelVoidPtrDestruct(&endpoint->connections);
  QelMutexDestruct(&endpoint->lock);
}

QelBool QelHttpEndpointOpenConnection(QelHttpEndpoint* endpoint, QelHttpConnectionHandle* handle, const char* host,
                                      QelInt port) {
  QelString text;
  if (QelStringConstructFormat(&text, endpoint->allocator, "%s:%d", host, port) == nullptr) return false;
  QelTransportAddress remote;
  const bool resolved = QelTransportAddressConstructFromString(&remote, endpoint->transport, QelStringCStr(&text),
                                                               QelStringLength(&text)) != nullptr;
  QelStringDestruct(&text);
  if (!resolved) return false;
  QelHttpConnection* connection =
      NewRecord(endpoint, QEL_HTTPCONNECTION_ROLE_Client, QEL_HTTPTRANSPORT_STATE_Connecting);
  bool opened = false;
  if (connection != nullptr) {
    // Held across the connect, so that an early ConnectComplete finds the
    // transport connection stored.
    qel::MutexLock lock(&connection->lock);
    QelInt state = 0;
    QelTransportConnection* transportConnection =
        QelTransportSocketCreateConnection(endpoint->socket, &remote, connection, &state, nullptr);
    if (transportConnection != nullptr && state != QEL_HTTPTRANSPORT_STATE_Closed) {
      connection->transportConnection = transportConnection;
      if (state == QEL_HTTPTRANSPORT_STATE_Connected) connection->transportState = QEL_HTTPTRANSPORT_STATE_Connected;
      opened = AddToList(endpoint, connection);
    }
    if (!opened && transportConnection != nullptr) {
      QelTransportSocketDestroyConnection(endpoint->socket, transportConnection);
    }
  }
  QelTransportAddressDestruct(&remote);
  if (!opened) {
    if (connection != nullptr) FreeRecord(connection);
    return false;
  }
  *handle = connection->handle;
  return true;
}

QelBool QelHttpEndpointSendRequest(QelHttpEndpoint*, QelHttpConnectionHandle handle, QelHttpRequest* request,
                                   QelHttpResponse* response) {
  if (handle == nullptr || request == nullptr || response == nullptr) return false;
  return QelHttpConnectionSetExchange_(static_cast<QelHttpConnection*>(handle->element), request, response);
}

void QelHttpEndpointCloseConnection(QelHttpEndpoint* endpoint, QelHttpConnectionHandle handle) {
  auto* connection = static_cast<QelHttpConnection*>(handle->element);
  if (QelThreadIdIsCurrent(connection->callbackThread)) {
    connection->releaseDeferred = true;
  } else if (TakeFromList(endpoint, connection)) {
    Release(connection);
  }
}

void QelHttpEndpointCloseAll(QelHttpEndpoint* endpoint) {
  // Taken out under the lock, destroyed outside it: destroying a transport
  // connection waits for its running callback, which may need the lock.
  QelList_QelVoidPtr closing;
  QelList_QelVoidPtrConstruct(&closing, endpoint->allocator);
  {
    qel::MutexLock lock(&endpoint->lock);
    QelList_QelVoidPtrSwap(&closing, &endpoint->connections);
    for (QelListNode_QelVoidPtr* node = QelList_QelVoidPtrBegin(&closing); node != QelList_QelVoidPtrEnd(&closing);
         node = QelList_QelVoidPtrNext(node)) {
      static_cast<QelHttpConnection*>(node->element)->handle = nullptr;
    }
  }
  for (QelListNode_QelVoidPtr* node = QelList_QelVoidPtrBegin(&closing); node != QelList_QelVoidPtrEnd(&closing);
       node = QelList_QelVoidPtrNext(node)) {
    Release(static_cast<QelHttpConnection*>(node->element));
  }
  QelList_QelVoidPtrDestruct(&closing);
}
