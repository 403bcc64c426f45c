#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceCheckMessages.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIcePairLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

namespace qel::ice {
namespace {

void FailPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  pair->context.use = QEL_ICECONNECTIONUSE_Closed;
  pair->context.sent = 0;
}

// The remote socket address of a connection into *address.
bool RemoteEndpoint(QelStunConnection* connection, QelSocketAddress* address, const char* noAddress,
                    const char* noSocketAddress) {
  QelTransportAddress remote;
  if (connection == nullptr || connection->transportConnection == nullptr ||
      !QelTransportConnectionGetRemoteAddress(connection->transportConnection, &remote)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", noAddress);
    return false;
  }
  const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(&remote);
  if (socket != nullptr) *address = *socket;
  QelTransportAddressDestruct(&remote);
  if (socket == nullptr) QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", noSocketAddress);
  return socket != nullptr;
}

// The local candidate whose address the peer saw: the pair's own, another
// of the component on the same transport, or a new peer-reflexive one.
QelIceLocalCandidate* MappedLocalCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                           QelIceCandidatePair* pair, const QelSocketAddress* mapped) {
  const QelSocketAddress* own = QelTransportAddressGetSocketAddress(&pair->local->address);
  if (own != nullptr && SameEndpoint(own, mapped)) return pair->local;
  QelIceComponent* component = ComponentOfPair(instance, pair);
  for (auto* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
       node = QelList_QelIceLocalCandidateNext(node)) {
    const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(&node->element.address);
    if (node->element.address.plugIn == pair->local->address.plugIn && socket != nullptr &&
        SameEndpoint(socket, mapped)) {
      return &node->element;
    }
  }
  QelIceLocalCandidate* learnt = AddLocalPeerReflexiveCandidate(stream, instance, pair, mapped);
  if (learnt == nullptr) QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Unable to add new peer-reflexive candidate");
  return learnt;
}

void KeepAliveExpired(QelTimer* timer, void* data);

// A 487 answer says our role claim lost, not that the path fails: the agent
// that sent it takes our role claim as a conflict and the one that got it
// gives way when the peer's own checks arrive. Failing the pair here could
// end checking with failure just before the peer's nomination comes in.
bool IsRoleConflictAnswer(const QelStunMessage* message) {
  if ((message->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_ERROR_RESPONSE) return false;
  for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
    if (a->type == QEL_STUN_ATTRIBUTE_ERROR_CODE) return QelStunAttributeGetErrorCode(a)->code == 487;
  }
  return false;
}

// Whether the response's source is where the request went.
bool ResponseFromDestination(QelIceCandidatePair* pair, QelStunConnection* connection) {
  QelSocketAddress source{}, destination{};
  if (!RemoteEndpoint(connection, &source, "Could not get remote address for ICE connectivity check response",
                      "Could not get remote socket address for ICE connectivity check response") ||
      !RemoteEndpoint(pair->connection, &destination, "Could not get dest address for ICE connectivity check response",
                      "Could not get dest socket address for ICE connectivity check response")) {
    return false;
  }
  if (SameEndpoint(&source, &destination)) return true;
  char sourceText[QEL_SOCKETADDRESS_STRING_SIZE], destinationText[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Source of connectivity check response %s does not match destination of request %s",
              QelSocketAddressToString(&source, sourceText, sizeof sourceText),
              QelSocketAddressToString(&destination, destinationText, sizeof destinationText));
  return false;
}

bool CheckSucceeded(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair,
                    const QelStunMessage* message, QelStunConnection* connection) {
  if (QelIceLocalCandidateGetState(pair->local) != QEL_ICECANDIDATESTATE_Valid) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not processing ICE connectivity check response " QEL_ICE_PAIR_FORMAT_COMMA
                ": local candidate is in state %s",
                QEL_ICE_PAIR_ARGS(stream, instance, pair),
                QelTransportAddressStateToString(QelTransportAddressGetState(&pair->local->address)));
    return false;
  }
  QelSocketAddress mapped{};
  if (!ResponseFromDestination(pair, connection) || !ParseBindingResponse(message, &mapped)) return false;
  QelIceLocalCandidate* local = MappedLocalCandidate(stream, instance, pair, &mapped);
  if (local == nullptr) return false;
  QelIceValidPair* valid = FindValidPair(instance, local, pair->remote);
  if (valid == nullptr) valid = AddValid(stream, instance, local, pair->remote, pair);
  if (valid == nullptr) return false;
  pair->validPair = valid;
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Succeeded);
  pair->checkTime = CurrentTime(stream) - pair->checkTime;
  QelTimerStartWithCallback(&pair->keepAliveTimer, SessionOf(stream)->keepAliveInterval, KeepAliveExpired);
  char localText[QEL_SOCKETADDRESS_STRING_SIZE], remoteText[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "ICE connectivity check %s/%s (%s/%s, priority 0x%x/0x%x) of component %lu of stream %p, instance %zu "
              "successful (check took %lld.%03ld s)",
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              QelTransportAddressGetAddressAsStr(&pair->local->address, localText, sizeof localText),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, remoteText, sizeof remoteText),
              pair->local->address.priority, pair->remote->address.priority,
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber), static_cast<long long>(pair->checkTime / 1000000000),
              static_cast<long>(pair->checkTime / 1000000 % 1000));
  if (pair->nominatedByPeer) SelectNominatedPair(stream, instance, pair);
  return true;
}

// Sends a Binding indication on an idle valid pair and re-arms.
void KeepAliveExpired(QelTimer*, void* data) {
  auto* pair = static_cast<QelIceCandidatePair*>(data);
  QelSharedPtr_QelIceStreamInstance strong;
  if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&strong, &pair->local->instance) == nullptr) return;
  QelIceStreamInstance* instance = strong.object;
  if (QelCallbackGuardEnter(&instance->guard)) {
    if (QelCallbackGuardEnter(&pair->context.guard)) {
      QelIceMediaStream* stream = instance->stream;
      QelMutexLock(&SessionOf(stream)->lock);
      if (pair->state != QEL_ICECHECKSTATE_None && pair->context.use != QEL_ICECONNECTIONUSE_Closed) {
        if (!pair->mediaSent) {
          SendBindingIndication(stream, instance, QelIceLocalCandidateGetEndpoint(pair->local), pair->connection,
                                QelTransportAddressGetSocketAddress(&pair->remote->address));
        }
        pair->mediaSent = 0;
        QelTimerStartWithCallback(&pair->keepAliveTimer, SessionOf(stream)->keepAliveInterval, KeepAliveExpired);
      }
      QelMutexUnlock(&SessionOf(stream)->lock);
      QelCallbackGuardLeave(&pair->context.guard);
    }
    QelCallbackGuardLeave(&instance->guard);
  }
  QelSharedPtr_QelIceStreamInstanceDestruct(&strong);
}

}  // namespace

QelTime CurrentTime(QelIceMediaStream* stream) { return QelTimerManagerGetTime(SessionOf(stream)->timerManager); }

QelBool BuildCheckUsername(QelIceStreamInstance* instance, QelString* username) {
  return QelStringConstructFormat(username, instance->allocator, "%s:%s", QelStringCStr(&instance->remoteUfrag),
                                  QelStringCStr(&instance->localUfrag)) != nullptr;
}

void StartNextOrdinaryCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  if (QelIceCandidatePair* pair = FindNextOrdinaryCheck(stream, instance))
    StartConnectivityCheck(stream, instance, pair);
}

void StartConnectivityCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  if (pair->context.use == QEL_ICECONNECTIONUSE_Closed) {
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Not starting connectivity check " QEL_ICE_PAIR_FORMAT ": connection already closed",
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
    return;
  }
  QelIceComponent* component = ComponentOfPair(instance, pair);
  QelInt state = 1;
  if (pair->connection == nullptr) {
    pair->context.use = QEL_ICECONNECTIONUSE_ConnectivityCheck;
    QelTransportAddress destination;
    QelBool substituted = false;
    if (!GetCheckDestination(&pair->local->address, &pair->remote->address, &pair->nat64Prefix, &destination,
                             &substituted)) {
      QEL_ICE_LOG(
          QEL_LOGLEVEL_Error,
          "Could not get destination transport address (to set scope ID) for connectivity check " QEL_ICE_PAIR_FORMAT,
          QEL_ICE_PAIR_ARGS(stream, instance, pair));
      ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
      return;
    }
    QelInt status = 0;
    pair->connection = QelStunEndpointOpenConnection(QelIceLocalCandidateGetEndpoint(pair->local), &destination,
                                                     &pair->framer.base, &pair->context, &state, &status);
    QelTransportAddressDestruct(&destination);
    if (pair->connection == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                  "Could not open connection to ICE Peer for connectivity check %s/%s of component %zu of stream %p "
                  "instance %zu: status code %d",
                  FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
                  static_cast<size_t>(pair->local->component), static_cast<void*>(stream),
                  static_cast<size_t>(instance->instanceNumber), status);
      ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
      return;
    }
    if (component->precedenceSet) {
      QelTransportConnectionSetPrecedence(pair->connection->transportConnection,
                                          static_cast<QelInt>(component->precedence));
    }
  } else if (pair->connection->transportConnection != nullptr) {
    state = QelTransportConnectionGetState(pair->connection->transportConnection);
  } else {
    state = 0;
  }
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_InProgress);
  pair->checkTime = CurrentTime(stream);
  if (state == 1) {
    CompleteConnectivityCheck(stream, instance, pair);
  } else if (state == 2) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Connection in progress to ICE Peer for connectivity check " QEL_ICE_PAIR_FORMAT,
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
  } else {
    FailPair(stream, instance, pair);
    QEL_ICE_LOG(QEL_LOGLEVEL_Info, "Connection failed to ICE Peer for connectivity check " QEL_ICE_PAIR_FORMAT,
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
  }
}

void CompleteConnectivityCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  pair->context.sent = 1;
  QelString username;
  if (!BuildCheckUsername(instance, &username)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE username for connectivity check " QEL_ICE_PAIR_FORMAT,
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    return;
  }
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_SetupFailed;
  const QelBool sent = SendBindingRequest(stream, instance, QelIceLocalCandidateGetEndpoint(pair->local),
                                          pair->connection, &pair->request, QEL_ICEREQUESTKIND_ConnectivityCheck,
                                          nullptr, pair, &username, &instance->remotePassword,
                                          PeerReflexivePriority(stream, pair->local), true, false, true, &status);
  QelStringDestruct(&username);
  if (!sent) {
    if (status == QEL_STUNTRANSACTIONSTATUS_SendFailed) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                  "Could not send binding request to ICE peer for connectivity check " QEL_ICE_PAIR_FORMAT
                  ": network error",
                  QEL_ICE_PAIR_ARGS(stream, instance, pair));
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                  "Could not send binding request to ICE peer for connectivity check " QEL_ICE_PAIR_FORMAT
                  ": status %d",
                  QEL_ICE_PAIR_ARGS(stream, instance, pair), static_cast<int>(status));
    }
    FailPair(stream, instance, pair);
    return;
  }
  char localText[QEL_SOCKETADDRESS_STRING_SIZE], remoteText[QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "Started ICE connectivity check %s/%s (%s/%s, priority 0x%x/0x%x) of component %lu of stream %p "
              "instance %zu [%s]",
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              QelTransportAddressGetAddressAsStr(&pair->local->address, localText, sizeof localText),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, remoteText, sizeof remoteText),
              pair->local->address.priority, pair->remote->address.priority,
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber), instance->controlling ? "controlling" : "controlled");
}

void ConnectivityCheckResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                       QelIceCandidatePair* pair, const QelStunMessage* message,
                                       QelStunConnection* connection) {
  if (pair->state != QEL_ICECHECKSTATE_InProgress) return;
  ReleaseRequestSlot(&pair->request);
  if (IsRoleConflictAnswer(message)) {
    QelSocketAddress unused{};
    ParseBindingResponse(message, &unused);
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Waiting);
    pair->context.sent = 0;
    QelIceMultimediaSessionSetStreamChecking(SessionOf(stream), stream, true);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "ICE connectivity check " QEL_ICE_PAIR_FORMAT_COMMA " waits again after a role conflict",
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
    return;
  }
  if (CheckSucceeded(stream, instance, pair, message, connection)) return;
  FailPair(stream, instance, pair);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "ICE connectivity check " QEL_ICE_PAIR_FORMAT_COMMA " failed",
              QEL_ICE_PAIR_ARGS(stream, instance, pair));
}

void ConnectivityCheckFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus reason,
                             QelIceCandidatePair* pair) {
  ReleaseRequestSlot(&pair->request);
  FailPair(stream, instance, pair);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "ICE connectivity check " QEL_ICE_PAIR_FORMAT_COMMA " %s",
              QEL_ICE_PAIR_ARGS(stream, instance, pair),
              reason == QEL_STUNTRANSACTIONSTATUS_Stopped ? "stopped" : "failed");
}

void ConnectivityCheckConnectComplete(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelBool success,
                                      QelInt status, QelIceCandidatePair* pair) {
  if (pair->context.sent || pair->context.use == QEL_ICECONNECTIONUSE_Closed) return;
  if (success) {
    CompleteConnectivityCheck(stream, instance, pair);
    return;
  }
  FailPair(stream, instance, pair);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "Connection failed to ICE Peer for connectivity check " QEL_ICE_PAIR_FORMAT_COMMA ": status %d",
              QEL_ICE_PAIR_ARGS(stream, instance, pair), status);
}

void ConnectivityCheckConnectionClosed(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                       QelIceCandidatePair* pair, QelBool* wasSelected) {
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Connection closed from ICE Peer for candidate pair " QEL_ICE_PAIR_FORMAT_COMMA,
              QEL_ICE_PAIR_ARGS(stream, instance, pair));
  *wasSelected = pair->state == QEL_ICECHECKSTATE_Selected;
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  pair->context.use = QEL_ICECONNECTIONUSE_Closed;
}

// The keep-alive timer is not stopped here: its callback may be waiting for
// the session lock the caller holds. With the use closed it sends nothing
// and does not re-arm; the timer goes with the pair, outside the lock.
void StopPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  const QelIceRequestKind kind = pair->request.kind;
  if (kind != QEL_ICEREQUESTKIND_None) {
    QelStunEndpointStopRequest(QelIceLocalCandidateGetEndpoint(pair->local), &pair->request.transactionId);
    if (kind == QEL_ICEREQUESTKIND_ConnectivityCheck) {
      ConnectivityCheckFailed(stream, instance, QEL_STUNTRANSACTIONSTATUS_Stopped, pair);
    } else if (kind == QEL_ICEREQUESTKIND_Nomination) {
      NominationFailed(stream, instance, QEL_STUNTRANSACTIONSTATUS_Stopped, pair);
    }
  }
  pair->context.use = QEL_ICECONNECTIONUSE_Closed;
  pair->context.sent = 0;
}

void StopPairsOfInstance(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      StopPair(stream, instance, &node->element);
      ChangeCheckState(stream, instance, &node->element, QEL_ICECHECKSTATE_None);
    }
  }
}

}  // namespace qel::ice
