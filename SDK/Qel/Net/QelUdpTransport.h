// The datagram transport: UDP sockets spread over the socket engines of one
// or more network threads by recent traffic, local ports chosen from a range
// at random with retries, media socket pairs on an even and the next odd
// port, every datagram delivered with its source, and a socket reported
// closed when its local address disappears. Registered as "UDP".
#pragma once

#include "Net/QelNetworkInterfaceListener.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelSocketListener.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

// The largest datagram received; the engine's buffer has one byte more for the
// terminating zero.
constexpr QelSizeT QEL_UDPTRANSPORT_MAX_DATAGRAM = 65535;

struct QelUdpSocket;

// One engine's sockets and its decaying traffic counters.
struct QelUdpEngineEntry {
  QelSocketEngine* engine;
  QelInt socketCount;
  QelUint packetCount;
  QelUint byteCount;
  QelTime lastHalving;
  // During a receive burst; cleared when its receiver destroys it. Read and
  // written atomically: a socket may be destroyed from any thread.
  QelUdpSocket* receivingSocket;
  QelUint8 buffer[QEL_UDPTRANSPORT_MAX_DATAGRAM + 1];  // shared by the engine's receive callbacks
};

struct QelUdpTransport {
  QelTransport base;  // the UDP table
  QelUdpEngineEntry* entries;
  QelUint entryCount;
  QelMutex lock;  // guards the entries' counters, changed on user and engine threads
  QelNetworkInterfaceListenerManager interfaceListeners;
  QelAllocator* allocator;
};

struct QelUdpSocket {
  QelTransportSocketBase base;
  QelSocket socket;
  QelSocketListener listener;
  QelNetworkInterfaceListener* interfaceListener;
  QelTransportReceiver* receiver;  // null until started
  QelUdpEngineEntry* entry;
  QelUdpTransport* transport;
};

// A remote peer of a socket; no state of its own.
struct QelUdpConnection {
  QelTransportConnection base;
  QelSocketAddress remote;
  QelUdpSocket* socket;
};

// Count 0 fails.
QelUdpTransport* QelUdpTransportConstruct(QelUdpTransport* transport, QelSocketEngine** engines, QelUint count,
                                          QelAllocator* allocator);
QelUdpTransport* QelUdpTransportConstructSingle(QelUdpTransport* transport, QelSocketEngine* engine,
                                                QelAllocator* allocator);
// Its sockets must have been destroyed before.
void QelUdpTransportDestruct(QelUdpTransport* transport);
QelTransport* QelUdpTransportGetBase(QelUdpTransport* transport);
