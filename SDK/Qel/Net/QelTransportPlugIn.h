// The plug-in interface through which every network transport is used: the
// transport, its sockets, their connections, and the receiver through which a
// transport reports events to its user. Each object is a record whose first
// member points to its operation table; every operation takes that object
// first. Empty slots (null) are never called: callers apply the slot's
// documented meaning instead.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Os/QelSemaphoreInline.h"
#include "Types/QelTypes.h"

struct QelSocketPacketInfo;
struct QelTransportPlugIn;
struct QelTransportSocketPlugIn;
struct QelTransportConnectionPlugIn;
struct QelTransportReceiverPlugIn;

// The objects as the interface sees them; implementations embed these first.
struct QelTransport {
  const QelTransportPlugIn* table;
};
struct QelTransportConnection {
  const QelTransportConnectionPlugIn* table;
};
struct QelTransportReceiver {
  const QelTransportReceiverPlugIn* table;
};

// A start QelTransportSocketStart waits for. It lives with the waiting caller,
// not in the socket: once a start has made the socket live, its receiver may
// destroy the socket at any moment, so the caller reads its outcome from here.
struct QelTransportPendingStart {
  QelSemaphore done;  // released once, when the outcome is stored
  QelInt status;
  QelUint8 result;
};

// Leading members of every transport socket, set up when the transport
// constructs the socket.
struct QelTransportSocketBase {
  const QelTransportSocketPlugIn* table;
  // The caller blocked on this socket's start, or null; accessed atomically.
  // Taken (and cleared) by the completion, which is the only one to touch it
  // once the socket is live.
  QelTransportPendingStart* pendingStart;
};

// QelTransportPlugIn slots 0 to 14.
typedef QelTransportSocketBase* (*QelTransportCreateSocketFunction)(QelTransport* transport,
                                                                    const QelTransportAddress* local, QelInt* status);
typedef QelBool (*QelTransportCreateSocketPairFunction)(QelTransport* transport, const QelTransportAddress* first,
                                                        const QelTransportAddress* second,
                                                        QelTransportSocketBase** socket1,
                                                        QelTransportSocketBase** socket2, QelInt* status1,
                                                        QelInt* status2);
typedef void (*QelTransportDestroySocketFunction)(QelTransport* transport, QelTransportSocketBase* socket);
typedef QelBool (*QelTransportInitAddressFunction)(QelTransport* transport, QelTransportAddress* address);
typedef QelBool (*QelTransportConstructAddressFromSocketAddressFunction)(QelTransport* transport,
                                                                         QelTransportAddress* address,
                                                                         const QelSocketAddress* socketAddress);
typedef QelBool (*QelTransportConstructAddressFromStringFunction)(QelTransport* transport, QelTransportAddress* address,
                                                                  const char* text, QelSizeT length);
typedef QelBool (*QelTransportCopyAddressPlugInDataFunction)(QelTransport* transport, QelTransportAddress* destination,
                                                             const QelTransportAddress* source,
                                                             const void* sourcePlugInData);
typedef void (*QelTransportDestroyAddressPlugInDataFunction)(QelTransport* transport, QelTransportAddress* address,
                                                             void* plugInData);
typedef char* (*QelTransportGetAddressAsStrFunction)(QelTransport* transport, const QelTransportAddress* address,
                                                     char* buffer, QelSizeT size);
typedef const char* (*QelTransportGetTextFunction)(QelTransport* transport);
typedef QelBool (*QelTransportGetFlagFunction)(QelTransport* transport);

struct QelTransportPlugIn {
  QelTransportCreateSocketFunction CreateSocket;
  QelTransportCreateSocketPairFunction CreateSocketPair;
  QelTransportDestroySocketFunction DestroySocket;
  QelTransportInitAddressFunction InitAddress;
  QelTransportConstructAddressFromSocketAddressFunction ConstructAddressFromSocketAddress;
  QelTransportConstructAddressFromStringFunction ConstructAddressFromString;
  QelTransportCopyAddressPlugInDataFunction CopyAddressPlugInData;
  QelTransportDestroyAddressPlugInDataFunction DestroyAddressPlugInData;
  QelTransportGetAddressAsStrFunction GetAddressAsStr;
  QelTransportGetTextFunction GetAddressType;
  QelTransportGetTextFunction GetPlugInName;
  QelTransportGetFlagFunction IsReliable;
  QelTransportGetFlagFunction IsDatagram;
  QelTransportGetFlagFunction PreservesMessageBoundaries;
  QelTransportGetFlagFunction IsRelayed;
};

// QelTransportSocketPlugIn slots 0 to 12.
typedef QelBool (*QelTransportSocketStartFunction)(QelTransportSocketBase* socket, QelTransportReceiver* receiver,
                                                   QelInt* status);
typedef QelBool (*QelTransportSocketStartAsyncFunction)(QelTransportSocketBase* socket, QelTransportReceiver* receiver,
                                                        QelInt* state, QelInt* status);
typedef QelBool (*QelTransportSocketStopFunction)(QelTransportSocketBase* socket);
typedef QelTransportConnection* (*QelTransportSocketCreateConnectionFunction)(QelTransportSocketBase* socket,
                                                                              const QelTransportAddress* remote,
                                                                              void* userData, QelInt* state,
                                                                              QelInt* status);
typedef void (*QelTransportSocketDestroyConnectionFunction)(QelTransportSocketBase* socket,
                                                            QelTransportConnection* connection);
typedef QelBool (*QelTransportSocketGetLocalAddressFunction)(QelTransportSocketBase* socket,
                                                             QelTransportAddress* address);
typedef QelBool (*QelTransportSocketGetValueFunction)(QelTransportSocketBase* socket, QelInt* value);
typedef QelBool (*QelTransportSocketSetValueFunction)(QelTransportSocketBase* socket, QelInt value);
typedef QelBool (*QelTransportSocketIsAddressCompatibleFunction)(QelTransportSocketBase* socket,
                                                                 const QelTransportAddress* address);

struct QelTransportSocketPlugIn {
  QelTransportSocketStartFunction Start;
  QelTransportSocketStartAsyncFunction StartAsync;
  QelTransportSocketStopFunction Stop;
  QelTransportSocketCreateConnectionFunction CreateConnection;
  QelTransportSocketDestroyConnectionFunction DestroyConnection;
  QelTransportSocketGetLocalAddressFunction GetLocalAddress;
  QelTransportSocketGetValueFunction GetSendBufferSize;
  QelTransportSocketSetValueFunction SetSendBufferSize;
  QelTransportSocketGetValueFunction GetReceiveBufferSize;
  QelTransportSocketSetValueFunction SetReceiveBufferSize;
  QelTransportSocketGetValueFunction GetPrecedence;
  QelTransportSocketSetValueFunction SetPrecedence;
  QelTransportSocketIsAddressCompatibleFunction IsAddressCompatible;
};

// QelTransportConnectionPlugIn slots 0 to 16.
typedef QelInt (*QelTransportConnectionGetStateFunction)(QelTransportConnection* connection);
typedef void (*QelTransportConnectionShutDownFunction)(QelTransportConnection* connection);
typedef QelBool (*QelTransportConnectionSendFunction)(QelTransportConnection* connection, const void* data,
                                                      QelSizeT length);
typedef QelBool (*QelTransportConnectionSendMsgFunction)(QelTransportConnection* connection,
                                                         const QelTransportBuffer* buffers, QelSizeT count);
typedef QelBool (*QelTransportConnectionGetAddressFunction)(QelTransportConnection* connection,
                                                            QelTransportAddress* address);
typedef char* (*QelTransportConnectionGetRemoteAddressStrFunction)(QelTransportConnection* connection, char* buffer,
                                                                   QelSizeT size);
typedef QelBool (*QelTransportConnectionGetValueFunction)(QelTransportConnection* connection, QelInt* value);
typedef QelBool (*QelTransportConnectionSetValueFunction)(QelTransportConnection* connection, QelInt value);
typedef QelBool (*QelTransportConnectionGetFlagFunction)(QelTransportConnection* connection, QelUint8* value);
typedef QelBool (*QelTransportConnectionSetFlagFunction)(QelTransportConnection* connection, QelUint8 value);

struct QelTransportConnectionPlugIn {
  QelTransportConnectionGetStateFunction GetState;
  QelTransportConnectionShutDownFunction ShutDown;
  QelTransportConnectionSendFunction Send;
  QelTransportConnectionSendMsgFunction SendMsg;
  QelTransportConnectionGetAddressFunction GetLocalAddress;
  QelTransportConnectionGetAddressFunction GetRemoteAddress;
  QelTransportConnectionGetRemoteAddressStrFunction GetRemoteAddressStr;
  QelTransportConnectionGetValueFunction GetSendBufferSize;
  QelTransportConnectionSetValueFunction SetSendBufferSize;
  QelTransportConnectionGetValueFunction GetReceiveBufferSize;
  QelTransportConnectionSetValueFunction SetReceiveBufferSize;
  QelTransportConnectionGetValueFunction GetPrecedence;
  QelTransportConnectionSetValueFunction SetPrecedence;
  QelTransportConnectionGetFlagFunction GetOptionFlag;
  QelTransportConnectionSetFlagFunction SetOptionFlag;
  QelTransportConnectionGetFlagFunction GetSecure;
  QelTransportConnectionSetFlagFunction SetSecure;
};

// QelTransportReceiverPlugIn slots 0 to 6, implemented by the transport's user.
typedef void* (*QelTransportReceiverNewConnectionFunction)(QelTransportReceiver* receiver,
                                                           QelTransportSocketBase* socket,
                                                           QelTransportConnection* connection, QelTransport* transport);
typedef void (*QelTransportReceiverStartCompleteFunction)(QelTransportReceiver* receiver,
                                                          QelTransportSocketBase* socket, QelUint8 success,
                                                          QelInt status);
typedef void (*QelTransportReceiverSocketClosedFunction)(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                                         QelInt status);
typedef void (*QelTransportReceiverConnectCompleteFunction)(QelTransportReceiver* receiver,
                                                            QelTransportConnection* connection, void* userData,
                                                            QelUint8 success, QelInt status);
typedef void (*QelTransportReceiverConnectionClosedFunction)(QelTransportReceiver* receiver,
                                                             QelTransportConnection* connection, void* userData,
                                                             QelInt status);
typedef void (*QelTransportReceiverProcessDataFunction)(QelTransportReceiver* receiver,
                                                        QelTransportConnection* connection, void* userData,
                                                        const void* data, QelSizeT length, QelUint8 messageComplete,
                                                        const QelSocketPacketInfo* packetInfo);
typedef void (*QelTransportReceiverProcessPacketFunction)(QelTransportReceiver* receiver,
                                                          QelTransportSocketBase* socket, const void* data,
                                                          QelSizeT length, QelTransport* transport,
                                                          const QelTransportAddress* source,
                                                          const QelSocketPacketInfo* packetInfo);

struct QelTransportReceiverPlugIn {
  QelTransportReceiverNewConnectionFunction NewConnection;
  QelTransportReceiverStartCompleteFunction StartComplete;  // may be empty
  QelTransportReceiverSocketClosedFunction SocketClosed;    // may be empty
  QelTransportReceiverConnectCompleteFunction ConnectComplete;
  QelTransportReceiverConnectionClosedFunction ConnectionClosed;
  QelTransportReceiverProcessDataFunction ProcessData;
  QelTransportReceiverProcessPacketFunction ProcessPacket;
};

// Table constructors for tables filled at run time: one pointer per slot in
// slot order, stored unchanged (null for an empty slot). They cannot fail.
QelTransportPlugIn* QelTransportPlugInConstruct(
    QelTransportPlugIn* table, QelTransportCreateSocketFunction createSocket,
    QelTransportCreateSocketPairFunction createSocketPair, QelTransportDestroySocketFunction destroySocket,
    QelTransportInitAddressFunction initAddress,
    QelTransportConstructAddressFromSocketAddressFunction constructAddressFromSocketAddress,
    QelTransportConstructAddressFromStringFunction constructAddressFromString,
    QelTransportCopyAddressPlugInDataFunction copyAddressPlugInData,
    QelTransportDestroyAddressPlugInDataFunction destroyAddressPlugInData,
    QelTransportGetAddressAsStrFunction getAddressAsStr, QelTransportGetTextFunction getAddressType,
    QelTransportGetTextFunction getPlugInName, QelTransportGetFlagFunction isReliable,
    QelTransportGetFlagFunction isDatagram, QelTransportGetFlagFunction preservesMessageBoundaries,
    QelTransportGetFlagFunction isRelayed);
QelTransportSocketPlugIn* QelTransportSocketPlugInConstruct(
    QelTransportSocketPlugIn* table, QelTransportSocketStartFunction start,
    QelTransportSocketStartAsyncFunction startAsync, QelTransportSocketStopFunction stop,
    QelTransportSocketCreateConnectionFunction createConnection,
    QelTransportSocketDestroyConnectionFunction destroyConnection,
    QelTransportSocketGetLocalAddressFunction getLocalAddress, QelTransportSocketGetValueFunction getSendBufferSize,
    QelTransportSocketSetValueFunction setSendBufferSize, QelTransportSocketGetValueFunction getReceiveBufferSize,
    QelTransportSocketSetValueFunction setReceiveBufferSize, QelTransportSocketGetValueFunction getPrecedence,
    QelTransportSocketSetValueFunction setPrecedence,
    QelTransportSocketIsAddressCompatibleFunction isAddressCompatible);
QelTransportConnectionPlugIn* QelTransportConnectionPlugInConstruct(
    QelTransportConnectionPlugIn* table, QelTransportConnectionGetStateFunction getState,
    QelTransportConnectionShutDownFunction shutDown, QelTransportConnectionSendFunction send,
    QelTransportConnectionSendMsgFunction sendMsg, QelTransportConnectionGetAddressFunction getLocalAddress,
    QelTransportConnectionGetAddressFunction getRemoteAddress,
    QelTransportConnectionGetRemoteAddressStrFunction getRemoteAddressStr,
    QelTransportConnectionGetValueFunction getSendBufferSize, QelTransportConnectionSetValueFunction setSendBufferSize,
    QelTransportConnectionGetValueFunction getReceiveBufferSize,
    QelTransportConnectionSetValueFunction setReceiveBufferSize, QelTransportConnectionGetValueFunction getPrecedence,
    QelTransportConnectionSetValueFunction setPrecedence, QelTransportConnectionGetFlagFunction getOptionFlag,
    QelTransportConnectionSetFlagFunction setOptionFlag, QelTransportConnectionGetFlagFunction getSecure,
    QelTransportConnectionSetFlagFunction setSecure);
QelTransportReceiverPlugIn* QelTransportReceiverPlugInConstruct(
    QelTransportReceiverPlugIn* table, QelTransportReceiverNewConnectionFunction newConnection,
    QelTransportReceiverStartCompleteFunction startComplete, QelTransportReceiverSocketClosedFunction socketClosed,
    QelTransportReceiverConnectCompleteFunction connectComplete,
    QelTransportReceiverConnectionClosedFunction connectionClosed, QelTransportReceiverProcessDataFunction processData,
    QelTransportReceiverProcessPacketFunction processPacket);

// Socket base set-up for transports: table stored, nobody waiting.
QelTransportSocketBase* QelTransportSocketBaseConstruct(QelTransportSocketBase* socket,
                                                        const QelTransportSocketPlugIn* table);
void QelTransportSocketBaseDestruct(QelTransportSocketBase* socket);

// Starts a socket: Start when StartAsync is empty; otherwise StartAsync, and
// when that answers state 2 (pending) waits without limit for the completion
// and returns its result and status. Status may be null.
QelBool QelTransportSocketStart(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* status);
// Completion of a pending start: wakes QelTransportSocketStart when it waits,
// otherwise tells the receiver through StartComplete (when it has one). Only a
// start answered with state 2 is completed this way: a transport that answers
// state 1 never reports, so the record of a blocking start it answered at once
// is never read.
void QelTransportSocketReportStartComplete(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                           QelUint8 success, QelInt status);
// The socket's CreateConnection with a scratch status when none is given.
QelTransportConnection* QelTransportSocketCreateConnection(QelTransportSocketBase* socket,
                                                           const QelTransportAddress* remote, void* userData,
                                                           QelInt* state, QelInt* status);
