// The calls through which users reach any transport: each forwards to the
// table slot of the same name. Slots that may be empty are tested by the
// caller (CreateSocketPair) or answered here (the connection options).
#pragma once

#include "Net/QelTransportPlugIn.h"

QelTransport* QelTransportGetBase(QelTransport* transport);
QelTransportSocketBase* QelTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local,
                                                 QelInt* status);
QelBool QelTransportCreateSocketPair(QelTransport* transport, const QelTransportAddress* first,
                                     const QelTransportAddress* second, QelTransportSocketBase** socket1,
                                     QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2);
void QelTransportDestroySocket(QelTransport* transport, QelTransportSocketBase* socket);
const char* QelTransportGetAddressType(QelTransport* transport);
const char* QelTransportGetPlugInName(QelTransport* transport);
QelBool QelTransportIsReliable(QelTransport* transport);
QelBool QelTransportIsDatagram(QelTransport* transport);
QelBool QelTransportIsMessageOriented(QelTransport* transport);
QelBool QelTransportIsRelayed(QelTransport* transport);

QelBool QelTransportSocketStop(QelTransportSocketBase* socket);
void QelTransportSocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
QelBool QelTransportSocketGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address);

QelInt QelTransportConnectionGetState(QelTransportConnection* connection);
void QelTransportConnectionShutDown(QelTransportConnection* connection);
QelBool QelTransportConnectionSend(QelTransportConnection* connection, const void* data, QelSizeT length);
QelBool QelTransportConnectionSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers,
                                      QelSizeT count);
QelBool QelTransportConnectionGetLocalAddress(QelTransportConnection* connection, QelTransportAddress* address);
QelBool QelTransportConnectionGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address);
char* QelTransportConnectionGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size);
// The optional connection slots: false when empty, except the option flag,
// which reads as 1 and accepts any value when the transport has none.
QelBool QelTransportConnectionGetSendBufferSize(QelTransportConnection* connection, QelInt* value);
QelBool QelTransportConnectionSetSendBufferSize(QelTransportConnection* connection, QelInt value);
QelBool QelTransportConnectionGetReceiveBufferSize(QelTransportConnection* connection, QelInt* value);
QelBool QelTransportConnectionSetReceiveBufferSize(QelTransportConnection* connection, QelInt value);
QelBool QelTransportConnectionGetPrecedence(QelTransportConnection* connection, QelInt* value);
QelBool QelTransportConnectionSetPrecedence(QelTransportConnection* connection, QelInt value);
QelBool QelTransportConnectionGetOptionFlag(QelTransportConnection* connection, QelUint8* value);
QelBool QelTransportConnectionSetOptionFlag(QelTransportConnection* connection, QelUint8 value);
QelBool QelTransportConnectionGetSecure(QelTransportConnection* connection, QelUint8* value);

// Does nothing when the receiver has no SocketClosed.
void QelTransportReceiverSocketClosed(QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelInt status);
