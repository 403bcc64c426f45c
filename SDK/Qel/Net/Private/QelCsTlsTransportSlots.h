// The table slots of the TLS transport that have no public name, and the
// helpers its files share.
#pragma once

#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelTransportPlugIn.h"

namespace qel::cstls {

inline QelCsTlsTransport* TransportOf(QelTransport* transport) {
  return reinterpret_cast<QelCsTlsTransport*>(transport);
}

// The TLS settings of an address of a TLS transport; null for any other
// address.
QelCsTlsTransportAddressData* SettingsOf(const QelTransportAddress* address);
// An address of the TLS transport around a copy of `baseAddress`.
QelBool MakeAddress(QelCsTlsTransport* transport, QelTransportAddress* address, const QelTransportAddress* baseAddress);

// Transport table.
QelBool InitAddress(QelTransport* transport, QelTransportAddress* address);
QelBool AddressFromSocketAddress(QelTransport* transport, QelTransportAddress* address,
                                 const QelSocketAddress* socketAddress);
QelBool AddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text, QelSizeT length);
QelBool CopyAddressPlugInData(QelTransport* transport, QelTransportAddress* destination,
                              const QelTransportAddress* source, const void* sourcePlugInData);
void DestroyAddressPlugInData(QelTransport* transport, QelTransportAddress* address, void* plugInData);
char* GetAddressAsStr(QelTransport* transport, const QelTransportAddress* address, char* buffer, QelSizeT size);

// Socket table.
QelBool SocketGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address);
QelBool SocketGetPrecedence(QelTransportSocketBase* socket, QelInt* value);
QelBool SocketSetPrecedence(QelTransportSocketBase* socket, QelInt value);
QelBool SocketMatchesAddress(QelTransportSocketBase* socket, const QelTransportAddress* address);

// Connection table.
QelInt ConnectionGetState(QelTransportConnection* connection);
QelBool ConnectionSend(QelTransportConnection* connection, const void* data, QelSizeT length);
QelBool ConnectionSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers, QelSizeT count);
QelBool ConnectionGetLocalAddress(QelTransportConnection* connection, QelTransportAddress* address);
QelBool ConnectionGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address);
char* ConnectionGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size);
QelBool ConnectionGetSendBufferSize(QelTransportConnection* connection, QelInt* value);
QelBool ConnectionSetSendBufferSize(QelTransportConnection* connection, QelInt value);
QelBool ConnectionGetReceiveBufferSize(QelTransportConnection* connection, QelInt* value);
QelBool ConnectionSetReceiveBufferSize(QelTransportConnection* connection, QelInt value);
QelBool ConnectionGetPrecedence(QelTransportConnection* connection, QelInt* value);
QelBool ConnectionSetPrecedence(QelTransportConnection* connection, QelInt value);
QelBool ConnectionGetOptionFlag(QelTransportConnection* connection, QelUint8* value);
QelBool ConnectionSetOptionFlag(QelTransportConnection* connection, QelUint8 value);
QelBool ConnectionGetSecure(QelTransportConnection* connection, QelUint8* value);
QelBool ConnectionSetSecure(QelTransportConnection* connection, QelUint8 value);

// Receiver table: what the base transport reports.
void* BaseNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                        QelTransportConnection* connection, QelTransport* transport);
void BaseConnectComplete(QelTransportReceiver* receiver, QelTransportConnection* connection, void* userData,
                         QelUint8 success, QelInt status);
void BaseConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection* connection, void* userData,
                          QelInt status);
void BaseProcessData(QelTransportReceiver* receiver, QelTransportConnection* connection, void* userData,
                     const void* data, QelSizeT length, QelUint8 messageComplete,
                     const QelSocketPacketInfo* packetInfo);
void BaseProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                       QelSizeT length, QelTransport* transport, const QelTransportAddress* source,
                       const QelSocketPacketInfo* packetInfo);

}  // namespace qel::cstls
