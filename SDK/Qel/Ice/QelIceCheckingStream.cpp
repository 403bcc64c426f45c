// The stream's public operations on checking: start, stop, conclude, remote
// candidates, and the session's cross-stream unfreezing.
#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelMutex.h"

using qel::ice::SessionOf;

namespace {

// Runs the end-of-checking test on the instance after the lock was released.
struct Progress {
  QelIceMediaStream* stream;
  QelSharedPtr_QelIceStreamInstance instance{};
  explicit Progress(QelIceMediaStream* s) : stream(s) {}
  ~Progress() {
    if (instance.object == nullptr) return;
    qel::ice::CheckConnectivityProgress(stream, &instance);
    qel::ice::DropInstance(&instance);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
};

}  // namespace

QelBool QelIceMediaStreamStartConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* reference,
                                                   QelIceCheckingCallback callback, void* userData) {
  Progress progress(stream);
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = qel::ice::ResolveInstance(stream, reference);
  if (instance == nullptr) return false;
  if (instance->checkingState != QEL_ICEPROGRESS_Startup) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Start connectivity checking called when not in startup state.");
    return false;
  }
  if (instance->gatheringState == QEL_ICEPROGRESS_Startup) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Start connectivity checking called before address gathering was started.");
    return false;
  }
  if (!instance->remoteStateSet) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Start connectivity checking called when no remote ICE state");
    return false;
  }
  instance->checkingCallback = callback;
  instance->checkingUserData = userData;
  qel::ice::ResolveInstanceShared(stream, reference, &progress.instance);
  if (!instance->remoteFullIce) return qel::ice::ConnectDefaultCandidatesForComponent(stream, instance);
  QEL_ICE_LOG(QEL_LOGLEVEL_Info,
              "Ice media stream %p, instance %zu: starting connectivity checking, local ufrag %s, remote ufrag %s",
              static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber),
              QelStringCStr(&instance->localUfrag), QelStringCStr(&instance->remoteUfrag));
  instance->checkingState = QEL_ICEPROGRESS_Running;
  QelIceMultimediaSessionSetStreamCheckingStarted(SessionOf(stream), stream, true);
  if (!qel::ice::FormCheckLists(stream, instance)) return false;
  qel::ice::ProcessPendingTriggeredChecks(stream, instance);
  qel::ice::StartNextOrdinaryCheck(stream, instance);
  return true;
}

QelBool QelIceMediaStreamStopConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  Progress progress(stream);
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = qel::ice::ResolveInstance(stream, reference);
  if (instance == nullptr || instance->checkingState != QEL_ICEPROGRESS_Running) return false;
  const QelUint count = QelIceStreamInstanceGetComponentCount(instance);
  for (QelUint id = 1; id <= count; ++id) {
    qel::ice::StopComponentChecks(stream, instance, id);
    qel::ice::StopComponentNominations(stream, instance, id);
  }
  qel::ice::ResolveInstanceShared(stream, reference, &progress.instance);
  return true;
}

QelBool QelIceMediaStreamConcludeConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  Progress progress(stream);
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = qel::ice::ResolveInstance(stream, reference);
  if (instance == nullptr || instance->checkingState != QEL_ICEPROGRESS_Running) return false;
  if (instance->controlling) qel::ice::NominateBestPairs(stream, instance);
  qel::ice::ResolveInstanceShared(stream, reference, &progress.instance);
  return true;
}

QelBool QelIceMediaStreamSetRemoteAddresses(QelIceMediaStream* stream, QelUint componentId,
                                            QelIceInstanceReference* reference,
                                            const QelVector_QelTransportAddress* addresses) {
  if (QelVector_QelTransportAddressIsEmpty(addresses)) QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Zero remote candidates");
  Progress progress(stream);
  qel::MutexLock lock(&SessionOf(stream)->lock);
  const QelUint count = QelIceStreamInstanceGetComponentCount(stream->current.object);
  if (componentId == 0 || componentId > count) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Ignoring remote candidates for component %lu: max local component is %lu",
                static_cast<unsigned long>(componentId), static_cast<unsigned long>(count));
    return false;
  }
  QelIceStreamInstance* instance = qel::ice::ResolveInstance(stream, reference);
  if (instance == nullptr) return false;
  if (instance->checkingState == QEL_ICEPROGRESS_Finished) return true;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  qel::ice::ResolveInstanceShared(stream, reference, &progress.instance);
  if (QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates) ==
      QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates)) {
    return qel::ice::AddRemoteCandidates(stream, instance, componentId, addresses);
  }
  qel::ice::SetRemoteAddressesDuringChecking(stream, instance, componentId, addresses);
  return true;
}

void QelIceMultimediaSessionUnfreezeFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                const QelString* localFoundation, const QelString* remoteFoundation) {
  qel::MutexLock lock(&session->lock);
  for (QelIceMediaStreamPtr* slot = session->streams.begin; slot != session->streams.end; ++slot) {
    QelIceMediaStream* other = *slot;
    if (other == nullptr || other == stream || !other->checkingStarted) continue;
    QelIceStreamInstance* current = other->current.object;
    if (current == nullptr || current->checkingState != QEL_ICEPROGRESS_Running) continue;
    if (qel::ice::UnfreezePairs(other, current, localFoundation, remoteFoundation) &&
        qel::ice::HasPendingChecks(current)) {
      QelIceMultimediaSessionSetStreamChecking(session, other, true);
    }
  }
}
