// Messages of the proxy tunnel: a 16-byte big-endian header (type, a value,
// eight zero bytes) and a body. The UDP client transport and the proxy TCP
// transport of the conference-server client speak the same messages; on a
// stream each travels inside the packet-stream framing.
#pragma once

#include "Net/QelTransportBuffer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

enum QelCsZoketProxyMessageType : QelUint {
  QEL_CSZOKETPROXY_MESSAGE_None = 0,  // what a message shorter than a header reads as
  QEL_CSZOKETPROXY_MESSAGE_ConnectTcp = 2001,
  QEL_CSZOKETPROXY_MESSAGE_TcpData = 2002,
  QEL_CSZOKETPROXY_MESSAGE_CreateUdp = 2004,
  QEL_CSZOKETPROXY_MESSAGE_StartUdp = 2005,
  QEL_CSZOKETPROXY_MESSAGE_UdpData = 2007,
  QEL_CSZOKETPROXY_MESSAGE_TcpDataAlternate = 20020,
  QEL_CSZOKETPROXY_MESSAGE_UdpCreated = 20040,
  QEL_CSZOKETPROXY_MESSAGE_UdpNotCreated = 20041,
  QEL_CSZOKETPROXY_MESSAGE_ReplaceUdp = 20042,
  QEL_CSZOKETPROXY_MESSAGE_ReplaceSucceeded = 20043,
  QEL_CSZOKETPROXY_MESSAGE_ReplaceFailed = 20044,
  QEL_CSZOKETPROXY_MESSAGE_StartSucceeded = 20050,
  QEL_CSZOKETPROXY_MESSAGE_StartFailed = 20051,
  QEL_CSZOKETPROXY_MESSAGE_Ping = 20091,
  QEL_CSZOKETPROXY_MESSAGE_PingResponse = 20092,
  QEL_CSZOKETPROXY_MESSAGE_UdpSendFailed = 20100,
};

constexpr QelSizeT QEL_CSZOKETPROXY_HEADER_SIZE = 16;
// The longest address text a datagram message may carry: a host name of 253
// bytes, brackets, a colon and a port fit with room to spare.
constexpr QelSizeT QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT = 512;
// The longest message a UDP tunnel takes: a header, the longest address text and
// the largest UDP payload.
constexpr QelUint QEL_CSZOKETPROXY_MAX_UDP_MESSAGE_SIZE =
    static_cast<QelUint>(QEL_CSZOKETPROXY_HEADER_SIZE + QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT + 65535);

// A received message; the body points into the bytes parsed.
struct QelCsZoketProxyMessage {
  QelUint type;
  QelUint value;  // bytes 4 to 7
  const QelUint8* body;
  QelSizeT bodyLength;
};

// A received datagram message taken apart.
struct QelCsZoketProxyUdpData {
  const char* address;  // the source, cut at its first blank
  QelSizeT addressLength;
  const QelUint8* datagram;
  QelSizeT datagramLength;
};

// Any bytes: shorter than a header reads as type 0 with nothing else.
void QelCsZoketProxyMessageParse(QelCsZoketProxyMessage* message, const void* data, QelSizeT length);
// A datagram message carries an address text of the header's length and at
// least one datagram byte after it; false for anything else, and for an
// address text that is empty or longer than QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT.
QelBool QelCsZoketProxyMessageParseUdpData(const QelCsZoketProxyMessage* message, QelCsZoketProxyUdpData* data);
// The port a replace request carries in bytes 6 and 7.
QelUint16 QelCsZoketProxyMessageGetPort(const QelCsZoketProxyMessage* message);

// Builders replace the content of `message` (bound to its allocator) with one
// whole message; false when it cannot be stored.
QelBool QelCsZoketProxyMessageBuild(QelString* message, QelUint type, QelUint value, const QelTransportBuffer* body,
                                    QelSizeT count);
QelBool QelCsZoketProxyMessageBuildCreateUdp(QelString* message, QelUint16 port);
QelBool QelCsZoketProxyMessageBuildStartUdp(QelString* message);
// False, with nothing built, for an empty destination or an empty datagram,
// and for a destination longer than QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT.
QelBool QelCsZoketProxyMessageBuildUdpData(QelString* message, const char* destination, QelSizeT destinationLength,
                                           const QelTransportBuffer* datagram, QelSizeT count);
QelBool QelCsZoketProxyMessageBuildReplaceUdp(QelString* message, QelUint16 port);
QelBool QelCsZoketProxyMessageBuildPing(QelString* message, QelUint sequence);
QelBool QelCsZoketProxyMessageBuildConnectTcp(QelString* message, const char* destination);
// 2002, or 20020 with `alternate`.
QelBool QelCsZoketProxyMessageBuildTcpData(QelString* message, const void* data, QelSizeT length, QelBool alternate);
