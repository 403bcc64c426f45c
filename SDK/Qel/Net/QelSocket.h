// A thin layer over one non-blocking-capable POSIX socket: open, bind,
// connect, accept, send and receive, the options the transports expose, and
// marking of sent packets with the socket's precedence (IP_TOS for IPv4,
// IPV6_TCLASS for IPv6). Every operation returns a QelSocketStatus. A socket
// has no lock: its owner serialises use. Sends never raise SIGPIPE.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Net/QelSocketStatus.h"
#include "Net/QelTransportBuffer.h"
#include "Types/QelTypes.h"

struct QelSocket {
  int handle;         // -1 when closed
  QelUint family;     // a QelAddressFamily
  QelInt precedence;  // DSCP value 0..63 chosen for the socket, -1 when none
};

// A gather send takes at most this many pieces; more give "Message too big".
constexpr QelSizeT QEL_SOCKET_MAX_SEND_BUFFERS = 10;
constexpr int QEL_SOCKET_LISTEN_BACKLOG = 64;

// Opening. IPv6 sockets are IPv6-only. Failures are logged; null results.
QelSocket* QelSocketConstructInternal(QelSocket* socket, QelUint family, int type, int protocol);
QelSocket* QelSocketConstruct(QelSocket* socket, QelUint family, int type, int protocol);
// The quality-of-service set-up of a newly opened socket: no precedence chosen.
void QelSocketConstructQos_(QelSocket* socket);
QelSocket* QelSocketConstructWithoutQos(QelSocket* socket, QelUint family, int type, int protocol);
void QelSocketDestruct(QelSocket* socket);

// TCP: unbound for an outgoing connection, bound, or bound and listening.
QelSocket* QelSocketConstructTcp(QelSocket* socket, QelUint family);
QelSocket* QelSocketConstructTcpBound(QelSocket* socket, const QelSocketAddress* address);
QelSocket* QelSocketConstructTcpListening(QelSocket* socket, const QelSocketAddress* address, QelBool reuse);
// UDP: bound to the address, or to the family's wildcard address and port 0.
QelSocket* QelSocketConstructUdpBound(QelSocket* socket, const QelSocketAddress* address);
QelSocket* QelSocketConstructUdp(QelSocket* socket, QelUint family);
// Accepts one pending connection; the new socket takes the listener's family,
// with the quality-of-service set-up when asked for (the plain form's).
QelSocket* QelSocketConstructAcceptInternal_(QelSocket* socket, QelSocket* listening, QelSocketAddress* peer,
                                             QelInt* status, QelBool withQos);
QelSocket* QelSocketConstructAccept(QelSocket* socket, QelSocket* listening, QelSocketAddress* peer, QelInt* status);
// Two connected, blocking stream sockets local to this process.
QelSocketStatus QelSocketConstructPair(QelSocket* first, QelSocket* second);

QelSocketStatus QelSocketBind(QelSocket* socket, const QelSocketAddress* address);
// A non-blocking connect in progress answers "In progress" (8).
QelSocketStatus QelSocketConnect(QelSocket* socket, const QelSocketAddress* address);
QelSocketStatus QelSocketListen(QelSocket* socket, int backlog);
QelSocketStatus QelSocketShutdown(QelSocket* socket, int how);

QelSocketStatus QelSocketSend(QelSocket* socket, const void* data, QelSizeT length, int flags, QelSizeT* sent);
// 0 bytes with status 0: the peer closed the stream.
QelSocketStatus QelSocketReceive(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received);
QelSocketStatus QelSocketReceiveFrom(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received,
                                     QelSocketAddress* source);
// Asks the system to tell each received datagram's destination address.
QelSocketStatus QelSocketEnablePacketInfo(QelSocket* socket);
// One datagram with its source and, after QelSocketEnablePacketInfo, the
// address it was sent to (family 0 when the system did not tell).
QelSocketStatus QelSocketReceiveMsg(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received,
                                    QelSocketAddress* source, QelIpAddress* destination);
QelSocketStatus QelSocketSendTo(QelSocket* socket, const void* data, QelSizeT length, int flags, QelSizeT* sent,
                                const QelSocketAddress* destination);
// One datagram (or stream write) gathered from the pieces; a null destination
// sends on a connected socket.
QelSocketStatus QelSocketSendMsg(QelSocket* socket, const QelTransportBuffer* buffers, QelSizeT count, int flags,
                                 QelSizeT* sent, const QelSocketAddress* destination);

QelSocketStatus QelSocketGetLocalAddress(QelSocket* socket, QelSocketAddress* address);
QelSocketStatus QelSocketGetRemoteAddress(QelSocket* socket, QelSocketAddress* address);

// Buffer sizes as asked for: Linux reports twice the size set, so the getters
// give half of what the system reads back.
QelSocketStatus QelSocketSetSendBufferSize(QelSocket* socket, QelInt size);
QelSocketStatus QelSocketGetSendBufferSize(QelSocket* socket, QelInt* size);
QelSocketStatus QelSocketSetReceiveBufferSize(QelSocket* socket, QelInt size);
QelSocketStatus QelSocketGetReceiveBufferSize(QelSocket* socket, QelInt* size);
// The DSCP value: the type-of-service (IPv4) or traffic-class (IPv6) byte is
// (precedence & 0x3F) << 2. Setting the value already set makes no call.
QelSocketStatus QelSocketSetPrecedence(QelSocket* socket, QelInt precedence);
// The type-of-service or traffic-class byte as the system reads it.
QelSocketStatus QelSocketGetPrecedence(QelSocket* socket, QelInt* typeOfService);
QelSocketStatus QelSocketSetNoDelay(QelSocket* socket, QelUint8 noDelay);
QelSocketStatus QelSocketGetNoDelay(QelSocket* socket, QelUint8* noDelay);
QelSocketStatus QelSocketSetNonBlocking(QelSocket* socket);
QelSocketStatus QelSocketSetBlocking(QelSocket* socket);
// SOCK_STREAM or SOCK_DGRAM.
QelSocketStatus QelSocketGetType(QelSocket* socket, int* type);
// A boolean option this platform always reports on and accepts without effect.
QelSocketStatus QelSocketGetOptionFlag(QelSocket* socket, QelUint8* value);
QelSocketStatus QelSocketSetOptionFlag(QelSocket* socket, QelUint8 value);
// The socket's pending error (the outcome of a non-blocking connect), mapped.
QelSocketStatus QelSocketGetError(QelSocket* socket);
