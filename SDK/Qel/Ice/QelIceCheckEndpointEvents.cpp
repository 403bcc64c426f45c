// The endpoint callbacks about connections: accepted connections, finished
// connects and closed connections of candidate pairs.
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelMutex.h"

namespace qel::ice {

void* IceEndpointNewConnection(QelStunEndpoint* endpoint, QelStunConnection* connection) {
  EndpointEntry entry(endpoint, nullptr);
  if (!entry.Entered()) return nullptr;
  QelIceMediaStream* stream = entry.Stream();
  QelIceStreamInstance* instance = entry.Instance();
  QelIceConnectionContext* context = nullptr;
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = instance->gatheringState == QEL_ICEPROGRESS_Running;
    context = !instance->remoteStateSet || instance->remoteFullIce
                  ? ConnectivityCheckNewConnection(stream, instance, entry.Candidate(), connection)
                  : DefaultConnectionNewConnection(stream, instance, entry.Candidate(), connection);
  }
  ReportProgress(stream, entry.Shared(), wasGathering);
  return context;
}

void IceEndpointConnectComplete(QelStunEndpoint* endpoint, QelStunConnection*, void* connectionContext,
                                QelUint8 success, QelInt status) {
  auto* context = static_cast<QelIceConnectionContext*>(connectionContext);
  if (context == nullptr || context->pair == nullptr) return;
  EndpointEntry entry(endpoint, context);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelIceStreamInstance* instance = entry.Instance();
  QelBool wasGathering = false;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = instance->gatheringState == QEL_ICEPROGRESS_Running;
    if (context->use == QEL_ICECONNECTIONUSE_Closed || context->sent) return;
    if (context->use == QEL_ICECONNECTIONUSE_ConnectivityCheck) {
      ConnectivityCheckConnectComplete(stream, instance, success, status, context->pair);
      if (instance->checkingState == QEL_ICEPROGRESS_Running) {
        MaybeNominate(stream, instance, context->pair->local->component, false);
      }
    } else if (context->use == QEL_ICECONNECTIONUSE_DefaultConnection) {
      DefaultConnectionConnectComplete(stream, instance, success, status, context->pair);
    }
  }
  ReportProgress(stream, entry.Shared(), wasGathering);
}

void IceEndpointConnectionClosed(QelStunEndpoint* endpoint, QelStunConnection*, void* connectionContext, QelInt) {
  auto* context = static_cast<QelIceConnectionContext*>(connectionContext);
  if (context == nullptr || context->pair == nullptr) return;
  EndpointEntry entry(endpoint, context);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelIceStreamInstance* instance = entry.Instance();
  QelBool wasGathering = false;
  QelBool wasSelected = false;
  const QelUint component = context->pair->local->component;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    wasGathering = instance->gatheringState == QEL_ICEPROGRESS_Running;
    if (context->use == QEL_ICECONNECTIONUSE_Closed) return;
    if (context->use == QEL_ICECONNECTIONUSE_ConnectivityCheck) {
      ConnectivityCheckConnectionClosed(stream, instance, context->pair, &wasSelected);
      if (instance->checkingState == QEL_ICEPROGRESS_Running) MaybeNominate(stream, instance, component, false);
    } else if (context->use == QEL_ICECONNECTIONUSE_DefaultConnection) {
      context->use = QEL_ICECONNECTIONUSE_Closed;
      wasSelected = context->pair->state == QEL_ICECHECKSTATE_Selected;
    }
  }
  ReportProgress(stream, entry.Shared(), wasGathering);
  if (wasSelected && stream->componentClosed != nullptr) stream->componentClosed(stream, component);
}

}  // namespace qel::ice
