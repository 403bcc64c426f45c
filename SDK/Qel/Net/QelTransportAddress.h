// The endpoint record of every transport: an optional socket address plus the
// candidate attributes ICE keeps with it and data private to the transport
// that made it. Each optional member is marked by a presence bit in flags.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelTransport;
struct QelVector_QelNetworkInterface;

enum QelTransportAddressType : QelUint {
  QEL_TRANSPORTADDRESSTYPE_Host = 1,
  QEL_TRANSPORTADDRESSTYPE_Srflx = 2,
  QEL_TRANSPORTADDRESSTYPE_Prflx = 3,
  QEL_TRANSPORTADDRESSTYPE_Relay = 4,
};

enum QelTransportAddressState : QelUint {
  QEL_TRANSPORTADDRESSSTATE_Valid = 1,
  QEL_TRANSPORTADDRESSSTATE_Pending = 2,
  QEL_TRANSPORTADDRESSSTATE_Invalid = 3,
  QEL_TRANSPORTADDRESSSTATE_Duplicate = 4,
};

enum QelTransportConnectionMode : QelUint {
  QEL_TRANSPORTCONNECTIONMODE_Act = 1,
  QEL_TRANSPORTCONNECTIONMODE_Pass = 2,
  QEL_TRANSPORTCONNECTIONMODE_So = 3,
};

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

// Every constructor starts from the same record: the transport, the port range
// 0..65535 present, state valid, nothing else present. Constructors return
// null and leave nothing to destroy.
// The transport's InitAddress, when it has one, finishes the record.
QelTransportAddress* QelTransportAddressConstruct(QelTransportAddress* address, QelTransport* transport);
// The transport's ConstructAddressFromSocketAddress, else a copy of the socket
// address.
QelTransportAddress* QelTransportAddressConstructFromSocketAddress(QelTransportAddress* address,
                                                                   QelTransport* transport,
                                                                   const QelSocketAddress* socketAddress);
// The transport's ConstructAddressFromString (which may resolve names); else
// an empty text gives an address without socket address, and any other text
// must be a whole endpoint text of exactly that length.
QelTransportAddress* QelTransportAddressConstructFromString(QelTransportAddress* address, QelTransport* transport,
                                                            const char* text, QelSizeT length);
// Copies exactly the members present; plug-in data through the transport's
// CopyAddressPlugInData.
QelTransportAddress* QelTransportAddressConstructCopy(QelTransportAddress* destination,
                                                      const QelTransportAddress* source);
// On failure the destination is left with flags 0 and null returned.
QelTransportAddress* QelTransportAddressAssign(QelTransportAddress* destination, const QelTransportAddress* source);
void QelTransportAddressDestruct(QelTransportAddress* address);

// Setters set the member's presence bit.
QelBool QelTransportAddressSetFoundation(QelTransportAddress* address, const char* foundation, QelAllocator* allocator);
void QelTransportAddressSetPriority(QelTransportAddress* address, QelUint priority);
void QelTransportAddressSetType(QelTransportAddress* address, QelUint type);
void QelTransportAddressSetConnectionMode(QelTransportAddress* address, QelUint mode);
void QelTransportAddressSetBaseAddress(QelTransportAddress* address, const QelSocketAddress* baseAddress);
void QelTransportAddressSetSocketAddress(QelTransportAddress* address, const QelSocketAddress* socketAddress);
void QelTransportAddressSetState(QelTransportAddress* address, QelUint state);
// Frees earlier data through the transport's DestroyAddressPlugInData first.
QelBool QelTransportAddressSetPlugInData(QelTransportAddress* address, void* plugInData);
void QelTransportAddressSetMinPort(QelTransportAddress* address, QelUint16 port);
void QelTransportAddressSetMaxPort(QelTransportAddress* address, QelUint16 port);
void QelTransportAddressSetDefaultCandidate(QelTransportAddress* address, QelBool value);

// Getters: null when the member is absent; the ports 0 and 65535 when absent.
const QelSocketAddress* QelTransportAddressGetSocketAddress(const QelTransportAddress* address);
const QelString* QelTransportAddressGetFoundation(const QelTransportAddress* address);
const QelUint* QelTransportAddressGetPriority(const QelTransportAddress* address);
const QelUint* QelTransportAddressGetType(const QelTransportAddress* address);
const QelUint* QelTransportAddressGetConnectionMode(const QelTransportAddress* address);
const QelSocketAddress* QelTransportAddressGetBaseAddress(const QelTransportAddress* address);
void* QelTransportAddressGetPlugInData(const QelTransportAddress* address);
QelUint QelTransportAddressGetState(const QelTransportAddress* address);
QelUint16 QelTransportAddressGetMinPort(const QelTransportAddress* address);
QelUint16 QelTransportAddressGetMaxPort(const QelTransportAddress* address);
QelBool QelTransportAddressGetDefaultCandidate(const QelTransportAddress* address);

// Names; the parsers compare whole names ignoring ASCII case and leave the
// output untouched on failure.
const char* QelTransportAddressTypeToString(QelUint type);
QelBool QelTransportAddressTypeFromString(const char* text, QelUint* type);
const char* QelTransportAddressStateToString(QelUint state);
const char* QelTransportConnectionModeToString(QelUint mode);
QelBool QelTransportConnectionModeFromString(const char* text, QelUint* mode);

QEL_VECTOR_DECLARE(QelTransportAddress)

// Appends one address of the transport per interface that is up and not a
// loopback; on failure the vector is cleared.
QelBool QelTransportAddressBuildVectorFromNetworkInterfaces(QelVector_QelTransportAddress* addresses,
                                                            const QelVector_QelNetworkInterface* interfaces,
                                                            QelTransport* transport);
