// An allocation on a TURN server: ALLOCATE with the long- or short-term
// credential dance (401, 438), REFRESH before the lifetime runs out, the
// deallocating REFRESH on stop, the permission table with CREATE-PERMISSION,
// channels with CHANNEL-BIND, and the datagram data path (SEND and DATA
// indications, ChannelData). Outcomes reach the owner through its listener,
// always with no mutex of the allocation held.
//
// Reasons reported to the listener are socket statuses (0 OK, 13 timed out,
// 17 shut down, 28 local failure), the STUN error code that ended the
// operation, or 0 for a malformed answer.
#pragma once

#include "Net/QelIpAddress.h"
#include "Net/QelSocketAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Os/QelUnordered.h"
#include "Turn/QelTurnHandles.h"
#include "Turn/QelTurnStreamFramer.h"
#include "Types/QelTypes.h"

struct QelStunConnection;
struct QelSocketPacketInfo;

enum QelTurnAllocationState : QelInt {
  QEL_TURNALLOCATIONSTATE_Idle = 0,
  QEL_TURNALLOCATIONSTATE_StartQueued = 1,  // waiting for the client to start
  QEL_TURNALLOCATIONSTATE_WaitingForPair = 2,
  QEL_TURNALLOCATIONSTATE_Allocating = 3,
  QEL_TURNALLOCATIONSTATE_WaitingForCredentials = 4,
  QEL_TURNALLOCATIONSTATE_Allocated = 5,
  QEL_TURNALLOCATIONSTATE_Stopping = 6,
  QEL_TURNALLOCATIONSTATE_Stopped = 7,
};

enum QelTurnPermissionState : QelInt {
  QEL_TURNPERMISSIONSTATE_New = 0,  // wanted, not yet requested
  QEL_TURNPERMISSIONSTATE_Requested = 1,
  QEL_TURNPERMISSIONSTATE_ChannelPending = 2,  // only a channel being bound needs it
  QEL_TURNPERMISSIONSTATE_Installed = 3,
  QEL_TURNPERMISSIONSTATE_ChannelInstalled = 4,
};

constexpr QelUint8 QEL_TURN_TRANSPORT_UDP = 17;  // channels and datagrams
constexpr QelUint8 QEL_TURN_TRANSPORT_TCP = 6;   // relayed TCP connections

// One outstanding request; the STUN endpoint hands it back with the answer.
struct QelTurnRequestRecord {
  QelInt method;  // -1 while none is outstanding
  QelDataBuffer transactionId;
  QelUint64 credentialGeneration;  // of the credentials the request carried
  QelBool deallocation;            // a REFRESH with LIFETIME 0
};

struct QelTurnPermission {
  QelIpAddress peer;
  QelTurnPermissionState state;
  QelUint explicitUsers;  // QelTurnAllocationAddPermissions calls
  QelUint channelUsers;   // Binding or Bound channels to this peer
};

// Keys of the allocation's tables: a permission is per peer IP address (the
// port is not part of it); a channel is per peer address and port.
struct QelTurnPermissionKey {
  QelIpAddress peer;
};
struct QelTurnChannelPeerKey {
  QelSocketAddress peer;
};
typedef QelWeakPtr_QelTurnChannelImpl QelTurnChannelRef;

QEL_PAIR_DECLARE(QelTurnPermissionKey, QelTurnPermission)
QEL_LIST_DECLARE(QelPair_QelTurnPermissionKey__QelTurnPermission)
QEL_UNORDERED_DECLARE(QelTurnPermissionKey, QelTurnPermission)
QEL_PAIR_DECLARE(QelUint16, QelTurnChannelRef)
QEL_LIST_DECLARE(QelPair_QelUint16__QelTurnChannelRef)
QEL_UNORDERED_DECLARE(QelUint16, QelTurnChannelRef)
QEL_PAIR_DECLARE(QelTurnChannelPeerKey, QelTurnChannelRef)
QEL_LIST_DECLARE(QelPair_QelTurnChannelPeerKey__QelTurnChannelRef)
QEL_UNORDERED_DECLARE(QelTurnChannelPeerKey, QelTurnChannelRef)

struct QelTurnAllocationListener;

// The owner's record: its first member points at the operation table.
struct QelTurnAllocationListenerRecord {
  const QelTurnAllocationListener* table;
};

struct QelTurnAllocationListener {
  void (*AllocateCompleted)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation, QelBool success,
                            QelUint16 reason);
  // The realm is null when the server sent none.
  void (*CredentialsRequired)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                              QelTurnDestination* destination, const char* realm);
  void (*AllocationClosed)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation, QelUint16 reason);
  void (*PermissionCreated)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                            const QelVector_QelIpAddress* peers, QelBool success);
  void (*ChannelBindCompleted)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                               QelTurnChannel* channel, QelBool success, QelUint16 reason);
  void (*ChannelClosed)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                        QelTurnChannel* channel, QelUint16 reason);
  // The channel is null for a DATA indication.
  void (*DataReceived)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation, const void* data,
                       QelSizeT length, QelTurnChannel* channel, const QelSocketAddress* peer,
                       const QelSocketPacketInfo* receiveContext);
  // TCP allocations. An incoming connection is kept when the owner returns
  // its record (and keeps a handle); null refuses it.
  void* (*IncomingConnection)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                              QelTurnConnection* connection);
  void (*ConnectCompleted)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                           QelTurnConnection* connection, QelBool success, QelUint16 reason);
  void (*ConnectionClosed)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                           QelTurnConnection* connection, QelUint16 reason);
  void (*ConnectionDataReceived)(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                                 const void* data, QelSizeT length, QelTurnConnection* connection);
};

struct QelTurnAllocationImpl {
  QelTurnAllocationState state;
  QelTurnDestination destination;
  QelUint8 familyCode;  // 1 IPv4, 2 IPv6; not sent
  QelUint8 transport;   // REQUESTED-TRANSPORT: 17 UDP, 6 TCP
  QelTurnClient client;
  QelWeakPtr_QelTurnAllocationImpl self;
  QelBool inClientList;
  QelBool inDestinationList;
  QelUnordered_QelTurnPermissionKey__QelTurnPermission permissions;
  QelUint permissionCounts[3];  // New, Requested, Installed
  QelUnordered_QelUint16__QelTurnChannelRef channelsByNumber;
  QelUnordered_QelTurnChannelPeerKey__QelTurnChannelRef channelsByPeer;
  QelUint16 nextChannelNumber;
  QelVector_QelWeakPtr_QelTurnConnectionImpl connections;  // outgoing and incoming
  QelVector_QelTurnConnection pendingConnections;          // incoming, kept until bound
  QelBool portPair;                                        // one of a pair of relayed ports (UDP only)
  QelBool evenPort;  // the first of the pair: asks for an even port and reserves the next
  QelWeakPtr_QelTurnAllocationImpl otherAllocation;
  QelUint64 reservationToken;  // from the first member's ALLOCATE success
  QelTime requestedLifetime;   // QEL_TIME_INFINITE: none requested
  QelTimer refreshTimer;
  QelTimer permissionTimer;
  QelTime lifetime;
  QelSocketAddress mappedAddress;
  QelSocketAddress relayedAddress;
  QelBool mappedAddressSet;
  QelBool relayedAddressSet;
  QelDataBuffer nonce;
  QelBool nonceSet;
  QelTurnRequestRecord allocateRequest;
  QelTurnRequestRecord refreshRequest;
  QelTurnRequestRecord deallocateRequest;
  QelTurnRequestRecord createPermissionRequest;
  QelTurnStreamFramer framer;
  QelTurnAllocationListenerRecord* listener;
  // The owner heard AllocateCompleted(true) and is owed one AllocationClosed:
  // an allocation stopped before it was granted has had its outcome already.
  QelBool closureOwed;
  QelStunConnection* transportConnection;  // to the server; null when none is open
  QelUint8 connectionKind;                 // 0; its address marks the connection as this allocation's
  QelMutex mutex;
  QelCallbackGuard guard;
  QelAllocator* allocator;
};

// A port pair: the first member (portPair, no other) asks for an even port
// and reserves the next; the second (portPair, other = the first) takes the
// reservation once the first is allocated.
QelTurnAllocation* QelTurnAllocationConstruct(QelTurnAllocation* allocation, QelTurnClient* client, QelUint8 familyCode,
                                              QelUint8 transport, QelBool portPair, QelTurnAllocation* other,
                                              QelTurnDestination* destination,
                                              QelTurnAllocationListenerRecord* listener);
QelBool QelTurnAllocationStart(QelTurnAllocation* allocation, QelUint16* reason);
// Deallocates on the server; AllocationClosed follows its answer.
void QelTurnAllocationStop(QelTurnAllocation* allocation);
// The owner is going away: ends at once, sends and reports nothing for an
// allocated allocation, and waits for callbacks running on other threads.
void QelTurnAllocationStopNow(QelTurnAllocation* allocation);
QelBool QelTurnAllocationGetMappedAddress(QelTurnAllocation* allocation, QelSocketAddress* address);
QelBool QelTurnAllocationGetRelayedAddress(QelTurnAllocation* allocation, QelSocketAddress* address);
QelTurnAllocationState QelTurnAllocationGetState(QelTurnAllocation* allocation);
// The transport connection under the allocation's connection to its server;
// null when none is open.
QelTransportConnection* QelTurnAllocationGetTransportConnection(QelTurnAllocation* allocation);
// A lifetime to ask for in ALLOCATE and REFRESH; 0 or QEL_TIME_INFINITE asks for none.
void QelTurnAllocationSetRequestedLifetime(QelTurnAllocation* allocation, QelTime lifetime);

// Permissions and the datagram path.
QelBool QelTurnAllocationAddPermissions(QelTurnAllocation* allocation, const QelVector_QelIpAddress* peers);
// One SEND indication carrying the concatenated buffers.
QelBool QelTurnAllocationSendMsg(QelTurnAllocation* allocation, const QelSocketAddress* peer,
                                 const QelTransportBuffer* buffers, QelSizeT count);

// Fills a listener table with the eleven operations in table order.
QelTurnAllocationListener* QelTurnAllocationListenerConstruct(
    QelTurnAllocationListener* table, decltype(QelTurnAllocationListener::AllocateCompleted) allocateCompleted,
    decltype(QelTurnAllocationListener::CredentialsRequired) credentialsRequired,
    decltype(QelTurnAllocationListener::AllocationClosed) allocationClosed,
    decltype(QelTurnAllocationListener::PermissionCreated) permissionCreated,
    decltype(QelTurnAllocationListener::ChannelBindCompleted) channelBindCompleted,
    decltype(QelTurnAllocationListener::ChannelClosed) channelClosed,
    decltype(QelTurnAllocationListener::DataReceived) dataReceived,
    decltype(QelTurnAllocationListener::IncomingConnection) incomingConnection,
    decltype(QelTurnAllocationListener::ConnectCompleted) connectCompleted,
    decltype(QelTurnAllocationListener::ConnectionClosed) connectionClosed,
    decltype(QelTurnAllocationListener::ConnectionDataReceived) connectionDataReceived);
void QelTurnAllocationListenerDestruct(QelTurnAllocationListener* table);
void QelTurnAllocationListenerRecordConstruct(QelTurnAllocationListenerRecord* record,
                                              const QelTurnAllocationListener* table);
void QelTurnAllocationListenerRecordDestruct(QelTurnAllocationListenerRecord* record);
