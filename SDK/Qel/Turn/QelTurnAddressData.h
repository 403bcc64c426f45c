// What every address of a TURN transport carries beside its socket address:
// which local address the base socket binds to, which server (destination)
// and credentials the relayed socket uses, and peers to permit at once.
#pragma once

#include "Net/QelIpAddress.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Turn/QelTurnHandles.h"
#include "Types/QelTypes.h"

struct QelTurnAddressData {
  QelTransportAddress localAddress;  // of the base transport
  QelTurnDestination destination;
  QelString userName;
  QelString password;
  QelVector_QelIpAddress permissionPeers;
  QelUint8 localAddressPresent;
  QelUint8 destinationPresent;
  QelUint8 userNamePresent;
  QelUint8 passwordPresent;
  QelUint8 localAddressGiven;  // also when given as none
  QelUint8 destinationGiven;
  QelUint8 credentialsGiven[2];
  QelAllocator* allocator;
};

QelTurnAddressData* QelTurnAddressDataConstruct(QelTurnAddressData* data, QelAllocator* allocator);
// The destination is shared with the source.
QelTurnAddressData* QelTurnAddressDataConstructCopy(QelTurnAddressData* data, const QelTurnAddressData* source);
QelBool QelTurnAddressDataAssign(QelTurnAddressData* data, const QelTurnAddressData* source);
void QelTurnAddressDataDestruct(QelTurnAddressData* data);
QelBool QelTurnAddressDataSetCredentials(QelTurnAddressData* data, const char* userName, const char* password);
// A new destination of that server address; false for none.
QelBool QelTurnAddressDataSetDestination(QelTurnAddressData* data, const QelTransportAddress* serverAddress);
// Shares an existing destination.
QelBool QelTurnAddressDataShareDestination(QelTurnAddressData* data, const QelTurnDestination* destination);
// Null gives "none": the default local address for the destination.
QelBool QelTurnAddressDataSetLocalAddress(QelTurnAddressData* data, const QelTransportAddress* address);
QelBool QelTurnAddressDataSetPermissions(QelTurnAddressData* data, const QelVector_QelIpAddress* peers);
void QelTurnAddressDataClearCredentials(QelTurnAddressData* data);
void QelTurnAddressDataClearDestination(QelTurnAddressData* data);
void QelTurnAddressDataClearLocalAddress(QelTurnAddressData* data);
