// What the TURN client's files share: weak-list helpers, request composing
// and sending, the response rules common to every request kind, and the
// steps of the allocation, permission and channel machines that other files
// trigger.
#pragma once

#include "Ice/QelStunEndpoint.h"
#include "Ice/QelStunMessage.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelDataBufferViews.h"
#include "Turn/QelTurnAllocation.h"
#include "Turn/QelTurnChannel.h"
#include "Turn/QelTurnClient.h"
#include "Turn/QelTurnConnection.h"
#include "Turn/QelTurnDestination.h"

// Live channel handles, collected under the allocation mutex and worked on
// after it is released.
QEL_VECTOR_DECLARE_PLAIN(QelTurnChannel)

namespace qel::turn {

constexpr QelUint16 kReasonOk = 0;
constexpr QelUint16 kReasonTimedOut = 13;
constexpr QelUint16 kReasonShutDown = 17;
constexpr QelUint16 kReasonMiscellaneous = 28;

constexpr QelSizeT kAddressTextSize = 64;
constexpr QelSizeT kPeerTextSize = 48;

// Weak lists: Append and Remove change the weak count of their entry; a copy
// holds its own weak counts until DestructCopy.
QelBool WeakListAppend(QelVector_QelWeakPtr_QelTurnAllocationImpl* list, const QelTurnAllocation* allocation);
void WeakListRemove(QelVector_QelWeakPtr_QelTurnAllocationImpl* list, const QelTurnAllocationImpl* allocation);
QelBool WeakListCopy(QelVector_QelWeakPtr_QelTurnAllocationImpl* copy,
                     const QelVector_QelWeakPtr_QelTurnAllocationImpl* list, QelAllocator* allocator);
void WeakListDestructCopy(QelVector_QelWeakPtr_QelTurnAllocationImpl* copy);

// Request records. Each sent request carries a ticket naming its owner by a
// weak pointer and the record by kind, so that an answer arriving after its
// owner is gone is dropped without touching freed memory. The endpoint calls
// back exactly once per sent request; the ticket is freed there.
enum class RequestKind : QelUint8 {
  Allocate,
  Refresh,
  Deallocate,
  CreatePermission,
  ChannelBind,
  Connect,
  ConnectionBind
};
struct RequestTicket {
  QelWeakPtr_QelTurnAllocationImpl allocation;
  QelWeakPtr_QelTurnChannelImpl channel;        // for CHANNEL-BIND
  QelWeakPtr_QelTurnConnectionImpl connection;  // for CONNECT and CONNECTION-BIND
  RequestKind kind;
  QelAllocator* allocator;
};
void RequestTicketDestroy(RequestTicket* ticket);
void RequestRecordConstruct(QelTurnRequestRecord* record, QelAllocator* allocator);
void RequestRecordDestruct(QelTurnRequestRecord* record);
// Takes the outstanding transaction out of the record (method -1); true when
// there was one. The taken id is the caller's to abandon and destroy.
QelBool RequestRecordTake(QelTurnRequestRecord* record, QelDataBuffer* taken);
// True when the response answers the record's outstanding request; the
// record then stops being outstanding. Owner's mutex held: the record's
// method is written under it.
QelBool RequestRecordAccept(QelTurnRequestRecord* record, const QelStunMessage* response);
void AbandonTransaction(QelTurnClientImpl* client, QelDataBuffer* transactionId);

// Composing.
QelBool AddAttribute(QelStunMessage* message, QelStunAttribute* attribute, const char* addFailure);
QelBool AddXorPeerAddress(QelStunMessage* message, const QelSocketAddress* peer, QelAllocator* allocator,
                          const char* addFailure);
// Adds USERNAME/REALM/NONCE under the destination's credentials, SOFTWARE,
// then MESSAGE-INTEGRITY; the key is left for the response check.
QelBool AddCredentialsAndSoftware(QelTurnAllocationImpl* allocation, QelStunMessage* message,
                                  QelTurnRequestRecord* record, QelDataBuffer* key);
// Sends on the allocation's transport connection and records the
// transaction; the record stays free on failure.
QelBool SendRequest(QelTurnAllocationImpl* allocation, QelStunMessage* message, QelTurnRequestRecord* record,
                    QelUint16 method, const QelDataBuffer* key, RequestKind kind, const QelTurnChannelImpl* channel,
                    const char* sentName, const char* failureName);
// CONNECT and CONNECTION-BIND: CONNECTION-BIND travels on the connection's
// own data connection.
QelBool SendConnectionRequest(QelTurnConnectionImpl* connection, QelStunMessage* message, QelTurnRequestRecord* record,
                              QelUint16 method, const QelDataBuffer* key, RequestKind kind, const char* failureName);
// The record of a kind inside its owner.
QelTurnRequestRecord* RecordOf(QelTurnAllocationImpl* allocation, QelTurnChannelImpl* channel,
                               QelTurnConnectionImpl* connection, RequestKind kind);

// The answer to an error response, for every request kind.
enum class ErrorDecision { Retry, CredentialsRequired, Failed };
struct ErrorResponse {
  QelUint16 code;
  const QelStunAttribute* realm;
  const QelStunAttribute* nonce;
  const QelStunErrorCode* error;
};
// Reads ERROR-CODE, REALM and NONCE; false (with the WARNING naming the
// response and the request) for an unknown comprehension-required attribute or
// a missing code.
QelBool ReadErrorResponse(const QelStunMessage* response, const char* responseName, const char* requestName,
                          ErrorResponse* out);
// Fills *realm (and sets *hasRealm) for a CredentialsRequired decision.
ErrorDecision HandleGenericResponseErrors(QelTurnAllocationImpl* allocation, const QelTurnRequestRecord* record,
                                          const ErrorResponse* error, QelString* realm, QelBool* hasRealm);
// The method and class check of every response handler; false with its
// WARNING when the answer is not a success or error for the method.
QelBool CheckResponseType(const QelStunMessage* response, QelUint16 method, const char* expected);
QelBool IsSuccess(const QelStunMessage* response);
const char* TransportName(QelUint8 transport);

// The integrity key from the credentials, type and realm; destination mutex held.
QelBool DestinationUpdateCredentialsKey(QelTurnDestinationImpl* destination);

// Listener reports, made with no allocation mutex held.
void ReportAllocateCompleted(QelTurnAllocation* allocation, QelBool success, QelUint16 reason);
// Only once, and only after AllocateCompleted(true): an allocation that was
// never granted ended with its AllocateCompleted.
void ReportAllocationClosed(QelTurnAllocation* allocation, QelUint16 reason);
void ReportCredentialsRequired(QelTurnAllocation* allocation, const QelString* realm, QelBool hasRealm);

// Allocation steps. The senders run with the allocation mutex held.
QelBool SendAllocateRequest(QelTurnAllocationImpl* allocation);
QelBool SendRefreshRequest(QelTurnAllocationImpl* allocation, QelBool deallocation);
void RefreshTimerExpired(QelTimer* timer, void* data);
QelBool StartTurnAllocation(QelTurnAllocation* allocation, QelUint16* reason);
void ReleaseAllocationResources(QelTurnAllocation* allocation);
// Stopped, resources released, AllocateCompleted(false) and the pending work.
void FailAllocation(QelTurnAllocation* allocation, QelUint16 reason);
// The pending work after a reported ALLOCATE outcome, then the pair rule.
void AfterAllocateOutcome(QelTurnAllocation* allocation, QelBool success, QelUint16 reason);
void HandleOtherAllocationStart(QelTurnAllocation* allocation, QelBool success, QelUint16 reason);
void AllocateResponseReceived(QelTurnAllocation* allocation, const QelStunMessage* response);
void AllocateResponseFailed(QelTurnAllocation* allocation);
void RefreshResponseReceived(QelTurnAllocation* allocation, QelTurnRequestRecord* record,
                             const QelStunMessage* response);
void RefreshResponseFailed(QelTurnAllocation* allocation, QelTurnRequestRecord* record);
void ConnectionConnectComplete(QelTurnAllocation* allocation, QelBool connected, QelInt reason);
void ConnectionClosed(QelTurnAllocation* allocation, QelInt reason);
void RetryAllocationWithCredentials(QelTurnAllocation* allocation);
// The client's stop: Stopped, resources released, the report of the old state.
void EndAllocationForClientStop(QelTurnAllocation* allocation);
// From the client's start, for an allocation taken from its queue: starts it
// (still StartQueued) or fails it.
void HandleQueuedAllocation(QelTurnAllocation* allocation, QelBool success, QelUint16 reason);

// Permissions.
QelBool SendCreatePermissionRequest(QelTurnAllocationImpl* allocation);
void HandlePendingPermissions(QelTurnAllocation* allocation);
void CreatePermissionResponseReceived(QelTurnAllocation* allocation, const QelStunMessage* response);
void CreatePermissionResponseFailed(QelTurnAllocation* allocation);
void PermissionRefreshTimerExpired(QelTimer* timer, void* data);

// The allocation's tables (allocation mutex held).
QelBool ConstructTables(QelTurnAllocationImpl* allocation);
void DestructTables(QelTurnAllocationImpl* allocation);
QelTurnPermission* FindPermission(QelTurnAllocationImpl* allocation, const QelIpAddress* peer);
// Null when it cannot be stored.
QelTurnPermission* InsertPermission(QelTurnAllocationImpl* allocation, const QelTurnPermission* permission);
void ErasePermission(QelTurnAllocationImpl* allocation, const QelIpAddress* peer);
// `visit` returns true to keep the entry, false to drop it.
template <class Visit>
void ForEachPermission(QelTurnAllocationImpl* allocation, Visit visit) {
  auto* map = &allocation->permissions;
  for (auto* node = QelUnordered_QelTurnPermissionKey__QelTurnPermissionBegin(map);
       node != QelUnordered_QelTurnPermissionKey__QelTurnPermissionEnd(map);) {
    if (visit(&node->element.second)) {
      node = QelList_QelPair_QelTurnPermissionKey__QelTurnPermissionNext(node);
    } else {
      node = QelUnordered_QelTurnPermissionKey__QelTurnPermissionErase(map, node);
    }
  }
}
QelTurnChannelRef* FindChannelByNumber(QelTurnAllocationImpl* allocation, QelUint16 number);
QelTurnChannelRef* FindChannelByPeer(QelTurnAllocationImpl* allocation, const QelSocketAddress* peer);
// Enters a numbered channel in both tables; false (with the ERROR) when it
// cannot, nothing left behind.
QelBool InsertChannel(QelTurnAllocationImpl* allocation, const QelTurnChannel* channel);
// The channel's entries in both tables, when they are its own.
void EraseChannel(QelTurnAllocationImpl* allocation, const QelTurnChannelImpl* channel);
// The peer's entry; with `only`, when it is that channel's.
void ErasePeerEntry(QelTurnAllocationImpl* allocation, const QelSocketAddress* peer, const QelTurnChannelImpl* only);
template <class Visit>
void ForEachChannel(QelTurnAllocationImpl* allocation, Visit visit) {
  auto* map = &allocation->channelsByNumber;
  for (auto* node = QelUnordered_QelUint16__QelTurnChannelRefBegin(map);
       node != QelUnordered_QelUint16__QelTurnChannelRefEnd(map);
       node = QelList_QelPair_QelUint16__QelTurnChannelRefNext(node))
    visit(&node->element.second);
}
// Channel uses of the permission entry of a peer.
QelBool AddChannelUse(QelTurnAllocationImpl* allocation, const QelIpAddress* peer);
void ReleaseChannelUse(QelTurnAllocationImpl* allocation, const QelIpAddress* peer);
void MarkChannelInstalled(QelTurnAllocationImpl* allocation, const QelIpAddress* peer);

// Channels.
void HandlePendingChannels(QelTurnAllocation* allocation);
void StopAllChannels(QelTurnAllocation* allocation, QelUint16 reason);
void ChannelBindResponseReceived(QelTurnChannelImpl* channel, const QelStunMessage* response);
void ChannelBindResponseFailed(QelTurnChannelImpl* channel);

// TCP connections.
void HandlePendingConnections(QelTurnAllocation* allocation);
void StopAllConnections(QelTurnAllocation* allocation, QelUint16 reason);
void ConnectResponseReceived(QelTurnConnectionImpl* connection, const QelStunMessage* response);
void ConnectResponseFailed(QelTurnConnectionImpl* connection);
void ConnectionBindResponseReceived(QelTurnConnectionImpl* connection, const QelStunMessage* response);
void ConnectionBindResponseFailed(QelTurnConnectionImpl* connection);
void ConnectionAttemptIndicationReceived(QelTurnAllocation* allocation, const QelStunMessage* indication);
void DataConnectionConnectComplete(QelTurnConnectionImpl* connection, QelBool connected, QelInt reason);
void DataConnectionClosed(QelTurnConnectionImpl* connection, QelInt reason);
void DataConnectionNonStunPacketReceived(QelTurnConnectionImpl* connection, const void* data, QelSizeT length);

// Received data.
void DataIndicationReceived(QelTurnAllocation* allocation, const QelStunMessage* indication,
                            const QelSocketPacketInfo* receiveContext);
void ChannelDataReceived(QelTurnAllocation* allocation, const void* data, QelSizeT length,
                         const QelSocketPacketInfo* receiveContext);

// A live handle of the allocation record, or false when it is gone.
QelBool LockAllocation(QelTurnAllocationImpl* impl, QelTurnAllocation* out);

// Points where two threads meet, for tests that order them: the client's
// start completion has made the client Started and taken its queue; an
// allocation's start has decided between queueing and starting; a response
// has found its owner and is about to be handled. Null (the default) does
// nothing.
enum class Seam { ClientStarted, StartDecided, ResponseDispatching };
void SetSeam(void (*seam)(Seam point));
void PassSeam(Seam point);

}  // namespace qel::turn
