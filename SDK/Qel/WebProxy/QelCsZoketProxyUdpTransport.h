// The proxy UDP transport: UDP sockets that live on a proxy server, for
// networks that let no UDP out. Each socket is a stream connection (TCP, or
// TLS over TCP) to the proxy carrying proxy messages; the proxy holds a real
// UDP socket for it and forwards datagrams both ways. A ping every second
// watches the stream, and a stream that stops answering, or answers slowly, is
// replaced by a fresh one that takes over the same proxy-side UDP socket.
#pragma once

#include "Net/QelCsTlsTransport.h"
#include "Net/QelPacketStreamFramer.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelSemaphoreInline.h"
#include "Os/QelString.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"

enum QelCsZoketProxyUdpStatus : QelInt {
  QEL_CSZOKETPROXYUDP_STATUS_GeneralFailure = 0x2000001,
  QEL_CSZOKETPROXYUDP_STATUS_AllocationFailed = 0x2000002,
  QEL_CSZOKETPROXYUDP_STATUS_SocketBaseFailed = 0x2000003,
  QEL_CSZOKETPROXYUDP_STATUS_ForeignAddress = 0x2000004,
  QEL_CSZOKETPROXYUDP_STATUS_AddressFailed = 0x2000005,
  QEL_CSZOKETPROXYUDP_STATUS_RequestNotSent = 0x2000006,
  QEL_CSZOKETPROXYUDP_STATUS_SocketFailed = 0x2000007,
  QEL_CSZOKETPROXYUDP_STATUS_CreateRefused = 0x2000008,
  QEL_CSZOKETPROXYUDP_STATUS_UnexpectedAnswer = 0x2000009,
  QEL_CSZOKETPROXYUDP_STATUS_PortAtEndOfRange = 0x200000a,
  QEL_CSZOKETPROXYUDP_STATUS_TlsSettingsFailed = 0x200000b,
  QEL_CSZOKETPROXYUDP_STATUS_CreateFailed = 0x200000c,
};

enum QelCsZoketProxyUdpProxyState : QelInt {
  QEL_CSZOKETPROXYUDP_PROXY_Connecting = 0,  // the stream to the proxy
  QEL_CSZOKETPROXYUDP_PROXY_Creating = 1,    // create request sent
  QEL_CSZOKETPROXYUDP_PROXY_Open = 2,
  QEL_CSZOKETPROXYUDP_PROXY_Failed = 3,
};

enum QelCsZoketProxyUdpPingState : QelInt {
  QEL_CSZOKETPROXYUDP_PING_Fresh = 0,
  QEL_CSZOKETPROXYUDP_PING_Outstanding = 1,
  QEL_CSZOKETPROXYUDP_PING_Answered = 2,
  QEL_CSZOKETPROXYUDP_PING_ReplacementWanted = 3,
};

struct QelCsZoketProxyUdpTransport {
  QelTransport base;  // points at transportTable
  QelTransportPlugIn transportTable;
  QelTransportSocketPlugIn socketTable;
  QelTransportConnectionPlugIn connectionTable;
  QelTransportReceiverPlugIn receiverTable;  // what the carrier calls
  QelTransportReceiver carrierReceiver;      // points at receiverTable
  QelString addressType;
  QelString plugInName;
  QelTransport* baseTransport;  // not owned
  QelTransport* carrier;        // the base, or the TLS transport over it
  QelCsTlsTransport* tls;       // owned, when the proxy is reached over TLS
  QelUint8 useTls;
  QelUint8 caGiven;
  QelUint8 tls12Only;
  QelString caList;                  // path of a CA file; empty when none
  QelString cipherList;              // used when no CA list is given
  QelTransportAddress proxyAddress;  // an address of the carrier
  QelTimerManager* timerManager;
  QelAllocator* allocator;
};

// A stream to the proxy: a socket of the carrier transport and its one
// connection.
struct QelCsZoketProxyCarrier {
  QelTransportSocketBase* socket;
  QelTransportConnection* connection;
};

struct QelCsZoketProxyUdpTransportSocket {
  QelTransportSocketBase base;
  QelTransportAddress localAddress;  // the address it was created on
  QelCsZoketProxyUdpTransport* transport;
  QelTimerManager* timerManager;
  QelAllocator* allocator;
  QelMutex lock;            // guards everything below
  QelSemaphore createWait;  // released when the proxy answered the create request
  // Streams taken out of the socket by a callback and being dropped outside
  // the lock; a stopping socket waits for them, as it can no longer see them.
  QelUint dropsInFlight;
  QelCondition dropsDone;
  QelInt proxyState;               // QelCsZoketProxyUdpProxyState
  QelInt failureStatus;            // 0 until a failure recorded one
  QelInt pingState;                // QelCsZoketProxyUdpPingState
  QelTransportReceiver* receiver;  // the user's; null until started
  QelCsZoketProxyCarrier current;
  QelCsZoketProxyCarrier replacement;
  QelTime replacementStart;         // monotonic ns, of the timer manager's clock
  QelCsZoketProxyCarrier previous;  // kept until the proxy confirms a replacement
  QelUint pingSequence;
  QelTime pingSendTime;
  QelTime lastGoodRoundTrip;  // ns
  QelTimer pingTimer;
  QelUint8 pingTimerConstructed;
  QelString proxySideAddress;  // the UDP address the proxy opened
  QelUint8 proxySideAddressValid;
  QelPacketStreamFramer framer;
  QelUint8 framerConstructed;
  QelUint8 inFramer;
  QelThreadId framerThread;
  const QelSocketPacketInfo* framerPacketInfo;  // of the bytes in the framer
  QelUint8 switchDeferred;
  QelUint8 destroyDeferred;
  QelUint8 previousConfirmed;  // the proxy took over on the current stream: drop the previous
  QelUint8 started;
};

// One per destination; datagrams go out through the socket.
struct QelCsZoketProxyUdpTransportConnection {
  QelTransportConnection base;
  QelCsZoketProxyUdpTransport* transport;
  QelCsZoketProxyUdpTransportSocket* socket;
  QelTransportAddress destination;  // an address of this transport
  void* userData;
  QelAllocator* allocator;
};

// baseTransport (a stream transport), proxyAddress ("host:port"),
// timerManager and allocator are required; null address type:
// "ZoketProxyUDP". With useTls the proxy is reached over TLS, its certificate
// checked against caList (a CA file) and its name when caList is given.
// Null, with nothing left behind, on failure.
QelCsZoketProxyUdpTransport* QelCsZoketProxyUdpTransportConstruct(QelCsZoketProxyUdpTransport* transport,
                                                                  const char* addressType, QelTransport* baseTransport,
                                                                  QelUint8 useTls, QelUint8 tls12Only,
                                                                  const char* caList, const char* proxyAddress,
                                                                  QelTimerManager* timerManager,
                                                                  QelAllocator* allocator);
// Its sockets must have been destroyed first.
void QelCsZoketProxyUdpTransportDestruct(QelCsZoketProxyUdpTransport* transport);
QelTransport* QelCsZoketProxyUdpTransportGetBase(QelCsZoketProxyUdpTransport* transport);

// Table operations with names of their own. Creating a socket blocks until
// the proxy has answered, at most QEL_CSZOKETPROXYUDP_CREATE_TIMEOUT.
QelTransportSocketBase* QelCsZoketProxyUdpTransportCreateSocket(QelTransport* transport,
                                                                const QelTransportAddress* local, QelInt* status);
QelBool QelCsZoketProxyUdpTransportCreateSocketPair(QelTransport* transport, const QelTransportAddress* first,
                                                    const QelTransportAddress* second, QelTransportSocketBase** socket1,
                                                    QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2);
QelBool QelCsZoketProxyUdpTransportSocketStart(QelTransportSocketBase* socket, QelTransportReceiver* receiver,
                                               QelInt* status);
QelTransportConnection* QelCsZoketProxyUdpTransportSocketCreateConnection(QelTransportSocketBase* socket,
                                                                          const QelTransportAddress* remote,
                                                                          void* userData, QelInt* state,
                                                                          QelInt* status);
QelBool QelCsZoketProxyUdpTransportSocketGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address);
QelBool QelCsZoketProxyUdpTransportConnectionSend(QelTransportConnection* connection, const void* data,
                                                  QelSizeT length);
QelBool QelCsZoketProxyUdpTransportConnectionSendMsg(QelTransportConnection* connection,
                                                     const QelTransportBuffer* buffers, QelSizeT count);
void QelCsZoketProxyReceiverConnectComplete(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                            void* userData, QelUint8 success, QelInt status);
void QelCsZoketProxyReceiverConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                             void* userData, QelInt status);
void QelCsZoketProxyReceiverProcessData(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                        void* userData, const void* data, QelSizeT length, QelUint8 messageComplete,
                                        const QelSocketPacketInfo* packetInfo);

// Whether a ping's round trip is good after the last good one: below
// QEL_CSZOKETPROXYUDP_PING_LIMIT and below the last good time plus
// QEL_CSZOKETPROXYUDP_PING_SLACK.
QelBool QelCsZoketProxyUdpPingIsGood(QelTime roundTrip, QelTime lastGoodRoundTrip);

constexpr QelTime QEL_CSZOKETPROXYUDP_CREATE_TIMEOUT = 15000000000LL;
constexpr QelTime QEL_CSZOKETPROXYUDP_PING_INTERVAL = 1000000000LL;
constexpr QelTime QEL_CSZOKETPROXYUDP_PING_LIMIT = 500000000LL;
constexpr QelTime QEL_CSZOKETPROXYUDP_PING_SLACK = 100000000LL;
constexpr QelTime QEL_CSZOKETPROXYUDP_REPLACEMENT_TIMEOUT = 15000000000LL;
