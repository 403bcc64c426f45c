// The endpoint record of every transport: an optional socket address plus the
// candidate attributes ICE keeps with it and data private to the transport
// that made it. Each optional member is marked by a presence bit in flags.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Os/QelString.h"
#include "Os/QelTypes.h"

struct QelTransport;

enum QelTransportAddressFlag : QelUint {
  QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS = 0x1,
  QEL_TRANSPORTADDRESS_HAS_CONNECTIONMODE = 0x2,
  QEL_TRANSPORTADDRESS_HAS_FOUNDATION = 0x4,
  QEL_TRANSPORTADDRESS_HAS_PRIORITY = 0x8,
  QEL_TRANSPORTADDRESS_HAS_TYPE = 0x10,
  QEL_TRANSPORTADDRESS_HAS_BASEADDRESS = 0x20,
  QEL_TRANSPORTADDRESS_HAS_PLUGINDATA = 0x40,
  QEL_TRANSPORTADDRESS_HAS_MINPORT = 0x80,
  QEL_TRANSPORTADDRESS_HAS_MAXPORT = 0x100,
  QEL_TRANSPORTADDRESS_DEFAULT_CANDIDATE = 0x200,  // a mark of its own, no member
};

struct QelTransportAddress {
  QelTransport* plugIn;  // the owning transport; always set
  QelSocketAddress socketAddress;
  QelUint connectionMode;  // 1 active, 2 passive, 3 simultaneous-open
  QelString foundation;
  QelUint priority;
  QelUint type;  // 1 host, 2 server-reflexive, 3 peer-reflexive, 4 relayed
  QelSocketAddress baseAddress;
  void* plugInData;  // interpreted only by the owning transport
  QelUint state;     // 1 valid, 2 pending, 3 invalid, 4 duplicate; always present
  QelUint16 minPort;
  QelUint16 maxPort;
  QelUint flags;  // QelTransportAddressFlag bits
};

// The owning transport's GetAddressAsStr when it has one; else the socket
// address text; else "" (first byte set to NUL when size is not 0) and null.
char* QelTransportAddressGetAddressAsStr(const QelTransportAddress* address, char* buffer, QelSizeT size);
