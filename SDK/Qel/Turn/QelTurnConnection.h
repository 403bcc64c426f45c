// A relayed TCP connection of a TCP allocation to one peer: the server
// connects to the peer on CONNECT (outgoing) or announces the peer's
// connection with CONNECTION-ATTEMPT (incoming); either way a data connection
// of its own to the server is bound to it with CONNECTION-BIND and from then
// on carries the peer's bytes unframed.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Net/QelTransportPlugIn.h"
#include "Turn/QelTurnAllocation.h"
#include "Turn/QelTurnHandles.h"
#include "Turn/QelTurnStreamFramer.h"
#include "Types/QelTypes.h"

enum QelTurnConnectionState : QelInt {
  QEL_TURNCONNECTIONSTATE_Idle = 0,        // waiting for the allocation
  QEL_TURNCONNECTIONSTATE_Connecting = 1,  // CONNECT outstanding
  QEL_TURNCONNECTIONSTATE_Connected = 2,   // id known, data connection opening
  QEL_TURNCONNECTIONSTATE_Binding = 3,     // CONNECTION-BIND outstanding
  QEL_TURNCONNECTIONSTATE_Ready = 4,       // data flows
  QEL_TURNCONNECTIONSTATE_Closed = 5,
};

constexpr QelUint QEL_TURN_CONNECTION_ID_UNKNOWN = 0xFFFFFFFF;

struct QelTurnConnectionImpl {
  QelTurnConnectionState state;
  QelTurnAllocation allocation;
  QelUint connectionId;
  QelSocketAddress peer;
  QelTurnStreamFramer framer;
  QelStunConnection* dataConnection;  // to the server; null when none is open
  QelUint8 connectionKind;            // 1; its address marks the data connection as this connection's
  QelTurnRequestRecord connectRequest;
  QelTurnRequestRecord connectionBindRequest;
  QelWeakPtr_QelTurnConnectionImpl self;
  QelBool incoming;  // announced by the server
  QelBool pending;   // in the allocation's pending list
  void* ownerRecord;
};

// An outgoing connection; CONNECT goes now when the allocation is allocated,
// else once it is.
QelTurnConnection* QelTurnConnectionConstruct(QelTurnConnection* connection, QelTurnAllocation* allocation,
                                              const QelSocketAddress* peer, void* ownerRecord);
// The part outgoing and incoming connections share; sendNow tells that
// CONNECT is due.
QelBool QelTurnConnectionConstruct_(QelTurnConnection* connection, QelTurnAllocation* allocation,
                                    const QelSocketAddress* peer, QelBool* sendNow);
QelBool QelTurnConnectionSendMsg(QelTurnConnection* connection, const QelTransportBuffer* buffers, QelSizeT count);
// The owner's close: nothing is reported.
QelBool QelTurnConnectionStop(QelTurnConnection* connection);
QelTurnConnectionState QelTurnConnectionGetState(QelTurnConnection* connection);
QelBool QelTurnConnectionGetPeerAddress(QelTurnConnection* connection, QelSocketAddress* peer);
void* QelTurnConnectionGetOwner(QelTurnConnection* connection);
// The transport connection under the data connection; null when none is open.
QelTransportConnection* QelTurnConnectionGetTransportConnection(QelTurnConnection* connection);
