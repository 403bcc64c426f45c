// Connections of the proxy UDP transport: a destination for datagrams sent
// through the socket's tunnel. They connect at once and hold no stream.
#include "Net/QelSocketStatus.h"
#include "Net/QelTransportCalls.h"
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

#include <strings.h>
#include <cstdio>

using namespace qel::zoketproxy;

namespace {

using Connection = QelCsZoketProxyUdpTransportConnection;

Connection* ConnectionOf(QelTransportConnection* connection) { return reinterpret_cast<Connection*>(connection); }

// One datagram message to the connection's destination, only while the socket
// is open.
bool SendDatagram(Connection* connection, const QelTransportBuffer* buffers, QelSizeT count, bool list) {
  Socket* socket = connection->socket;
  qel::MutexLock lock(&socket->lock);
  if (socket->proxyState != QEL_CSZOKETPROXYUDP_PROXY_Open) return false;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Debug,
                          list ? "Zoket Proxy UDP connection %p (base %p) sending message list"
                               : "Zoket Proxy UDP connection %p (base %p) sending message",
                          Ptr(connection), Ptr(&connection->base));
  const QelString* destination = OwnText(connection->transport, &connection->destination);
  QelString message;
  QelStringConstructDefault(&message, socket->allocator);
  const bool sent = QelCsZoketProxyMessageBuildUdpData(&message, QelStringCStr(destination),
                                                       QelStringLength(destination), buffers, count) &&
                    SendRequest(socket, &message);
  QelStringDestruct(&message);
  if (!sent) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            list ? "Zoket Proxy UDP connection %p (base %p) send message bufs on socket %p (base %p) "
                                   "failed - ZoketProxyUdpTransportSendUdpDataRequestFromBuf failed"
                                 : "Zoket Proxy UDP connection %p (base %p) send message on socket %p (base %p) failed "
                                   "- ZoketProxyUdpTransportSendUdpDataRequest failed",
                            Ptr(connection), Ptr(&connection->base), Ptr(socket), Ptr(&socket->base));
  }
  return sent;
}

QelBool GetLocalAddress(QelTransportConnection* base, QelTransportAddress* address) {
  return QelCsZoketProxyUdpTransportSocketGetLocalAddress(&ConnectionOf(base)->socket->base, address);
}

QelBool GetRemoteAddress(QelTransportConnection* base, QelTransportAddress* address) {
  return QelTransportAddressConstructCopy(address, &ConnectionOf(base)->destination) != nullptr;
}

char* GetRemoteAddressStr(QelTransportConnection* base, char* buffer, QelSizeT size) {
  Connection* connection = ConnectionOf(base);
  const QelString* text = OwnText(connection->transport, &connection->destination);
  if (size == 0) return nullptr;
  std::snprintf(buffer, size, "%s", QelStringCStr(text));
  return buffer;
}

// The destination as an address of this transport: a copy of one of its own,
// or one made from the socket address of a "UDP" address.
bool MakeDestination(Transport* transport, const QelTransportAddress* remote, QelTransportAddress* destination,
                     QelInt* status) {
  if (OwnText(transport, remote) != nullptr) {
    if (QelTransportAddressConstructCopy(destination, remote) != nullptr) return true;
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSocketCreateConnection: Could not copy destination address "
                            "(convert=%d).",
                            0);
    *status = QEL_CSZOKETPROXYUDP_STATUS_AddressFailed;
    return false;
  }
  if (remote == nullptr || remote->plugIn == nullptr ||
      strcasecmp(QelTransportGetAddressType(remote->plugIn), "UDP") != 0) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSocketCreateConnection: Address not created by this transport.");
    *status = QEL_CSZOKETPROXYUDP_STATUS_ForeignAddress;
    return false;
  }
  const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(remote);
  if (socketAddress != nullptr &&
      QelTransportAddressConstructFromSocketAddress(destination, &transport->base, socketAddress) != nullptr)
    return true;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ZoketProxyUdpTransportSocketCreateConnection: Could not copy destination address "
                          "(convert=%d).",
                          1);
  *status = QEL_CSZOKETPROXYUDP_STATUS_AddressFailed;
  return false;
}

}  // namespace

namespace qel::zoketproxy {

void ConnectionTableConstruct(QelTransportConnectionPlugIn* table) {
  QelTransportConnectionPlugInConstruct(table, nullptr, nullptr, &QelCsZoketProxyUdpTransportConnectionSend,
                                        &QelCsZoketProxyUdpTransportConnectionSendMsg, &GetLocalAddress,
                                        &GetRemoteAddress, &GetRemoteAddressStr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void SocketDestroyConnection(QelTransportSocketBase* socketBase, QelTransportConnection* base) {
  Connection* connection = ConnectionOf(base);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP socket %p (base %p) destroying connection %p (base %p)",
                          Ptr(SocketOf(socketBase)), Ptr(socketBase), Ptr(connection), Ptr(base));
  QelTransportAddressDestruct(&connection->destination);
  QelAllocatorDeallocate(connection->allocator, connection, sizeof *connection);
}

}  // namespace qel::zoketproxy

QelTransportConnection* QelCsZoketProxyUdpTransportSocketCreateConnection(QelTransportSocketBase* socketBase,
                                                                          const QelTransportAddress* remote,
                                                                          void* userData, QelInt* state,
                                                                          QelInt* status) {
  Socket* socket = SocketOf(socketBase);
  Transport* transport = socket->transport;
  QelTransportAddress destination;
  if (!MakeDestination(transport, remote, &destination, status)) return nullptr;
  bool failed = false;
  {
    qel::MutexLock lock(&socket->lock);
    failed = socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Failed;
  }
  if (failed) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "ZoketProxyUdpTransportSocketCreateConnection: Socket failed.");
    QelTransportAddressDestruct(&destination);
    *status = QEL_CSZOKETPROXYUDP_STATUS_SocketFailed;
    return nullptr;
  }
  auto* connection = static_cast<Connection*>(QelAllocatorAllocate(transport->allocator, sizeof(Connection)));
  if (connection == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSocketCreateConnection:  QelAllocatorAllocate failed.");
    QelTransportAddressDestruct(&destination);
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  connection->base.table = &transport->connectionTable;
  connection->transport = transport;
  connection->socket = socket;
  connection->destination = destination;  // the record moves; its members stay valid
  connection->userData = userData;
  connection->allocator = transport->allocator;
  *state = 1;  // connected
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP socket %p (base %p) created connection %p (base %p)",
                          Ptr(socket), Ptr(socketBase), Ptr(connection), Ptr(&connection->base));
  return &connection->base;
}

QelBool QelCsZoketProxyUdpTransportConnectionSend(QelTransportConnection* base, const void* data, QelSizeT length) {
  const QelTransportBuffer buffer = {data, length};
  return SendDatagram(ConnectionOf(base), &buffer, 1, false);
}

QelBool QelCsZoketProxyUdpTransportConnectionSendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers,
                                                     QelSizeT count) {
  return SendDatagram(ConnectionOf(base), buffers, count, true);
}
