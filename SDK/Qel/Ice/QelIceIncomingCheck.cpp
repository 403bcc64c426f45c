#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceCheckRequest.h"
#include "Ice/Private/QelIceCheckRules.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIcePairLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace qel::ice {
namespace {

#define QEL_ICE_CANDIDATE_FORMAT "local candidate %s of component %lu of stream %p, instance %zu"
#define QEL_ICE_CANDIDATE_ARGS(stream, instance, local)                                                          \
  FoundationText(&(local)->address), static_cast<unsigned long>((local)->component), static_cast<void*>(stream), \
      static_cast<size_t>((instance)->instanceNumber)

bool SameUfrag(const QelDataBuffer* bytes, const QelString* ufrag) {
  return bytes->length == QelStringLength(ufrag) &&
         (bytes->length == 0 || std::memcmp(bytes->data, QelStringCStr(ufrag), bytes->length) == 0);
}

// The connection's remote address with a socket address, into *source.
bool SourceOf(QelStunConnection* connection, QelTransportAddress* source) {
  if (connection->transportConnection == nullptr ||
      !QelTransportConnectionGetRemoteAddress(connection->transportConnection, source)) {
    return false;
  }
  if (QelTransportAddressGetSocketAddress(source) != nullptr) return true;
  QelTransportAddressDestruct(source);
  return false;
}

// A failed check on a connection that is still open may be run again by the
// peer's request: the failure closed nothing but the pair's use of it.
void ReopenUsableConnection(QelIceCandidatePair* pair) {
  if (pair->context.use != QEL_ICECONNECTIONUSE_Closed || pair->state != QEL_ICECHECKSTATE_Failed ||
      pair->connection == nullptr || pair->connection->transportConnection == nullptr ||
      QelTransportConnectionGetState(pair->connection->transportConnection) != 1) {
    return;
  }
  pair->context.use = QEL_ICECONNECTIONUSE_ConnectivityCheck;
}

void QueuePendingRequestActions(QelIceMediaStream*, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                                const QelTransportAddress* source, const QelDataBuffer* remoteUfrag, QelUint priority,
                                QelBool useCandidate) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  QelIcePendingRequest record{};
  record.local = local;
  record.source = *source;
  record.remoteUfrag = *remoteUfrag;
  record.priority = priority;
  record.useCandidate = useCandidate ? 1 : 0;
  QelIcePendingRequest copy;
  if (QelIcePendingRequestConstructCopy(&copy, &record) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to construct pending pair");
    return;
  }
  if (QelList_QelIcePendingRequestInsert(&component->pendingRequests,
                                         QelList_QelIcePendingRequestEnd(&component->pendingRequests),
                                         &copy) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add pending pair");
  }
  QelIcePendingRequestDestruct(&copy);
}

void DoRequestActions(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                      const QelTransportAddress* source, QelUint priority, QelBool useCandidate) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  if (component->unselectedCandidatesClosed) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not performing request actions for connectivity check received on " QEL_ICE_CANDIDATE_FORMAT
                ": unselected candidates already closed",
                QEL_ICE_CANDIDATE_ARGS(stream, instance, local));
    return;
  }
  if (QelIceLocalCandidateGetState(local) != QEL_ICECANDIDATESTATE_Valid) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not performing request actions for connectivity check received on " QEL_ICE_CANDIDATE_FORMAT
                ": local candidate is in state %s",
                QEL_ICE_CANDIDATE_ARGS(stream, instance, local),
                QelTransportAddressStateToString(QelTransportAddressGetState(&local->address)));
    return;
  }
  QelIceRemoteCandidate* remote = FindRemoteCandidate(component, source);
  if (remote == nullptr) remote = AddRemotePeerReflexiveCandidate(stream, instance, local->component, source);
  if (remote == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add remote peer-reflexive candidate");
    return;
  }
  bool priorityChanged = false;
  const QelUint* known = QelTransportAddressGetPriority(&remote->address);
  if (known == nullptr) {
    QelTransportAddressSetPriority(&remote->address, priority);
    priorityChanged = true;
  } else if (remote->peerReflexive && *known != priority) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Remote peer-reflexive candidate priority changed from %lu to %lu",
                static_cast<unsigned long>(*known), static_cast<unsigned long>(priority));
    QelTransportAddressSetPriority(&remote->address, priority);
    priorityChanged = true;
  }
  QelTransportAddressSetState(&remote->address, QEL_TRANSPORTADDRESSSTATE_Valid);

  QelIceCandidatePair* pair = FindCheck(instance, local, remote);
  if (pair != nullptr) {
    if (priorityChanged) pair->priority = ComputePairPriority(local, remote, instance);
  } else {
    pair = AddCheck(stream, instance, local, remote, true, nullptr);
    if (pair == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add candidate check");
      return;
    }
  }
  ReopenUsableConnection(pair);
  if (pair->context.use == QEL_ICECONNECTIONUSE_Closed) {
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not starting connectivity check " QEL_ICE_PAIR_FORMAT_COMMA ": connection already closed",
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
    return;
  }
  const QelIceCheckState state = pair->state;
  const bool idle = state == QEL_ICECHECKSTATE_Frozen || state == QEL_ICECHECKSTATE_Waiting ||
                    state == QEL_ICECHECKSTATE_Incoming || state == QEL_ICECHECKSTATE_Failed;
  if (component->selectedPair != nullptr && idle) {
    StopPair(stream, instance, pair);
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not starting connectivity check " QEL_ICE_PAIR_FORMAT_COMMA ": already have a selected pair",
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
    return;
  }
  if (idle) {
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Waiting);
    StartConnectivityCheck(stream, instance, pair);
  } else if (state == QEL_ICECHECKSTATE_InProgress) {
    // A reliable transport refuses the extra transmission: its one send stands.
    if (pair->request.kind != QEL_ICEREQUESTKIND_None) {
      QelStunEndpointRetransmitRequest(QelIceLocalCandidateGetEndpoint(pair->local), &pair->request.transactionId);
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
                  "Connectivity check " QEL_ICE_PAIR_FORMAT_COMMA ": state is in progress, but no outstanding request.",
                  QEL_ICE_PAIR_ARGS(stream, instance, pair));
    }
  }
  if (!useCandidate) return;
  if (instance->controlling) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received USE-CANDIDATE attribute when we're the controlling agent!");
    return;
  }
  char localText[QEL_SOCKETADDRESS_STRING_SIZE], remoteText[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "Received USE-CANDIDATE nomination for connectivity check %s/%s (%s/%s, priority 0x%x/0x%x) of "
              "component %lu of stream %p, instance %zu",
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              QelTransportAddressGetAddressAsStr(&pair->local->address, localText, sizeof localText),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, remoteText, sizeof remoteText),
              pair->local->address.priority, pair->remote->address.priority,
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber));
  pair->nominatedByPeer = 1;
  if (pair->state == QEL_ICECHECKSTATE_Succeeded) SelectNominatedPair(stream, instance, pair);
}

// One error response refusing the request.
void Refuse(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
            const QelStunMessage* message, QelStunConnection* connection, const char* sourceText,
            const char* transactionIdText, QelUint16 code, const char* reason,
            const QelVector_QelUint16* unknownTypes) {
  QelStunAttribute unknown;
  const QelStunAttribute* extra = nullptr;
  if (code == 420) {
    if (QelStunAttributeConstructUnknownAttributes(&unknown, unknownTypes, instance->allocator) == nullptr) {
      code = 500;
      reason = nullptr;
    } else {
      extra = &unknown;
    }
  }
  SendErrorResponse(stream, instance, local, message, connection, sourceText, transactionIdText, code, reason, extra,
                    &instance->localPassword);
  if (extra != nullptr) QelStunAttributeDestruct(&unknown);
}

}  // namespace

void ConnectivityCheckMessageReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                      QelIceLocalCandidate* local, const QelStunMessage* message,
                                      const QelDataBuffer* packet, QelStunConnection* connection) {
  if ((message->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_INDICATION) return;
  char sourceText[QEL_SOCKETADDRESS_STRING_SIZE] = "";
  if (connection->transportConnection != nullptr) {
    QelTransportConnectionGetRemoteAddressStr(connection->transportConnection, sourceText, sizeof sourceText);
  }
  char transactionIdText[QEL_STUN_TRANSACTION_ID_STRING_SIZE];
  QelStunTransactionIdToString(&message->transactionBuffer, transactionIdText, sizeof transactionIdText);
  const CheckRequestContext context{stream,
                                    instance->instanceNumber,
                                    local,
                                    sourceText,
                                    transactionIdText,
                                    &instance->localUfrag,
                                    instance->remoteStateSet ? &instance->remoteUfrag : nullptr,
                                    &instance->localPassword};
  CheckRequest request{};
  CheckRequestRefusal refusal;
  const CheckRequestVerdict verdict =
      ValidateCheckRequest(&context, message, packet, &request, &refusal, instance->allocator);
  if (verdict == CheckRequestVerdict::Refused) {
    Refuse(stream, instance, local, message, connection, sourceText, transactionIdText, refusal.code, refusal.reason,
           &refusal.unknownTypes);
  }
  QelVector_QelUint16Destruct(&refusal.unknownTypes);
  if (verdict != CheckRequestVerdict::Accepted) return;

  QelTransportAddress source;
  if (!SourceOf(connection, &source)) {
    SendErrorResponse(stream, instance, local, message, connection, sourceText, transactionIdText, 400,
                      "No remote IP address associated with transport", nullptr, &instance->localPassword);
    QelDataBufferDestruct(&request.remoteUfrag);
    return;
  }
  const RoleConflict conflict =
      ResolveRoleConflict(instance->controlling, instance->remoteStateSet, request.roleClaimed,
                          request.claimsControlling, instance->tieBreaker, request.tieBreaker);
  if (conflict == RoleConflict::Refuse) {
    SendErrorResponse(stream, instance, local, message, connection, sourceText, transactionIdText, 487, nullptr,
                      nullptr, &instance->localPassword);
  } else {
    if (conflict == RoleConflict::Switch) {
      instance->controlling = request.claimsControlling ? 0 : 1;
      QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Role conflict: switching to %s role",
                  instance->controlling ? "controlling" : "controlled");
    }
    if (SendBindingResponse(stream, instance, local, message, connection, sourceText, transactionIdText,
                            QelTransportAddressGetSocketAddress(&source), &instance->localPassword)) {
      if (instance->checkingState != QEL_ICEPROGRESS_Startup) {
        DoRequestActions(stream, instance, local, &source, request.priority, request.useCandidate);
      } else {
        QueuePendingRequestActions(stream, instance, local, &source, &request.remoteUfrag, request.priority,
                                   request.useCandidate);
      }
    }
  }
  QelTransportAddressDestruct(&source);
  QelDataBufferDestruct(&request.remoteUfrag);
}

void ProcessPendingTriggeredChecks(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    auto* node = QelList_QelIcePendingRequestBegin(&component->pendingRequests);
    while (node != QelList_QelIcePendingRequestEnd(&component->pendingRequests)) {
      QelIcePendingRequest* entry = &node->element;
      if (SameUfrag(&entry->remoteUfrag, &instance->remoteUfrag)) {
        DoRequestActions(stream, instance, entry->local, &entry->source, entry->priority, entry->useCandidate);
      } else {
        QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                    "Ignoring triggered check: STUN remote uFrag was \"%.*s\", signaled remote uFrag is \"%s\".",
                    static_cast<int>(entry->remoteUfrag.length), reinterpret_cast<const char*>(entry->remoteUfrag.data),
                    QelStringCStr(&instance->remoteUfrag));
      }
      node = QelList_QelIcePendingRequestErase(&component->pendingRequests, node);
    }
  }
}

QelIceCandidatePair* PairOfAcceptedConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                              QelIceLocalCandidate* local, QelStunConnection* connection) {
  QelTransportAddress remoteAddress;
  if (!SourceOf(connection, &remoteAddress)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "No remote IP address associated with transport");
    return nullptr;
  }
  const QelUint* localMode = QelTransportAddressGetConnectionMode(&local->address);
  if (localMode != nullptr && QelTransportAddressGetConnectionMode(&remoteAddress) == nullptr) {
    QelTransportAddressSetConnectionMode(&remoteAddress, *localMode == QEL_TRANSPORTCONNECTIONMODE_So
                                                             ? QEL_TRANSPORTCONNECTIONMODE_So
                                                             : QEL_TRANSPORTCONNECTIONMODE_Act);
  }
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  QelIceRemoteCandidate* remote = FindRemoteCandidate(component, &remoteAddress);
  if (remote == nullptr) remote = AddRemotePeerReflexiveCandidate(stream, instance, local->component, &remoteAddress);
  QelTransportAddressDestruct(&remoteAddress);
  if (remote == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add remote peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddressSetState(&remote->address, QEL_TRANSPORTADDRESSSTATE_Pending);
  QelIceCandidatePair* pair = FindCheck(instance, local, remote);
  if (pair == nullptr) pair = AddCheck(stream, instance, local, remote, true, nullptr);
  if (pair == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add candidate check");
    return nullptr;
  }
  pair->connection = connection;
  pair->context.use = QEL_ICECONNECTIONUSE_ConnectivityCheck;
  return pair;
}

QelBool GiveAcceptedConnectionFramer(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                     QelIceCandidatePair* pair) {
  if (QelStunEndpointSetConnectionFramer(QelIceLocalCandidateGetEndpoint(pair->local), pair->connection,
                                         &pair->framer.base)) {
    return true;
  }
  QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to set connection framer");
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  return false;
}

QelIceConnectionContext* ConnectivityCheckNewConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                        QelIceLocalCandidate* local, QelStunConnection* connection) {
  QelIceCandidatePair* pair = PairOfAcceptedConnection(stream, instance, local, connection);
  if (pair == nullptr) return nullptr;
  const QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  pair->context.sent = 1;
  GiveAcceptedConnectionFramer(stream, instance, pair);
  if (component->precedenceSet && connection->transportConnection != nullptr) {
    QelTransportConnectionSetPrecedence(connection->transportConnection, static_cast<QelInt>(component->precedence));
  }
  char sourceText[QEL_SOCKETADDRESS_STRING_SIZE] = "";
  if (connection->transportConnection != nullptr) {
    QelTransportConnectionGetRemoteAddressStr(connection->transportConnection, sourceText, sizeof sourceText);
  }
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "New connection from %s for check " QEL_ICE_PAIR_FORMAT_COMMA, sourceText,
              QEL_ICE_PAIR_ARGS(stream, instance, pair));
  return &pair->context;
}

}  // namespace qel::ice
