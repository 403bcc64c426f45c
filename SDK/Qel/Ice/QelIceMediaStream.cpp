// The stream's life: construction, instances and their retirement, ICE
// restarts, the start of gathering and the remote ICE state.
#include "Ice/QelIceMediaStream.h"

#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"

namespace {

using qel::ice::SessionOf;

void IgnoreNotification(QelIceMediaStream*, QelUint, const QelSocketPacketInfo*) {}

// Callbacks taken from a replaced instance, called with failure after unlocking.
struct TakenCallbacks {
  QelSharedPtr_QelIceStreamInstance instance{};
  QelIceGatheringCallback gathering = nullptr;
  void* gatheringUserData = nullptr;
  QelIceCheckingCallback checking = nullptr;
  void* checkingUserData = nullptr;

  void Take(QelIceStreamInstance* replaced) {
    if (replaced->gatheringState == QEL_ICEPROGRESS_Running) {
      gathering = replaced->gatheringCallback;
      gatheringUserData = replaced->gatheringUserData;
      replaced->gatheringCallback = nullptr;
      replaced->gatheringState = QEL_ICEPROGRESS_Finished;
    }
    if (replaced->checkingState == QEL_ICEPROGRESS_Running) {
      checking = replaced->checkingCallback;
      checkingUserData = replaced->checkingUserData;
      replaced->checkingCallback = nullptr;
      replaced->checkingState = QEL_ICEPROGRESS_Finished;
    }
  }
  // After unlocking; also arms the replaced instance's retire timer.
  void Run(QelIceMediaStream* stream) {
    if (instance.object == nullptr) return;
    if (gathering != nullptr) gathering(stream, true, false, &instance, gatheringUserData);
    if (checking != nullptr) checking(stream, false, &instance, checkingUserData);
    qel::ice::ArmRetireTimer(instance.object);
    qel::ice::DropInstance(&instance);
  }
  ~TakenCallbacks() { qel::ice::DropInstance(&instance); }
};

// Makes a new current instance in place of `current`, renewing the session
// credentials when the replaced one still uses them.
QelBool ReplaceCurrent(QelIceMediaStream* stream) {
  QelIceStreamInstance* current = stream->current.object;
  if (!QelIceMultimediaSessionRenewCredentialsIfUsed(SessionOf(stream), &current->localUfrag,
                                                     &current->localPassword)) {
    return false;
  }
  QelSharedPtr_QelIceStreamInstance fresh;
  if (!qel::ice::NewInstance(stream, QelIceStreamInstanceGetComponentCount(current), &fresh)) return false;
  QelSharedPtr_QelIceStreamInstanceAssign(&stream->current, &fresh);
  qel::ice::DropInstance(&fresh);
  return true;
}

// Replaces a current instance that already started: its callbacks are taken,
// it goes to the retired list.
QelBool ReplaceStartedCurrent(QelIceMediaStream* stream, TakenCallbacks* taken) {
  QelSharedPtr_QelIceStreamInstanceConstructCopy(&taken->instance, &stream->current);
  taken->Take(taken->instance.object);
  if (!ReplaceCurrent(stream) || !qel::ice::RetireInstance(stream, &taken->instance)) return false;
  return true;
}

QelBool SameRemoteState(const QelIceStreamInstance* instance, QelBool credentialsGiven, const char* ufrag,
                        const char* password, QelBool lite) {
  if (!instance->remoteStateSet || (instance->remoteFullIce != 0) != credentialsGiven) return false;
  if (!credentialsGiven) return true;
  return (instance->remoteLite != 0) == (lite != 0) && QelStringEqualCStr(&instance->remoteUfrag, ufrag) &&
         QelStringEqualCStr(&instance->remotePassword, password);
}

QelBool ApplyRemoteState(QelIceStreamInstance* target, QelBool credentialsGiven, const char* ufrag,
                         const char* password, QelBool lite, QelBool localIsOfferer) {
  if (target->remoteStateSet) {
    if (SameRemoteState(target, credentialsGiven, ufrag, password, lite)) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Remote ICE state unchanged");
      return true;
    }
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Attempt to change remote ICE state for specific instance");
    return false;
  }
  if (credentialsGiven) {
    if (QelStringAssignCStr(&target->remoteUfrag, ufrag) == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error assigning remote username fragment");
      return false;
    }
    if (QelStringAssignCStr(&target->remotePassword, password) == nullptr) {
      QelStringClear(&target->remoteUfrag);
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error assigning remote password");
      return false;
    }
  } else {
    QelStringClear(&target->remoteUfrag);
    QelStringClear(&target->remotePassword);
  }
  target->remoteFullIce = credentialsGiven ? 1 : 0;
  target->remoteStateSet = 1;
  target->remoteLite = lite ? 1 : 0;
  target->controlling = (localIsOfferer || lite) ? 1 : 0;
  return true;
}

void RetireTimerExpired(QelTimer*, void* data) {
  auto* instance = static_cast<QelIceStreamInstance*>(data);
  QelSharedPtr_QelIceStreamInstance strong;
  if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&strong, &instance->self) == nullptr) return;
  if (QelCallbackGuardEnter(&instance->guard)) {
    qel::ice::CloseOutstandingInstanceState(instance->stream, &strong);
    qel::ice::CloseRetiredInstance(instance->stream, instance);
    QelCallbackGuardLeave(&instance->guard);
  }
  qel::ice::DropInstance(&strong);
}

}  // namespace

namespace qel::ice {

QelIceStreamInstance* ResolveInstance(QelIceMediaStream* stream, const QelIceInstanceReference* reference) {
  if (reference == nullptr || reference->object == nullptr) {
    return stream->active.object != nullptr ? stream->active.object : stream->current.object;
  }
  return reference->object->stream == stream ? reference->object : nullptr;
}

void ResolveInstanceShared(QelIceMediaStream* stream, const QelIceInstanceReference* reference,
                           QelSharedPtr_QelIceStreamInstance* shared) {
  *shared = QelSharedPtr_QelIceStreamInstance{};
  if (reference == nullptr || reference->object == nullptr) {
    QelSharedPtr_QelIceStreamInstanceConstructCopy(
        shared, stream->active.object != nullptr ? &stream->active : &stream->current);
  } else if (reference->object->stream == stream) {
    QelSharedPtr_QelIceStreamInstanceConstructCopy(shared, reference);
  }
}

void ArmRetireTimer(QelIceStreamInstance* instance) {
  QelTimerStartWithCallback(&instance->retireTimer, SessionOf(instance->stream)->closeDelay, RetireTimerExpired);
}

QelBool RetireInstance(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance) {
  if (instance->object->retiredNode != nullptr) return true;
  QelListNode_QelSharedPtr_QelIceStreamInstance* node = QelList_QelSharedPtr_QelIceStreamInstanceInsert(
      &stream->retiredInstances, QelList_QelSharedPtr_QelIceStreamInstanceEnd(&stream->retiredInstances), instance);
  if (node == nullptr) return false;
  instance->object->retiredNode = node;
  return true;
}

void CloseOutstandingInstanceState(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* shared) {
  QelIceStreamInstance* instance = shared->object;
  QelTimerStop(&instance->nominationTimer);
  QelTimerStop(&instance->closeUnselectedTimer);
  QelTimerStop(&instance->retireTimer);
  // Without the lock: stopping an endpoint or a request waits for its
  // callbacks, which take the lock.
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
         node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
         node = QelList_QelIceLocalCandidateNext(node)) {
      StopLocalCandidate(&node->element);
    }
  }
  CancelNat64Lookups(stream, instance);
  TakenCallbacks taken;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    StopPairsOfInstance(stream, instance);
    for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
      component->selectedPair = nullptr;
    }
    if (instance->retiredNode != nullptr) {
      QelListNode_QelSharedPtr_QelIceStreamInstance* node = instance->retiredNode;
      instance->retiredNode = nullptr;
      QelList_QelSharedPtr_QelIceStreamInstanceErase(&stream->retiredInstances, node);
    }
    if (instance->gatheringState == QEL_ICEPROGRESS_Running) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                  "Closing outstanding instance state for ICE stream %p instance %zu: terminating address gathering",
                  static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber));
    }
    taken.Take(instance);
  }
  if (taken.gathering != nullptr)
    taken.gathering(stream, true, false, const_cast<QelIceInstanceReference*>(shared), taken.gatheringUserData);
  if (taken.checking != nullptr)
    taken.checking(stream, false, const_cast<QelIceInstanceReference*>(shared), taken.checkingUserData);
}

}  // namespace qel::ice

QelIceMediaStream* QelIceMediaStreamConstruct(QelIceMediaStream* stream, QelUint componentCount,
                                              const QelSharedPtr_QelIceMultimediaSession* session,
                                              const QelVector_QelTransportAddress* interfaces,
                                              QelIceMessageNotificationCallback messageNotification,
                                              QelIcePacketCallback packetCallback,
                                              QelIceComponentClosedCallback componentClosed, void* userData,
                                              QelAllocator* allocator) {
  if (componentCount == 0) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Zero components when constructing ICE media stream");
    return nullptr;
  }
  if (QelVector_QelTransportAddressSize(interfaces) == 0) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Zero interfaces when constructing ICE media stream");
    return nullptr;
  }
  QelIceMultimediaSession* owner = session->object;
  qel::MutexLock lock(&owner->lock);
  if (QelVector_QelTransportAddressConstructCopy(&stream->interfaces, interfaces) == nullptr) return nullptr;
  stream->current = QelSharedPtr_QelIceStreamInstance{};
  stream->active = QelSharedPtr_QelIceStreamInstance{};
  QelList_QelSharedPtr_QelIceStreamInstanceConstruct(&stream->retiredInstances, allocator);
  stream->nextInstanceNumber = 1;
  // The session pointer is set here for the first instance and again by
  // AddStream, which owns the stream's reference.
  stream->session = QelSharedPtr_QelIceMultimediaSession{};
  stream->session.object = owner;
  stream->sessionIndex = QEL_ICE_STREAM_INDEX_NONE;
  stream->messageNotification = messageNotification != nullptr ? messageNotification : IgnoreNotification;
  stream->packetCallback = packetCallback;
  stream->componentClosed = componentClosed;
  stream->userData = userData;
  stream->gatheringPacing = 0;
  stream->checkingPacing = 0;
  stream->checkingStarted = 0;
  stream->allocator = allocator;
  if (!qel::ice::NewInstance(stream, componentCount, &stream->current)) {
    QelList_QelSharedPtr_QelIceStreamInstanceDestruct(&stream->retiredInstances);
    QelVector_QelTransportAddressDestruct(&stream->interfaces);
    return nullptr;
  }
  if (!QelIceMultimediaSessionAddStream(owner, stream)) {
    qel::ice::DropInstance(&stream->current);
    QelList_QelSharedPtr_QelIceStreamInstanceDestruct(&stream->retiredInstances);
    QelVector_QelTransportAddressDestruct(&stream->interfaces);
    return nullptr;
  }
  return stream;
}

void QelIceMediaStreamDestruct(QelIceMediaStream* stream) {
  QelIceMediaStreamCloseAllInstances(stream);
  QelIceMultimediaSession* session = SessionOf(stream);
  QelIceMultimediaSessionRemoveStream(session, stream);
  QelList_QelSharedPtr_QelIceStreamInstanceDestruct(&stream->retiredInstances);
  qel::ice::DropInstance(&stream->active);
  qel::ice::DropInstance(&stream->current);
  QelVector_QelTransportAddressDestruct(&stream->interfaces);
  QelSharedPtr_QelIceMultimediaSessionRelease(&stream->session);
}

void QelIceMediaStreamCloseAllInstances(QelIceMediaStream* stream) {
  QelIceMultimediaSession* session = SessionOf(stream);
  QelList_QelSharedPtr_QelIceStreamInstance all;
  QelList_QelSharedPtr_QelIceStreamInstanceConstruct(&all, stream->allocator);
  {
    qel::MutexLock lock(&session->lock);
    QelList_QelSharedPtr_QelIceStreamInstanceAssign(&all, &stream->retiredInstances);
    auto end = QelList_QelSharedPtr_QelIceStreamInstanceEnd(&all);
    if (stream->current.object != nullptr) QelList_QelSharedPtr_QelIceStreamInstanceInsert(&all, end, &stream->current);
    if (stream->active.object != nullptr && stream->active.object != stream->current.object &&
        stream->active.object->retiredNode == nullptr) {
      QelList_QelSharedPtr_QelIceStreamInstanceInsert(&all, end, &stream->active);
    }
  }
  for (auto* node = QelList_QelSharedPtr_QelIceStreamInstanceBegin(&all);
       node != QelList_QelSharedPtr_QelIceStreamInstanceEnd(&all);
       node = QelList_QelSharedPtr_QelIceStreamInstanceNext(node)) {
    QelCallbackGuardDisable(&node->element.object->guard);
  }
  QelIceMultimediaSessionSetStreamGathering(session, stream, false);
  QelIceMultimediaSessionSetStreamChecking(session, stream, false);
  QelIceMultimediaSessionSetStreamCheckingStarted(session, stream, false);
  for (auto* node = QelList_QelSharedPtr_QelIceStreamInstanceBegin(&all);
       node != QelList_QelSharedPtr_QelIceStreamInstanceEnd(&all);
       node = QelList_QelSharedPtr_QelIceStreamInstanceNext(node)) {
    qel::ice::CloseOutstandingInstanceState(stream, &node->element);
  }
  QelList_QelSharedPtr_QelIceStreamInstanceDestruct(&all);
}

QelBool QelIceMediaStreamStopInstance(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  QelSharedPtr_QelIceStreamInstance instance;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    qel::ice::ResolveInstanceShared(stream, reference, &instance);
  }
  if (instance.object == nullptr) return false;
  qel::ice::CloseOutstandingInstanceState(stream, &instance);
  qel::ice::DropInstance(&instance);
  return true;
}

QelBool QelIceMediaStreamReset(QelIceMediaStream* stream) {
  QelIceMediaStreamCloseAllInstances(stream);
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelSharedPtr_QelIceStreamInstance fresh;
  if (!qel::ice::NewInstance(stream, QelIceStreamInstanceGetComponentCount(stream->current.object), &fresh)) {
    return false;
  }
  QelList_QelSharedPtr_QelIceStreamInstanceClear(&stream->retiredInstances);
  QelSharedPtr_QelIceStreamInstanceAssign(&stream->current, &fresh);
  qel::ice::DropInstance(&fresh);
  qel::ice::DropInstance(&stream->active);
  return true;
}

QelBool QelIceMediaStreamStartAddressGathering(QelIceMediaStream* stream, QelIceInstanceReference* reference,
                                               QelIceGatheringCallback callback, void* userData, QelBool* complete) {
  QelIceMultimediaSession* session = SessionOf(stream);
  TakenCallbacks taken;
  QelSharedPtr_QelIceStreamInstance target{};
  QelBool started = false;
  {
    qel::MutexLock lock(&session->lock);
    QelIceStreamInstance* instance = nullptr;
    if (reference != nullptr && reference->object == nullptr) {
      // A local ICE restart.
      if (stream->active.object == stream->current.object && !ReplaceCurrent(stream)) return false;
      if (stream->current.object->gatheringState != QEL_ICEPROGRESS_Startup && !ReplaceStartedCurrent(stream, &taken)) {
        return false;
      }
      instance = stream->current.object;
      QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                  "Local initiated an ICE-restart on stream %p; new instance: %zu, new local ufrag: %s.",
                  static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber),
                  QelStringCStr(&session->localUfrag));
      QelSharedPtr_QelIceStreamInstanceAssign(reference, &stream->current);
    } else {
      instance = qel::ice::ResolveInstance(stream, reference);
    }
    if (instance != nullptr && instance->gatheringState != QEL_ICEPROGRESS_Startup) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Start address gathering called when instance not in startup state");
    } else if (instance != nullptr) {
      if (!instance->remoteStateSet) instance->controlling = 1;
      QelStringAssign(&instance->localUfrag, &session->localUfrag);
      QelStringAssign(&instance->localPassword, &session->localPassword);
      instance->tieBreaker = session->tieBreaker;
      instance->gatheringCallback = callback;
      instance->gatheringUserData = userData;
      if (qel::ice::ConstructLocalCandidates(stream, instance)) {
        instance->gatheringState = QEL_ICEPROGRESS_Running;
        qel::ice::StartNextCandidate(stream, instance);
        started = true;
      } else {
        instance->gatheringCallback = nullptr;
        instance->gatheringUserData = nullptr;
      }
      QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&target, &instance->self);
    }
  }
  taken.Run(stream);
  QelBool done = target.object != nullptr && qel::ice::CheckGatherProgress(stream, &target, false);
  if (complete != nullptr) *complete = done;
  qel::ice::DropInstance(&target);
  return started;
}

QelBool QelIceMediaStreamSetRemoteIceState(QelIceMediaStream* stream, const char* remoteUfrag,
                                           const char* remotePassword, QelBool remoteLite, QelBool localIsOfferer,
                                           QelIceInstanceReference* reference) {
  QelBool credentialsGiven = remoteUfrag != nullptr && remotePassword != nullptr;
  if (credentialsGiven && remoteUfrag[0] == '\0')
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Zero-length remote username fragment");
  if (credentialsGiven && remotePassword[0] == '\0') QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Zero-length remote password");
  QelIceMultimediaSession* session = SessionOf(stream);
  TakenCallbacks taken;
  QelBool result = false;
  {
    qel::MutexLock lock(&session->lock);
    QelIceStreamInstance* target = nullptr;
    if (reference == nullptr || reference->object != nullptr) {
      target = qel::ice::ResolveInstance(stream, reference);
      if (target == nullptr) return false;
    } else if (stream->active.object != nullptr &&
               SameRemoteState(stream->active.object, credentialsGiven, remoteUfrag, remotePassword, remoteLite)) {
      target = stream->active.object;
    } else if (SameRemoteState(stream->current.object, credentialsGiven, remoteUfrag, remotePassword, remoteLite)) {
      target = stream->current.object;
    } else {
      QelBool restarted = false;
      if (stream->active.object == stream->current.object) {
        if (!ReplaceCurrent(stream)) return false;
        restarted = true;
      }
      if (stream->current.object->remoteStateSet) {
        QelIceStreamInstance* replaced = stream->current.object;
        if (replaced->gatheringState == QEL_ICEPROGRESS_Running) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                      "Restarting ICE: Closing previous instance for ICE stream %p instance %zu.  Terminating address "
                      "gathering",
                      static_cast<void*>(stream), static_cast<QelSizeT>(replaced->instanceNumber));
        }
        if (!ReplaceStartedCurrent(stream, &taken)) return false;
        restarted = true;
      }
      target = stream->current.object;
      if (restarted) {
        localIsOfferer = false;
        QelIceMultimediaSessionSetOfferer(session, false);
        QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                    "Remote initiated an ICE-restart on stream: %p; remote ufrag: %s, new instance: %zu, new local "
                    "ufrag: %s. Setting local as answerer",
                    static_cast<void*>(stream), credentialsGiven ? remoteUfrag : "",
                    static_cast<QelSizeT>(target->instanceNumber), QelStringCStr(&session->localUfrag));
      }
      QelSharedPtr_QelIceStreamInstanceAssign(reference, &stream->current);
    }
    result = ApplyRemoteState(target, credentialsGiven, remoteUfrag, remotePassword, remoteLite, localIsOfferer);
  }
  taken.Run(stream);
  return result;
}
