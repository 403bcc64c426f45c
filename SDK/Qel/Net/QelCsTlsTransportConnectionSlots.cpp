// The connection table of the TLS transport: sending goes through the TLS
// session; addresses, options and precedence are the base connection's,
// asked under the connection's mutex so that the base cannot go meanwhile.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/Private/QelCsTlsTransportSlots.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelCStr.h"

namespace {

QelCsTlsTransportConnection* ConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelCsTlsTransportConnection*>(connection);
}

// Runs `call` on the base connection unless the connection is closed or has
// no base; false then.
template <class Call>
QelBool WithBase(QelTransportConnection* tls, Call call) {
  QelCsTlsTransportConnection* connection = ConnectionOf(tls);
  qel::MutexLock lock(&connection->mutex);
  if (connection->state == QEL_CSTLSCONNECTIONSTATE_Closed || connection->baseConnection == nullptr) return false;
  return call(connection->baseConnection);
}

// The same, only while open (secured or still plain).
template <class Call>
QelBool WithOpenBase(QelTransportConnection* tls, Call call) {
  QelCsTlsTransportConnection* connection = ConnectionOf(tls);
  qel::MutexLock lock(&connection->mutex);
  const bool open =
      connection->state == QEL_CSTLSCONNECTIONSTATE_Open || connection->state == QEL_CSTLSCONNECTIONSTATE_Plain;
  if (!open || connection->baseConnection == nullptr) return false;
  return call(connection->baseConnection);
}

}  // namespace

void QelCsTlsTransportConnectionShutDown(QelTransportConnection* tls) {
  QelCsTlsTransportConnection* connection = ConnectionOf(tls);
  WithOpenBase(tls, [&](QelTransportConnection* base) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS connection %p (base %p) shutting down", static_cast<void*>(connection),
                  static_cast<void*>(base));
    if (base->table->ShutDown != nullptr) base->table->ShutDown(base);
    return true;
  });
}

QelBool QelCsTlsTransportIsTlsConnection(const QelTransportConnection* connection) {
  return connection != nullptr && connection->table->Send == qel::cstls::ConnectionSend;
}

namespace qel::cstls {

QelInt ConnectionGetState(QelTransportConnection* connection) {
  return QelCsTlsTransportConnectionGetState(ConnectionOf(connection));
}

QelBool ConnectionSend(QelTransportConnection* connection, const void* data, QelSizeT length) {
  return QelCsTlsTransportConnectionSend(ConnectionOf(connection), static_cast<const QelUint8*>(data), length);
}

QelBool ConnectionSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers, QelSizeT count) {
  return QelCsTlsTransportConnectionSendMsg(ConnectionOf(connection), buffers, count);
}

QelBool ConnectionGetLocalAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  QelCsTlsTransport* transport = TransportOf(ConnectionOf(connection)->transport);
  return WithOpenBase(connection, [&](QelTransportConnection* base) {
    QelTransportAddress baseAddress;
    if (!QelTransportConnectionGetLocalAddress(base, &baseAddress)) return false;
    const QelBool made = MakeAddress(transport, address, &baseAddress);
    QelTransportAddressDestruct(&baseAddress);
    return made;
  });
}

QelBool ConnectionGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  QelCsTlsTransport* transport = TransportOf(ConnectionOf(connection)->transport);
  return WithOpenBase(connection, [&](QelTransportConnection* base) {
    QelTransportAddress baseAddress;
    if (!QelTransportConnectionGetRemoteAddress(base, &baseAddress)) return false;
    const QelBool made = MakeAddress(transport, address, &baseAddress);
    QelTransportAddressDestruct(&baseAddress);
    return made;
  });
}

char* ConnectionGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size) {
  char* result = nullptr;
  const QelBool open = WithOpenBase(connection, [&](QelTransportConnection* base) {
    result = QelTransportConnectionGetRemoteAddressStr(base, buffer, size);
    return true;
  });
  if (!open) QelCStrCopyBounded(buffer, "N/A", size);
  return result;
}

QelBool ConnectionGetSendBufferSize(QelTransportConnection* connection, QelInt* value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionGetSendBufferSize(base, value); });
}

QelBool ConnectionSetSendBufferSize(QelTransportConnection* connection, QelInt value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionSetSendBufferSize(base, value); });
}

QelBool ConnectionGetReceiveBufferSize(QelTransportConnection* connection, QelInt* value) {
  return WithBase(connection, [&](QelTransportConnection* base) {
    return QelTransportConnectionGetReceiveBufferSize(base, value);
  });
}

QelBool ConnectionSetReceiveBufferSize(QelTransportConnection* connection, QelInt value) {
  return WithBase(connection, [&](QelTransportConnection* base) {
    return QelTransportConnectionSetReceiveBufferSize(base, value);
  });
}

QelBool ConnectionGetPrecedence(QelTransportConnection* connection, QelInt* value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionGetPrecedence(base, value); });
}

QelBool ConnectionSetPrecedence(QelTransportConnection* connection, QelInt value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionSetPrecedence(base, value); });
}

// The generic calls answer for a base without the option.
QelBool ConnectionGetOptionFlag(QelTransportConnection* connection, QelUint8* value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionGetOptionFlag(base, value); });
}

QelBool ConnectionSetOptionFlag(QelTransportConnection* connection, QelUint8 value) {
  return WithBase(connection,
                  [&](QelTransportConnection* base) { return QelTransportConnectionSetOptionFlag(base, value); });
}

QelBool ConnectionGetSecure(QelTransportConnection* connection, QelUint8* value) {
  QelCsTlsTransportConnection* tls = ConnectionOf(connection);
  qel::MutexLock lock(&tls->mutex);
  *value = tls->state != QEL_CSTLSCONNECTIONSTATE_Plain;
  return true;
}

// A plain connection starts its handshake; one that handshook at once is
// already secure. Going back to clear text is refused.
QelBool ConnectionSetSecure(QelTransportConnection* connection, QelUint8 value) {
  if (value == 0) return false;
  QelCsTlsTransportConnection* tls = ConnectionOf(connection);
  QelMutexLock(&tls->mutex);
  const bool plain = tls->state == QEL_CSTLSCONNECTIONSTATE_Plain;
  QelMutexUnlock(&tls->mutex);
  return plain ? QelCsTlsTransportConnectionStartSecure(tls) : true;
}

}  // namespace qel::cstls
