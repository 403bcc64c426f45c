// The callbacks of the STUN endpoints of local candidates: each finds the
// candidate's instance, enters its guard (and the connection context's), acts
// under the session lock, and reports to the user after unlocking.
#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"

namespace qel::ice {

EndpointEntry::EndpointEntry(QelStunEndpoint* endpoint, QelIceConnectionContext* context)
    : candidate_(static_cast<QelIceLocalCandidate*>(endpoint->userData)), context_(nullptr) {
  if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&instance_, &candidate_->instance) == nullptr) return;
  if (!QelCallbackGuardEnter(&instance_.object->guard)) return;
  instanceEntered_ = true;
  if (context != nullptr) {
    if (!QelCallbackGuardEnter(&context->guard)) return;
    context_ = context;
  }
  entered_ = true;
}

EndpointEntry::~EndpointEntry() {
  if (context_ != nullptr) QelCallbackGuardLeave(&context_->guard);
  if (instanceEntered_) QelCallbackGuardLeave(&instance_.object->guard);
  DropInstance(&instance_);
}

// The context of the connection a request went out on. Datagrams arrive on
// a temporary connection without context: the request's owner names it.
QelIceConnectionContext* ContextOfRequest(void* connectionContext, const QelIceRequestSlot* slot) {
  if (connectionContext != nullptr || slot == nullptr) return static_cast<QelIceConnectionContext*>(connectionContext);
  if (slot->pair != nullptr) return &slot->pair->context;
  if (slot->candidate != nullptr && slot->candidate->reflexive.guardConstructed) {
    return &slot->candidate->reflexive.context;
  }
  return nullptr;
}

void IceStunMessageReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer* packet,
                            QelStunConnection* connection, void* connectionContext, void* requestSlot,
                            const QelSocketPacketInfo* receiveContext) {
  auto* context = ContextOfRequest(connectionContext, static_cast<QelIceRequestSlot*>(requestSlot));
  EndpointEntry entry(endpoint, context);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelIceStreamInstance* instance = entry.Instance();
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    if (context != nullptr && context->use == QEL_ICECONNECTIONUSE_Closed) return;
    wasGathering = instance->gatheringState == QEL_ICEPROGRESS_Running;
    auto* slot = static_cast<QelIceRequestSlot*>(requestSlot);
    // The handlers release the slot.
    const QelIceRequestKind kind = slot != nullptr ? slot->kind : QEL_ICEREQUESTKIND_None;
    if (slot != nullptr && slot->kind == QEL_ICEREQUESTKIND_ServerBinding) {
      BindingRequestResponseReceived(stream, instance, slot->candidate, message);
    } else if (slot != nullptr && slot->kind == QEL_ICEREQUESTKIND_ServerKeepAlive) {
      BindingKeepaliveResponseReceived(stream, instance, slot->candidate, message);
    } else if (slot != nullptr && slot->kind == QEL_ICEREQUESTKIND_ConnectivityCheck && slot->pair != nullptr) {
      ConnectivityCheckResponseReceived(stream, instance, slot->pair, message, connection);
    } else if (slot != nullptr && slot->kind == QEL_ICEREQUESTKIND_Nomination && slot->pair != nullptr) {
      NominationResponseReceived(stream, instance, slot->pair, message, connection);
    } else if (slot == nullptr) {
      ConnectivityCheckMessageReceived(stream, instance, entry.Candidate(), message, packet, connection);
    }
    if ((slot == nullptr || kind == QEL_ICEREQUESTKIND_ConnectivityCheck) &&
        instance->checkingState == QEL_ICEPROGRESS_Running) {
      MaybeNominate(stream, instance, entry.Candidate()->component, false);
    }
  }
  stream->messageNotification(stream, entry.Candidate()->component, receiveContext);
  ReportProgress(stream, entry.Shared(), wasGathering);
}

void IceStunRequestFailed(QelStunEndpoint* endpoint, QelStunTransactionStatus status, void* requestSlot) {
  auto* slot = static_cast<QelIceRequestSlot*>(requestSlot);
  if (status == QEL_STUNTRANSACTIONSTATUS_Stopped) {
    // A stop comes from the instance's own teardown, with its guard disabled.
    auto* candidate = static_cast<QelIceLocalCandidate*>(endpoint->userData);
    QelSharedPtr_QelIceStreamInstance instance{};
    if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&instance, &candidate->instance) == nullptr) return;
    QelIceMediaStream* stream = instance.object->stream;
    {
      qel::MutexLock lock(&SessionOf(stream)->lock);
      if (slot->kind == QEL_ICEREQUESTKIND_ServerBinding) {
        BindingRequestFailed(stream, instance.object, status, slot->candidate);
      } else if (slot->kind == QEL_ICEREQUESTKIND_ServerKeepAlive) {
        BindingKeepaliveFailed(stream, instance.object, status, slot->candidate);
      } else if (slot->kind == QEL_ICEREQUESTKIND_ConnectivityCheck && slot->pair != nullptr) {
        ConnectivityCheckFailed(stream, instance.object, status, slot->pair);
      } else if (slot->kind == QEL_ICEREQUESTKIND_Nomination && slot->pair != nullptr) {
        NominationFailed(stream, instance.object, status, slot->pair);
      }
    }
    DropInstance(&instance);
    return;
  }
  EndpointEntry entry(endpoint, nullptr);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = entry.Instance()->gatheringState == QEL_ICEPROGRESS_Running;
    if (slot->kind == QEL_ICEREQUESTKIND_ServerBinding) {
      BindingRequestFailed(stream, entry.Instance(), status, slot->candidate);
    } else if (slot->kind == QEL_ICEREQUESTKIND_ServerKeepAlive) {
      BindingKeepaliveFailed(stream, entry.Instance(), status, slot->candidate);
    } else if (slot->kind == QEL_ICEREQUESTKIND_ConnectivityCheck && slot->pair != nullptr) {
      QelIceCandidatePair* pair = slot->pair;
      ConnectivityCheckFailed(stream, entry.Instance(), status, pair);
      if (entry.Instance()->checkingState == QEL_ICEPROGRESS_Running) {
        MaybeNominate(stream, entry.Instance(), pair->local->component, false);
      }
    } else if (slot->kind == QEL_ICEREQUESTKIND_Nomination && slot->pair != nullptr) {
      NominationFailed(stream, entry.Instance(), status, slot->pair);
    }
  }
  ReportProgress(stream, entry.Shared(), wasGathering);
}

void IceEndpointStartComplete(QelStunEndpoint* endpoint, QelUint8 success, QelInt status) {
  EndpointEntry entry(endpoint, nullptr);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelIceLocalCandidate* candidate = entry.Candidate();
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = entry.Instance()->gatheringState == QEL_ICEPROGRESS_Running;
    if (candidate->relayedHost && QelIceLocalCandidateGetState(candidate) == QEL_ICECANDIDATESTATE_Pending) {
      FinishRelayedHostCandidate(stream, entry.Instance(), candidate, success != 0, status);
    }
    if (HasPendingChecks(entry.Instance())) QelIceMultimediaSessionSetStreamChecking(SessionOf(stream), stream, true);
  }
  ReportProgress(stream, entry.Shared(), wasGathering);
}

void IceEndpointSocketClosed(QelStunEndpoint* endpoint, QelInt) {
  EndpointEntry entry(endpoint, nullptr);
  if (!entry.Entered()) return;
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(entry.Stream())->lock);
    wasGathering = entry.Instance()->gatheringState == QEL_ICEPROGRESS_Running;
  }
  ReportProgress(entry.Stream(), entry.Shared(), wasGathering);
}

}  // namespace qel::ice
