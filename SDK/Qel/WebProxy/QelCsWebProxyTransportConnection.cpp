// Connections of the web-proxy transport: a carrier connection to the proxy,
// the CONNECT exchange with its authentication rounds, then a byte pipe.
#include "Net/QelTransportCalls.h"
#include "Os/QelSecretString.h"
#include "Utils/QelBase64.h"
#include "WebProxy/Private/QelCsWebProxyTransportPrivate.h"
#include "WebProxy/QelCsWebProxyNtlm.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace qel::webproxy;

namespace {

using Connection = QelCsWebProxyTransportConnection;

constexpr char kConnectFormat[] = "CONNECT %s HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n";

void* CsWebProxyTransportConnectionPtr(const void* p) { return const_cast<void*>(p); }

std::atomic_ref<QelInt> References(Connection* connection) { return std::atomic_ref<QelInt>(connection->references); }
std::atomic_ref<QelInt> Remembered(QelCsWebProxyTransport* transport) {
  return std::atomic_ref<QelInt>(transport->rememberedScheme);
}

void Retain(Connection* connection) { References(connection).fetch_add(1); }

void Release(Connection* connection) {
  if (References(connection).fetch_sub(1) != 1) return;
  QelVector_QelStringDestruct(&connection->sendQueue);
  QelStringDestruct(&connection->response);
  QelCsWebProxyResponseScannerDestruct(&connection->scanner);
  QelTransportAddressDestruct(&connection->destination);
  QelMutexDestruct(&connection->lock);
  QelAllocatorDeallocate(connection->allocator, connection, sizeof *connection);
}

// Holds the connection for the length of a carrier callback.
class CallbackHold {
 public:
  explicit CallbackHold(Connection* connection) : connection_(connection) { Retain(connection); }
  ~CallbackHold() { Release(connection_); }
  CallbackHold(const CallbackHold&) = delete;
  CallbackHold& operator=(const CallbackHold&) = delete;

 private:
  Connection* connection_;
};

QelTransportReceiver* UserReceiver(Connection* connection) { return connection->socket->receiver; }

void EndNegotiate(Connection* connection) {
  if (!connection->negotiateActive) return;
  QelCsWebProxyNegotiateSessionDestruct(&connection->negotiate);
  connection->negotiateActive = false;
}

// Lock held; released before the user hears of the failure.
void Fail(Connection* connection, QelInt status) {
  connection->state = QEL_CSWEBPROXY_CONNECTION_Closed;
  EndNegotiate(connection);
  QelMutexUnlock(&connection->lock);
  QelTransportReceiver* receiver = UserReceiver(connection);
  receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, false, status);
}

// The token for the current scheme, null challenge the first time; false
// with *status when none can be made. Sets *hasToken when there is one.
bool MakeToken(Connection* connection, const QelString* challenge, QelString* token, bool* hasToken, QelInt* status) {
  QelCsWebProxyTransport* transport = connection->transport;
  *hasToken = true;
  switch (connection->scheme) {
    case QEL_CSWEBPROXY_AUTH_None: *hasToken = false; return true;
    case QEL_CSWEBPROXY_AUTH_Basic:
      if (!transport->hasCredentials) {
        QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                           "WebProxyTransportSendConnectRequest: Authorization info required for "
                           "basic authorization, ignoring.");
        *status = QEL_CSWEBPROXY_STATUS_AuthorizationRequired;
        return false;
      }
      if (QelStringConstructCopy(token, &transport->authInfo) != nullptr) return true;
      *status = QEL_CSWEBPROXY_STATUS_StringFailed;
      return false;
    case QEL_CSWEBPROXY_AUTH_Ntlm: {
      if (!transport->hasCredentials) {
        QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                           "WebProxyTransportSendConnectRequest: Authorization info required for "
                           "NTML authorization, ignoring.");
        *status = QEL_CSWEBPROXY_STATUS_AuthorizationRequired;
        return false;
      }
      const bool built = challenge == nullptr ? QelCsWebProxyNtlmConstructNegotiate(token, connection->allocator)
                                              : QelCsWebProxyNtlmConstructAuthenticate(
                                                    token, challenge, &transport->user, &transport->password,
                                                    &transport->domain, connection->allocator);
      if (built) return true;
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportSendConnectRequest: ProxyNtlmConstruct%s failed.",
                         challenge == nullptr ? "Negotiate" : "Authenticate");
      *status = QEL_CSWEBPROXY_STATUS_NtlmFailed;
      return false;
    }
    case QEL_CSWEBPROXY_AUTH_Negotiate: {
      if (!connection->negotiateActive) {
        if (QelCsWebProxyNegotiateSessionConstruct(&connection->negotiate, QelStringCStr(&transport->proxyAddressText),
                                                   connection->allocator) == nullptr) {
          QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                             "WebProxyTransportSendConnectRequest: ProxyNegotiateSessionConstruct failed.");
          *status = QEL_CSWEBPROXY_STATUS_NegotiateFailed;
          return false;
        }
        connection->negotiateActive = true;
      }
      QelBool complete = false;
      if (!QelCsWebProxyNegotiateSessionConstructToken(&connection->negotiate, token, challenge, &complete)) {
        QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                           "WebProxyTransportSendConnectRequest: ProxyNegotiateSessionConstructToken failed.");
        EndNegotiate(connection);
        *status = QEL_CSWEBPROXY_STATUS_NegotiateFailed;
        return false;
      }
      if (complete) EndNegotiate(connection);
      return true;
    }
    default:
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                         "WebProxyTransportSendConnectRequest: Invalid authorization type, ignoring.");
      *status = QEL_CSWEBPROXY_STATUS_UnsupportedScheme;
      return false;
  }
}

const char* SchemeWord(QelInt scheme) {
  return scheme == QEL_CSWEBPROXY_AUTH_Basic ? "Basic" : scheme == QEL_CSWEBPROXY_AUTH_Ntlm ? "NTLM" : "Negotiate";
}

// Lock held. Credentials never reach the log: the header's value is left out.
bool SendConnectRequest(Connection* connection, const QelString* challenge, QelInt* status) {
  QelCsWebProxyAddressData* data = OwnData(connection->transport, &connection->destination);
  QelString request;
  QelStringConstructDefault(&request, connection->allocator);
  if (QelStringAppendPrintf(&request, kConnectFormat, QelStringCStr(&data->destinationText)) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "WebProxyTransportSendConnectRequest: Can not construct basic connect command.");
    QelStringDestruct(&request);
    *status = QEL_CSWEBPROXY_STATUS_StringFailed;
    return false;
  }
  QelString token;
  bool hasToken = false;
  if (!MakeToken(connection, challenge, &token, &hasToken, status)) {
    QelStringDestruct(&request);
    return false;
  }
  QelSizeT logged = QelStringLength(&request);
  if (hasToken) {
    QelStringErase(&request, QelStringLength(&request) - 2, 2);
    bool appended = QelStringAppendPrintf(&request, "Proxy-Authorization: %s ", SchemeWord(connection->scheme));
    logged = QelStringLength(&request);
    appended = appended && QelBase64EncodeAppend(QelStringCStr(&token), QelStringLength(&token), &request, false) &&
               QelStringAppendCStr(&request, "\r\n\r\n") != nullptr;
    QelSecretStringDestruct(&token);
    if (!appended) {
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                         "WebProxyTransportSendConnectRequest: Could not append authorization info.");
      QelSecretStringDestruct(&request);
      *status = QEL_CSWEBPROXY_STATUS_StringFailed;
      return false;
    }
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Sending connect request to proxy server: %.*s", static_cast<int>(logged),
                     QelStringCStr(&request));
  const bool sent = QelTransportConnectionSend(connection->carrier, QelStringCStr(&request), QelStringLength(&request));
  QelSecretStringDestruct(&request);
  if (!sent) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportSendConnectRequest: ConnectionSend failed.");
    *status = QEL_CSWEBPROXY_STATUS_SendFailed;
  }
  return sent;
}

// Lock held: the tunnel is open; what waited goes first.
void FlushQueue(Connection* connection) {
  for (QelString* message = connection->sendQueue.begin; message != connection->sendQueue.end; ++message) {
    if (!QelTransportConnectionSend(connection->carrier, QelStringCStr(message), QelStringLength(message)))
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Warning,
                         "WebProxyReceiverProcessData: Could not send buffered data, data will be lost.");
  }
  QelVector_QelStringClear(&connection->sendQueue);
}

// Lock held; released on return. The proxy's answer is complete in `response`.
void HandleAnswer(Connection* connection, const char* rest, QelSizeT restLength) {
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) received proxy response",
                     static_cast<void*>(connection), static_cast<void*>(connection->carrier));
  QelCsWebProxyConnectAnswer answer;
  QelString challenge;
  QelStringConstructDefault(&challenge, connection->allocator);
  if (!QelCsWebProxyTransportParseConnectResponse(&connection->response, &connection->transport->permissions, &answer,
                                                  &challenge)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyReceiverProcessData: ParseConnectResponse failed.");
    QelStringDestruct(&challenge);
    Fail(connection, answer.status);
    return;
  }
  if (answer.success) {
    QelStringDestruct(&challenge);
    connection->state = QEL_CSWEBPROXY_CONNECTION_Open;
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) complete through proxy server",
                       static_cast<void*>(connection), static_cast<void*>(connection->carrier));
    Remembered(connection->transport).store(connection->scheme);
    EndNegotiate(connection);
    FlushQueue(connection);
    QelMutexUnlock(&connection->lock);
    QelTransportReceiver* receiver = UserReceiver(connection);
    receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, true, 0);
    if (restLength == 0) return;
    QelMutexLock(&connection->lock);
    const bool open = connection->state == QEL_CSWEBPROXY_CONNECTION_Open;
    QelMutexUnlock(&connection->lock);
    if (open)
      receiver->table->ProcessData(receiver, &connection->base, connection->userData, rest, restLength, true, nullptr);
    return;
  }
  QelInt status = 0;
  if (answer.scheme == QEL_CSWEBPROXY_AUTH_None) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyReceiverProcessData: ParseConnectResponse set unexpected authorization scheme, aborting.");
    QelStringDestruct(&challenge);
    Fail(connection, QEL_CSWEBPROXY_STATUS_UnsupportedScheme);
    return;
  }
  if (answer.scheme != connection->scheme) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) trying authentication scheme %d",
                       static_cast<void*>(connection), static_cast<void*>(connection->carrier), answer.scheme);
    QelStringDestruct(&challenge);
    connection->scheme = answer.scheme;
    QelTransportConnection* old = connection->carrier;
    if (!ConnectionConnect(connection, &status)) {
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                         "ProxyReceiverProcessData: WebProxyTransportConnectionConnect retry attempt failed "
                         "(statusCode=%d), aborting.",
                         status);
      // The old carrier stays until the connection goes; a new one made before the failure goes now.
      QelTransportConnection* fresh = connection->carrier;
      connection->carrier = old;
      Fail(connection, status);
      if (fresh != nullptr) QelTransportSocketDestroyConnection(connection->socket->carrierSocket, fresh);
      return;
    }
    QelMutexUnlock(&connection->lock);
    QelTransportSocketDestroyConnection(connection->socket->carrierSocket, old);
    return;
  }
  const bool challenged =
      connection->scheme == QEL_CSWEBPROXY_AUTH_Ntlm || connection->scheme == QEL_CSWEBPROXY_AUTH_Negotiate;
  if (challenged && !QelStringIsEmpty(&challenge)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info,
                       "Web Proxy connection %p (base %p) responding to NTLM or Negotiate challenge response",
                       static_cast<void*>(connection), static_cast<void*>(connection->carrier));
    // The 407's body follows its header; what of it is not in this chunk is skipped.
    QelCsWebProxyResponseScannerReset(&connection->scanner,
                                      answer.bodyLength > restLength ? answer.bodyLength - restLength : 0);
    const bool sent = SendConnectRequest(connection, &challenge, &status);
    QelStringDestruct(&challenge);
    if (!sent) {
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                         "ProxyReceiverProcessData: WebProxyTransportSendConnectRequest failed sending NTLM or "
                         "Negotiate challenge response (statusCode=%d), aborting.",
                         status);
      Fail(connection, status);
      return;
    }
    QelMutexUnlock(&connection->lock);
    return;
  }
  QelStringDestruct(&challenge);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                     "ProxyReceiverProcessData: Authentication attempt caused authentication request for same scheme, "
                     "assuming bad authentication info and aborting.");
  Fail(connection, QEL_CSWEBPROXY_STATUS_AuthenticationRefused);
}

// ---------------------------------------------------------- connection slots

QelInt GetState(QelTransportConnection* base) {
  Connection* connection = ConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  switch (connection->state) {
    case QEL_CSWEBPROXY_CONNECTION_Closed: return 0;
    case QEL_CSWEBPROXY_CONNECTION_Open:
      return connection->carrier != nullptr ? QelTransportConnectionGetState(connection->carrier) : 1;
    default: return 2;
  }
}

// The carrier connection while the tunnel is open (or, with `unlessClosed`,
// while the connection is not closed), else null.
QelTransportConnection* Carrier(QelTransportConnection* base, bool unlessClosed = false) {
  Connection* connection = ConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  const bool usable = unlessClosed ? connection->state != QEL_CSWEBPROXY_CONNECTION_Closed
                                   : connection->state == QEL_CSWEBPROXY_CONNECTION_Open;
  return usable ? connection->carrier : nullptr;
}

QelBool GetAddress(QelTransportConnection* base, QelTransportAddress* address, bool local) {
  QelTransportConnection* carrier = Carrier(base);
  if (carrier == nullptr) return false;
  QelTransportAddress carrierAddress;
  const QelBool got = local ? QelTransportConnectionGetLocalAddress(carrier, &carrierAddress)
                            : QelTransportConnectionGetRemoteAddress(carrier, &carrierAddress);
  if (!got) return false;
  const QelBool wrapped = WrapCarrierAddress(ConnectionOf(base)->transport, address, &carrierAddress);
  QelTransportAddressDestruct(&carrierAddress);
  return wrapped;
}

QelBool GetLocalAddress(QelTransportConnection* base, QelTransportAddress* address) {
  return GetAddress(base, address, true);
}
QelBool GetRemoteAddress(QelTransportConnection* base, QelTransportAddress* address) {
  return GetAddress(base, address, false);
}

char* GetRemoteAddressStr(QelTransportConnection* base, char* buffer, QelSizeT size) {
  QelTransportConnection* carrier = Carrier(base);
  return carrier != nullptr ? QelTransportConnectionGetRemoteAddressStr(carrier, buffer, size) : nullptr;
}

#define QEL_CSWEBPROXY_FORWARD(Name, Type)                                     \
  QelBool Name(QelTransportConnection* base, Type value) {                     \
    QelTransportConnection* carrier = Carrier(base, true);                     \
    return carrier != nullptr && QelTransportConnection##Name(carrier, value); \
  }
QEL_CSWEBPROXY_FORWARD(GetSendBufferSize, QelInt*)
QEL_CSWEBPROXY_FORWARD(SetSendBufferSize, QelInt)
QEL_CSWEBPROXY_FORWARD(GetReceiveBufferSize, QelInt*)
QEL_CSWEBPROXY_FORWARD(SetReceiveBufferSize, QelInt)
QEL_CSWEBPROXY_FORWARD(GetPrecedence, QelInt*)
QEL_CSWEBPROXY_FORWARD(SetPrecedence, QelInt)
QEL_CSWEBPROXY_FORWARD(GetOptionFlag, QelUint8*)
QEL_CSWEBPROXY_FORWARD(SetOptionFlag, QelUint8)
#undef QEL_CSWEBPROXY_FORWARD

// Locks the connection of a carrier callback; false (unlocked) when the
// carrier is not, or no longer, the connection's own.
bool LockOwn(Connection* connection, QelTransportConnection* carrier) {
  QelMutexLock(&connection->lock);
  if (connection->carrier == carrier) return true;
  QelMutexUnlock(&connection->lock);
  return false;
}

}  // namespace

namespace qel::webproxy {

void ConnectionTableConstruct(QelTransportConnectionPlugIn* table) {
  QelTransportConnectionPlugInConstruct(
      table, &GetState, &QelCsWebProxyTransportConnectionShutDown, &QelCsWebProxyTransportConnectionSend,
      &QelCsWebProxyTransportConnectionSendMsg, &GetLocalAddress, &GetRemoteAddress, &GetRemoteAddressStr,
      &GetSendBufferSize, &SetSendBufferSize, &GetReceiveBufferSize, &SetReceiveBufferSize, &GetPrecedence,
      &SetPrecedence, &GetOptionFlag, &SetOptionFlag, nullptr, nullptr);
}

Connection* ConnectionCreate(QelCsWebProxyTransportSocket* socket, const QelTransportAddress* remote, void* userData,
                             QelInt* status) {
  QelCsWebProxyTransport* transport = socket->transport;
  if (remote != nullptr && OwnData(transport, remote) == nullptr) {
    *status = QEL_CSWEBPROXY_STATUS_ForeignAddress;
    return nullptr;
  }
  auto* connection = static_cast<Connection*>(QelAllocatorAllocate(transport->allocator, sizeof(Connection)));
  if (connection == nullptr) {
    *status = QEL_CSWEBPROXY_STATUS_AllocationFailed;
    return nullptr;
  }
  std::memset(static_cast<void*>(connection), 0, sizeof *connection);
  connection->allocator = transport->allocator;
  const bool copied = remote != nullptr
                          ? QelTransportAddressConstructCopy(&connection->destination, remote) != nullptr
                          : QelTransportAddressConstruct(&connection->destination, &transport->base) != nullptr;
  if (!copied || QelMutexConstruct(&connection->lock) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyTransportConnectionCreate: TransportAddressConstructCopy failed.");
    if (copied) QelTransportAddressDestruct(&connection->destination);
    QelAllocatorDeallocate(connection->allocator, connection, sizeof *connection);
    *status = QEL_CSWEBPROXY_STATUS_AddressCopyFailed;
    return nullptr;
  }
  connection->base.table = &transport->connectionTable;
  connection->transport = transport;
  connection->socket = socket;
  connection->userData = userData;
  connection->scheme = Remembered(transport).load();
  connection->references = 1;
  QelCsWebProxyResponseScannerConstruct(&connection->scanner, connection->allocator);
  QelStringConstructDefault(&connection->response, connection->allocator);
  QelVector_QelStringConstructDefault(&connection->sendQueue, connection->allocator);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) created", static_cast<void*>(connection),
                     static_cast<void*>(socket->carrierSocket));
  return connection;
}

QelBool ConnectionConnect(Connection* connection, QelInt* status) {
  qel::MutexLock lock(&connection->lock);
  connection->state = QEL_CSWEBPROXY_CONNECTION_Connecting;
  QelCsWebProxyResponseScannerReset(&connection->scanner, 0);
  QelCsWebProxyAddressData* data = OwnData(connection->transport, &connection->destination);
  QelInt carrierState = 0;
  connection->carrier = QelTransportSocketCreateConnection(connection->socket->carrierSocket, &data->proxyAddress,
                                                           connection, &carrierState, status);
  if (connection->carrier == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyTransportConnectionConnect: SocketCreateConnection of TCP socket failed.");
    return false;
  }
  if (carrierState != 1) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p to proxy server in progress",
                       static_cast<void*>(connection));
    return true;
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info,
                     "Web Proxy connection %p to proxy server completed immediately, sending connect request",
                     static_cast<void*>(connection));
  connection->state = QEL_CSWEBPROXY_CONNECTION_ConnectSent;
  if (SendConnectRequest(connection, nullptr, status)) return true;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportConnectionConnect: SendConnectRequest failed.");
  connection->state = QEL_CSWEBPROXY_CONNECTION_Closed;
  return false;
}

void ConnectionDestroy(Connection* connection) {
  QelMutexLock(&connection->lock);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Destroying Web Proxy connection %p (base %p)", static_cast<void*>(connection),
                     static_cast<void*>(connection->carrier));
  connection->state = QEL_CSWEBPROXY_CONNECTION_Closed;
  EndNegotiate(connection);
  QelTransportConnection* carrier = connection->carrier;
  connection->carrier = nullptr;
  QelMutexUnlock(&connection->lock);
  if (carrier != nullptr) QelTransportSocketDestroyConnection(connection->socket->carrierSocket, carrier);
  Release(connection);
}

}  // namespace qel::webproxy

void QelCsWebProxyTransportConnectionShutDown(QelTransportConnection* base) {
  QelTransportConnection* carrier = Carrier(base);
  if (carrier == nullptr) return;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) shutting down",
                     CsWebProxyTransportConnectionPtr(base), CsWebProxyTransportConnectionPtr(carrier));
  QelTransportConnectionShutDown(carrier);
}

QelBool QelCsWebProxyTransportConnectionSend(QelTransportConnection* base, const void* data, QelSizeT length) {
  Connection* connection = ConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  if (connection->state == QEL_CSWEBPROXY_CONNECTION_Closed) return false;
  if (connection->state == QEL_CSWEBPROXY_CONNECTION_Open) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Debug, "Web Proxy connection %p (base %p) sending message",
                       CsWebProxyTransportConnectionPtr(base), CsWebProxyTransportConnectionPtr(connection->carrier));
    return QelTransportConnectionSend(connection->carrier, data, length);
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Debug, "Web Proxy connection %p (base %p) queuing message",
                     CsWebProxyTransportConnectionPtr(base), CsWebProxyTransportConnectionPtr(connection->carrier));
  QelString copy;
  if (QelStringConstructCStrLen(&copy, static_cast<const char*>(data), length, connection->allocator) == nullptr)
    return false;
  const QelBool queued = QelVector_QelStringPushBack(&connection->sendQueue, &copy);
  QelStringDestruct(&copy);
  return queued;
}

QelBool QelCsWebProxyTransportConnectionSendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers,
                                                QelSizeT count) {
  Connection* connection = ConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  if (connection->state == QEL_CSWEBPROXY_CONNECTION_Open) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Debug, "Web Proxy connection %p (base %p) sending message list",
                       CsWebProxyTransportConnectionPtr(base), CsWebProxyTransportConnectionPtr(connection->carrier));
    return QelTransportConnectionSendMsg(connection->carrier, buffers, count);
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Debug, "Web Proxy connection %p (base %p) queuing message list",
                     CsWebProxyTransportConnectionPtr(base), CsWebProxyTransportConnectionPtr(connection->carrier));
  for (QelSizeT i = 0; i < count; ++i) {
    if (!QelCsWebProxyTransportConnectionSend(base, buffers[i].data, buffers[i].length)) return false;
  }
  return true;
}

// ------------------------------------------------------- carrier receiver

void* QelCsWebProxyReceiverNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*,
                                         QelTransportConnection* carrier, QelTransport*) {
  QelCsWebProxyTransportSocket* socket = reinterpret_cast<QelCsWebProxyCarrierReceiver*>(receiver)->socket;
  QelInt status = 0;
  Connection* connection = ConnectionCreate(socket, nullptr, nullptr, &status);
  if (connection == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "WebProxyReceiverNewConnection: WebProxyTransportConnectionCreate failed (statusCode=%d).",
                       status);
    return nullptr;
  }
  connection->carrier = carrier;
  connection->state = QEL_CSWEBPROXY_CONNECTION_Open;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy new incoming connection %p (base %p) created from socket %p",
                     static_cast<void*>(connection), static_cast<void*>(carrier), static_cast<void*>(socket));
  QelTransportReceiver* user = socket->receiver;
  connection->userData = user->table->NewConnection(user, &socket->base, &connection->base, &socket->transport->base);
  if (connection->userData != nullptr) return connection;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "WebProxyReceiverNewConnection: TransportReceiverNewConnection failed.");
  // The carrier refuses the connection itself once we answer null.
  connection->carrier = nullptr;
  ConnectionDestroy(connection);
  return nullptr;
}

void QelCsWebProxyReceiverConnectComplete(QelTransportReceiver*, QelTransportConnection* carrier, void* userData,
                                          QelUint8 success, QelInt status) {
  auto* connection = static_cast<Connection*>(userData);
  if (connection == nullptr) return;
  CallbackHold hold(connection);
  if (!LockOwn(connection, carrier)) return;
  if (connection->state != QEL_CSWEBPROXY_CONNECTION_Connecting) {
    connection->state = QEL_CSWEBPROXY_CONNECTION_Closed;
    QelMutexUnlock(&connection->lock);
    return;
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) complete (success = %d, statusCode=%d)",
                     static_cast<void*>(connection), static_cast<void*>(carrier), success, status);
  if (!success) {
    Fail(connection, status);
    return;
  }
  connection->state = QEL_CSWEBPROXY_CONNECTION_ConnectSent;
  if (!SendConnectRequest(connection, nullptr, &status)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyReceiverConnectComplete: SendConnectRequest failed (statusCode=%d).",
                       status);
    Fail(connection, status);
    return;
  }
  QelMutexUnlock(&connection->lock);
}

void QelCsWebProxyReceiverConnectionClosed(QelTransportReceiver*, QelTransportConnection* carrier, void* userData,
                                           QelInt status) {
  auto* connection = static_cast<Connection*>(userData);
  if (connection == nullptr) return;
  CallbackHold hold(connection);
  if (!LockOwn(connection, carrier)) return;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy connection %p (base %p) closed (statusCode=%d)",
                     static_cast<void*>(connection), static_cast<void*>(carrier), status);
  const QelInt previous = connection->state;
  connection->state = QEL_CSWEBPROXY_CONNECTION_Closed;
  QelMutexUnlock(&connection->lock);
  QelTransportReceiver* receiver = UserReceiver(connection);
  if (previous == QEL_CSWEBPROXY_CONNECTION_Connecting) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyReceiverConnectionClosed: Received close on connection which has not yet completed.");
  }
  if (previous == QEL_CSWEBPROXY_CONNECTION_Connecting || previous == QEL_CSWEBPROXY_CONNECTION_ConnectSent) {
    receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, false, status);
  } else if (previous == QEL_CSWEBPROXY_CONNECTION_Open) {
    receiver->table->ConnectionClosed(receiver, &connection->base, connection->userData, status);
  }
}

void QelCsWebProxyReceiverProcessData(QelTransportReceiver*, QelTransportConnection* carrier, void* userData,
                                      const void* data, QelSizeT length, QelUint8 messageComplete,
                                      const QelSocketPacketInfo* packetInfo) {
  auto* connection = static_cast<Connection*>(userData);
  if (connection == nullptr) return;
  CallbackHold hold(connection);
  if (!LockOwn(connection, carrier)) return;
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Debug, "Web Proxy connection %p (base %p) received data",
                     static_cast<void*>(connection), static_cast<void*>(carrier));
  if (connection->state == QEL_CSWEBPROXY_CONNECTION_Open) {
    QelMutexUnlock(&connection->lock);
    QelTransportReceiver* receiver = UserReceiver(connection);
    receiver->table->ProcessData(receiver, &connection->base, connection->userData, data, length, messageComplete,
                                 packetInfo);
    return;
  }
  if (connection->state != QEL_CSWEBPROXY_CONNECTION_ConnectSent) {
    QelMutexUnlock(&connection->lock);
    return;
  }
  QelSizeT consumed = 0;
  const char* bytes = static_cast<const char*>(data);
  switch (QelCsWebProxyTransportRecvConnectResponse(&connection->scanner, bytes, length, &connection->response,
                                                    &consumed)) {
    case QEL_CSWEBPROXY_RESPONSE_Failed:
      QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyReceiverProcessData: RecvConnectResponse failed.");
      Fail(connection, QEL_CSWEBPROXY_STATUS_ResponseNotReceived);
      return;
    case QEL_CSWEBPROXY_RESPONSE_Incomplete: QelMutexUnlock(&connection->lock); return;
    case QEL_CSWEBPROXY_RESPONSE_Complete: HandleAnswer(connection, bytes + consumed, length - consumed); return;
  }
}
