// What the parts of the proxy UDP transport share.
#pragma once

#include "Os/QelLog.h"
#include "WebProxy/Private/QelWebProxyLog.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"

#define QEL_CSZOKETPROXYUDP_LOG(level, ...) QEL_LOG((level), qel::webproxy::ProxyUdpCategory(), __VA_ARGS__)

// An address's plug-in data: its text, host and port joined by a colon.
struct QelCsZoketProxyUdpAddressData {
  QelString text;
  QelAllocator* allocator;
};

namespace qel::zoketproxy {

using Socket = QelCsZoketProxyUdpTransportSocket;
using Transport = QelCsZoketProxyUdpTransport;

inline Transport* TransportOf(QelTransport* transport) { return reinterpret_cast<Transport*>(transport); }
inline Socket* SocketOf(QelTransportSocketBase* socket) { return reinterpret_cast<Socket*>(socket); }
inline void* Ptr(const void* p) { return const_cast<void*>(p); }

// The text of an address of this very transport; null for any other.
const QelString* OwnText(Transport* transport, const QelTransportAddress* address);
// "host:port" or "[v6]:port": the port, and where the host part ends. False
// when the text has no port or one above 65535.
bool SplitPort(const char* text, QelSizeT length, QelSizeT* hostLength, QelUint16* port);

// Sockets (QelCsZoketProxyUdpTransportSocket.cpp).
// Null with *status when the record or one of its parts cannot be made.
Socket* SocketCreate(Transport* transport, const QelTransportAddress* local, QelInt* status);
bool SocketInitiateAndWait(Socket* socket, QelInt* status);
void DestroySocket(QelTransport* transport, QelTransportSocketBase* socket);
// Frees a socket whose destruction was deferred to the end of a framer pass.
void SocketFree(Socket* socket);
QelBool SocketStop(QelTransportSocketBase* socket);
void SocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
QelBool SocketMatchesAddress(QelTransportSocketBase* socket, const QelTransportAddress* address);

// Connections (QelCsZoketProxyUdpTransportConnection.cpp).
void ConnectionTableConstruct(QelTransportConnectionPlugIn* table);

// Streams to the proxy (QelCsZoketProxyUdpCarrier.cpp).
// A default carrier address with the transport's TLS settings.
bool CarrierAddressConstruct(Transport* transport, QelTransportAddress* address, QelInt* status);
// A started carrier socket and its connection to the proxy, made under the
// socket's lock; *connected when it connected at once.
bool CarrierOpen(Socket* socket, QelCsZoketProxyCarrier* carrier, bool* connected, QelInt* status,
                 const char* logPrefix);
// Destroys the connection through its socket, then the socket; lock released.
void CarrierDrop(Transport* transport, QelCsZoketProxyCarrier* carrier);
// Lock held once; released here. Drops streams the caller took out of the
// socket (destroying a connection waits for its running callbacks, which take
// the lock), counted in flight so that a stopping socket waits for them.
void DropAndUnlock(Socket* socket, QelCsZoketProxyCarrier* drops, QelSizeT count);
// Lock held: a request through the framer on the current connection.
bool SendRequest(Socket* socket, const QelString* message);
bool SendCreateUdpRequest(Socket* socket);

// Pings and replacements (QelCsZoketProxyUdpPing.cpp); lock held unless said.
bool PingTimerStart(Socket* socket);
void PingResponse(Socket* socket, QelUint sequence);
// Lock held; fills *drop with a pair for the caller to drop once unlocked.
void SwitchToReplacement(Socket* socket, QelCsZoketProxyCarrier* drop);

// Messages from the proxy (QelCsZoketProxyUdpReceive.cpp); lock held.
void FramerRecv(Socket* socket, const void* data, QelSizeT length);
void MarkFailed(Socket* socket, QelInt status);

}  // namespace qel::zoketproxy
