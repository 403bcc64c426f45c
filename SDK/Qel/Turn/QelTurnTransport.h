// The TURN transports: a TURN server seen as one more transport plug-in.
// A socket of one is an allocation on the server, whose local address is the
// relayed address; its connections are channels to peers (TURN UDP) or
// relayed TCP connections (TURN TCP); what peers send reaches the socket's
// receiver as from a plain socket. Each sits on a base transport (UDP, TCP or
// TLS) that reaches the server.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Turn/QelTurnAllocation.h"
#include "Turn/QelTurnChannel.h"
#include "Turn/QelTurnClient.h"
#include "Turn/QelTurnConnection.h"
#include "Turn/QelTurnHandles.h"
#include "Types/QelTypes.h"

// The same record for both transports; its table tells them apart.
struct QelTurnTransport {
  QelTransport base;  // the TURN UDP or TURN TCP table
  QelTransport* baseTransport;
  QelString name;                           // "TURN UDP/<base plug-in name>" or "TURN TCP/..."
  QelTransportAddress defaultLocalAddress;  // of the base transport
  QelTurnDestination destination;
  QelTimerManager* timerManager;
  QelAllocator* allocator;
};
typedef QelTurnTransport QelTurnUdpTransport;
typedef QelTurnTransport QelTurnTcpTransport;

// One allocation as a transport socket.
struct QelTurnSocket {
  QelTransportSocketBase base;
  QelTurnAllocationListenerRecord listener;  // the socket reports through it
  QelTransportSocketBase* baseSocket;
  QelTurnClient client;
  QelTurnDestination destination;
  QelTurnAllocation allocation;
  QelMutex lock;  // guards started, failed and receiver
  QelUint8 started;
  QelUint8 failed;
  QelUint8 family;  // 1 IPv4, 2 IPv6
  QelTransportReceiver* receiver;
  QelTurnTransport* transport;
};

// A connection of a relayed socket: a channel (TURN UDP) or a relayed TCP
// connection (TURN TCP) to one peer.
struct QelTurnRelayConnection {
  QelTransportConnection base;
  QelTurnChannel channel;
  QelTurnConnection connection;
  QelTurnSocket* socket;
  void* userData;  // the receiver's
};

// The local address is copied, or the default one for the server is made.
// Credentials are set only when both are given.
QelTurnUdpTransport* QelTurnUdpTransportConstruct(QelTurnUdpTransport* transport, QelTransport* baseTransport,
                                                  const QelTransportAddress* localAddress,
                                                  const QelTransportAddress* serverAddress, const char* userName,
                                                  const char* password, QelTimerManager* timerManager,
                                                  QelAllocator* allocator);
QelTurnTcpTransport* QelTurnTcpTransportConstruct(QelTurnTcpTransport* transport, QelTransport* baseTransport,
                                                  const QelTransportAddress* localAddress,
                                                  const QelTransportAddress* serverAddress, const char* userName,
                                                  const char* password, QelTimerManager* timerManager,
                                                  QelAllocator* allocator);
void QelTurnUdpTransportDestruct(QelTurnUdpTransport* transport);
void QelTurnTcpTransportDestruct(QelTurnTcpTransport* transport);
QelTransport* QelTurnUdpTransportGetBase(QelTurnUdpTransport* transport);
QelTransport* QelTurnTcpTransportGetBase(QelTurnTcpTransport* transport);
// A string address resolved synchronously; its first address is taken.
QelBool QelTurnUdpTransportConstructAddressFromString(QelTransport* transport, QelTransportAddress* address,
                                                      const char* text, QelSizeT length);
QelBool QelTurnTcpTransportConstructAddressFromString(QelTransport* transport, QelTransportAddress* address,
                                                      const char* text, QelSizeT length);
// The base transport's address the base socket binds to: the wildcard of the
// server's family for a connectionless base, else an address without socket
// address.
QelTransportAddress* QelTransportAddressConstructTurnDefaultLocalAddr(QelTransportAddress* address,
                                                                      QelTransport* baseTransport,
                                                                      const QelTransportAddress* destination);
// The TURN data of an address of a TURN transport; null for another address.
struct QelTurnAddressData* QelTurnAddressGetData(const QelTransportAddress* address);
// The allocation listener entries of relayed sockets that log permission
// results and turn relayed data into received packets.
void QelTurnUdpAllocationListenerPermissionCreated(QelTurnAllocationListenerRecord* listener,
                                                   QelTurnAllocation* allocation, const QelVector_QelIpAddress* peers,
                                                   QelBool success);
void QelTurnTcpAllocationListenerPermissionCreated(QelTurnAllocationListenerRecord* listener,
                                                   QelTurnAllocation* allocation, const QelVector_QelIpAddress* peers,
                                                   QelBool success);
void QelTurnUdpAllocationListenerDataReceived(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                                              const void* data, QelSizeT length, QelTurnChannel* channel,
                                              const QelSocketAddress* peer, const QelSocketPacketInfo* receiveContext);
// True for the TURN TCP transport.
QelBool QelTurnTransportIsTcp(const QelTurnTransport* transport);
