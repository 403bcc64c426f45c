// What the endpoint's sources share: the receiver table, the sending step,
// response matching, connection records and the texts of the traffic logs.
#pragma once

#include "Ice/QelStunEndpoint.h"

namespace qel::stun {

// The receiver entries the socket reports through.
extern const QelTransportReceiverPlugIn kEndpointReceiverTable;

QelStunEndpoint* EndpointOfReceiver(QelTransportReceiver* receiver);

// Whether the owner left the start-complete callback to the default.
QelBool HasOwnStartComplete(const QelStunEndpoint* endpoint);

// Who a packet goes to or came from, as the traffic logs name it.
struct TrafficTexts {
  const char* plugIn = "";
  char local[64] = "";
  char remote[80] = "";
};
void BuildTrafficTexts(QelStunEndpoint* endpoint, QelStunConnection* connection, TrafficTexts* texts);

// Sends serialized bytes of the given class once; logs them when SENT
// logging is on. Called with the endpoint's lock held.
QelBool TransmitMessage(QelStunEndpoint* endpoint, const QelDataBuffer* bytes, const QelDataBuffer* transactionBuffer,
                        QelStunConnection* connection, QelUint16 messageClass);
QelBool ConnectionSend(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length, QelStunConnection* connection);

// Matches a success or error response to its transaction, with the lock
// held (once); true hands back the transaction's user data and ends it.
QelBool StunResponseReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer* packet,
                             const TrafficTexts* texts, void** transactionUserData);

// Connection records: built for OpenConnection, NewConnection and the
// temporary connection of a datagram.
QelStunConnection* ConnectionRecordConstruct(QelStunConnection* connection, QelStunConnectionMode mode,
                                             QelAllocator* allocator);
void ConnectionRecordDestruct(QelStunConnection* connection);
QelStunConnectionMode ModeForTransport(QelTransport* transport);
// The embedded STUN framer becomes the connection's framer.
void UseStunFramer(QelStunConnection* connection, QelAllocator* allocator);
void DropStunFramer(QelStunConnection* connection);
// A record closed from inside one of its own callbacks waits for the last
// entry to leave; that entry then frees it.
QelBool IsConnectionDestroyPending(QelStunEndpoint* endpoint, QelStunConnection* connection);
void FreeConnection(QelStunEndpoint* endpoint, QelStunConnection* connection);

// Where a connection's framer hands whole packets: the receive path.
struct FramedContext {
  QelStunEndpoint* endpoint;
  QelStunConnection* connection;
};
void DeliverFramedPacket(void* framer, const void* data, QelSizeT length, QelUint8 complete, QelInt reserved,
                         void* context);

}  // namespace qel::stun
