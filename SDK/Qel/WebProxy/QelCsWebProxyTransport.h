// The web-proxy transport: a stream transport that reaches its destinations
// through an HTTP proxy with CONNECT, over a carrier transport (TCP, or TLS to
// the proxy). It answers the proxy's authentication challenges with Basic,
// NTLM or Negotiate and then passes bytes through unchanged, so any stream
// user (TLS above it, for instance) works through a proxy as it is.
#pragma once

#include "Net/QelCsTlsTransport.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "WebProxy/QelCsWebProxyNegotiate.h"
#include "WebProxy/QelCsWebProxyResponse.h"

struct QelCsWebProxyTransport {
  QelTransport base;  // points at transportTable
  QelTransportPlugIn transportTable;
  QelTransportSocketPlugIn socketTable;
  QelTransportConnectionPlugIn connectionTable;
  QelTransportReceiverPlugIn receiverTable;  // what the carrier calls
  QelString addressType;
  QelString plugInName;
  QelTransport* baseTransport;  // not owned
  QelTransport* carrier;        // the base, or a TLS transport over it
  QelCsTlsTransport* tls;       // owned, when the proxy is reached over TLS
  QelUint8 useTls;
  QelUint8 caGiven;
  QelUint8 tls12Only;
  QelString caList;      // a path
  QelString caString;    // PEM text
  QelString cipherList;  // used when no CA is given
  QelString proxyAddressText;
  QelTransportAddress proxyAddress;  // an address of the carrier
  QelCsWebProxySchemePermissions permissions;
  QelInt rememberedScheme;  // the last scheme that opened a tunnel (atomic)
  QelUint8 hasCredentials;
  QelString authInfo;  // "[domain\]user:password", as given
  QelString user;
  QelString password;
  QelString domain;
  QelAllocator* allocator;
};

// What the carrier socket calls: the transport's receiver table and the socket.
struct QelCsWebProxyCarrierReceiver {
  const QelTransportReceiverPlugIn* table;
  struct QelCsWebProxyTransportSocket* socket;
};

struct QelCsWebProxyTransportSocket {
  QelTransportSocketBase base;
  QelCsWebProxyTransport* transport;
  QelTransportReceiver* receiver;  // the user's; null until started
  QelTransportSocketBase* carrierSocket;
  QelCsWebProxyCarrierReceiver carrierReceiver;
};

enum QelCsWebProxyConnectionState : QelInt {
  QEL_CSWEBPROXY_CONNECTION_Connecting = 0,  // to the proxy
  QEL_CSWEBPROXY_CONNECTION_ConnectSent = 1,
  QEL_CSWEBPROXY_CONNECTION_Open = 2,
  QEL_CSWEBPROXY_CONNECTION_Closed = 3,
};

struct QelCsWebProxyTransportConnection {
  QelTransportConnection base;
  QelCsWebProxyTransport* transport;
  QelCsWebProxyTransportSocket* socket;
  QelTransportAddress destination;
  void* userData;
  QelAllocator* allocator;
  QelMutex lock;  // guards everything below
  QelInt state;   // QelCsWebProxyConnectionState
  QelInt scheme;
  QelTransportConnection* carrier;
  QelCsWebProxyNegotiateSession negotiate;
  QelUint8 negotiateActive;
  QelCsWebProxyResponseScanner scanner;
  QelString response;
  QelVector_QelString sendQueue;  // messages sent before the tunnel opened
  // The user's hold and one per carrier callback in progress; the last
  // release frees the record.
  QelInt references;
};

// baseTransport, proxyAddress ("host:port") and allocator are required.
// authInfo ("[domain\]user:password") allows Basic and, outside FIPS mode,
// NTLM; without it only Negotiate. Null, with nothing left behind, on failure.
QelCsWebProxyTransport* QelCsWebProxyTransportConstruct(QelCsWebProxyTransport* transport, const char* addressType,
                                                        QelTransport* baseTransport, QelUint8 useTls,
                                                        QelUint8 tls12Only, const char* caList, const char* caString,
                                                        const char* proxyAddress, const char* authInfo,
                                                        QelAllocator* allocator);
void QelCsWebProxyTransportDestruct(QelCsWebProxyTransport* transport);
QelTransport* QelCsWebProxyTransportGetBase(QelCsWebProxyTransport* transport);

// Table operations with names of their own.
QelTransportSocketBase* QelCsWebProxyTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local,
                                                           QelInt* status);
QelTransportConnection* QelCsWebProxyTransportSocketCreateConnection(QelTransportSocketBase* socket,
                                                                     const QelTransportAddress* remote, void* userData,
                                                                     QelInt* state, QelInt* status);
void QelCsWebProxyTransportConnectionShutDown(QelTransportConnection* connection);
QelBool QelCsWebProxyTransportConnectionSend(QelTransportConnection* connection, const void* data, QelSizeT length);
QelBool QelCsWebProxyTransportConnectionSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers,
                                                QelSizeT count);
void* QelCsWebProxyReceiverNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                         QelTransportConnection* connection, QelTransport* transport);
void QelCsWebProxyReceiverConnectComplete(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                          void* userData, QelUint8 success, QelInt status);
void QelCsWebProxyReceiverConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                           void* userData, QelInt status);
void QelCsWebProxyReceiverProcessData(QelTransportReceiver* receiver, QelTransportConnection* connection,
                                      void* userData, const void* data, QelSizeT length, QelUint8 messageComplete,
                                      const QelSocketPacketInfo* packetInfo);
