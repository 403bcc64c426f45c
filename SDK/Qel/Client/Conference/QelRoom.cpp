#include "Client/Conference/QelRoom.h"

#include "Client/Conference/Private/QelRoomInternal.h"
#include "Client/Model/QelRoomProperties.h"
#include "Media/QelPayloadFormat.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"
#include "Os/QelRefCount.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelStringVector.h"
#include "Os/QelTimeInline.h"
#include "Os/QelVectorDefine.h"
#include "Session/QelMediaState.h"

#include <new>

QEL_RECORD_ELEMENT(QelRoomSelectedParticipant)
QEL_VECTOR_DEFINE(QelRoomSelectedParticipant)

QelRoomSelectedParticipant* QelRoomSelectedParticipantConstructCopy(QelRoomSelectedParticipant* entry,
                                                                    const QelRoomSelectedParticipant* other) {
  QelSharedPtr_QelRemoteParticipantImplConstructCopy(&entry->participant, &other->participant);
  QelSharedPtr_QelActionTokenImplConstructCopy(&entry->joinedToken, &other->joinedToken);
  entry->slot = other->slot;
  entry->previousSlot = other->previousSlot;
  return entry;
}

QelRoomSelectedParticipant* QelRoomSelectedParticipantAssign(QelRoomSelectedParticipant* entry,
                                                             const QelRoomSelectedParticipant* other) {
  QelSharedPtr_QelRemoteParticipantImplAssign(&entry->participant, &other->participant);
  QelSharedPtr_QelActionTokenImplAssign(&entry->joinedToken, &other->joinedToken);
  entry->slot = other->slot;
  entry->previousSlot = other->previousSlot;
  return entry;
}

void QelRoomSelectedParticipantDestruct(QelRoomSelectedParticipant* entry) {
  QelSharedPtr_QelActionTokenImplDestruct(&entry->joinedToken);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&entry->participant);
}

// ---- Code mappings ----

QelRoomCreateResult QelRoomCreateResultFromCode(QelInt code) {
  return (code >= 0 && code <= 5 && code != 4) ? static_cast<QelRoomCreateResult>(code)
                                               : QEL_ROOMCREATERESULT_MiscRemoteError;
}

QelRoomEnterResult QelRoomEnterResultFromCode(QelInt code) {
  switch (code) {
    case 1: return QEL_ROOMENTERRESULT_Cancelled;
    case 2: return QEL_ROOMENTERRESULT_NoResponse;
    case 3: return QEL_ROOMENTERRESULT_MiscRemoteError;
    case 4: return QEL_ROOMENTERRESULT_InvalidPassword;
    case 5: return QEL_ROOMENTERRESULT_UnknownRoom;
    case 6: return QEL_ROOMENTERRESULT_RoomFull;
    case 7: return QEL_ROOMENTERRESULT_NotMember;
    case 8: return QEL_ROOMENTERRESULT_Banned;
    case 10: return QEL_ROOMENTERRESULT_MiscRemoteError;
    default: return QEL_ROOMENTERRESULT_MiscLocalError;
  }
}

QelRoomExitReason QelRoomExitReasonFromCode(QelInt code) {
  switch (code) {
    case 0: return QEL_ROOMEXITREASON_NoResponse;
    case 1: return QEL_ROOMEXITREASON_ProtocolViolation;
    case 2: return QEL_ROOMEXITREASON_Booted;
    case 4: return QEL_ROOMEXITREASON_MiscRemoteError;
    default: return QEL_ROOMEXITREASON_MiscLocalError;
  }
}

QelRoomMediaFailReason QelRoomMediaFailReasonFromCode(QelInt code) {
  switch (code) {
    case 0: return QEL_ROOMMEDIAFAILREASON_Cancelled;
    case 1: return QEL_ROOMMEDIAFAILREASON_NoConference;
    case 3: return QEL_ROOMMEDIAFAILREASON_MiscRemoteError;
    default: return QEL_ROOMMEDIAFAILREASON_MiscLocalError;
  }
}

QelRoomMediaDisableReason QelRoomMediaDisableReasonFromCode(QelInt code) {
  switch (code) {
    case 0: return QEL_ROOMMEDIADISABLEREASON_Disabled;
    case 1: return QEL_ROOMMEDIADISABLEREASON_SignalingConnectionLost;
    case 2: return QEL_ROOMMEDIADISABLEREASON_Booted;
    case 3: return QEL_ROOMMEDIADISABLEREASON_SessionTerminated;
    case 4: return QEL_ROOMMEDIADISABLEREASON_ServerShuttingDown;
    case 5: return QEL_ROOMMEDIADISABLEREASON_ConferenceDestroyed;
    case 7: return QEL_ROOMMEDIADISABLEREASON_MiscRemoteError;
    default: return QEL_ROOMMEDIADISABLEREASON_MiscLocalError;
  }
}

QelRoomSetPropertiesResult QelRoomSetPropertiesResultFromCode(QelInt code) {
  return (code >= 0 && code <= 7 && code != 6) ? static_cast<QelRoomSetPropertiesResult>(code)
                                               : QEL_ROOMSETPROPERTIESRESULT_MiscLocalError;
}

QelRoomGetPropertiesResult QelRoomGetPropertiesResultFromCode(QelInt code) {
  return (code >= 0 && code <= 4 && code != 3) ? static_cast<QelRoomGetPropertiesResult>(code)
                                               : QEL_ROOMGETPROPERTIESRESULT_MiscLocalError;
}

QelRoomDeleteResult QelRoomDeleteResultFromCode(QelInt code) {
  return (code >= 0 && code <= 3) ? static_cast<QelRoomDeleteResult>(code) : QEL_ROOMDELETERESULT_MiscError;
}

// ---- Listener tables ----

namespace {

QelRoomImpl* RoomHeard(QelRoomListener* listener) { return QelRoomFromListener(listener); }

void RoomCreated(QelRoomListener* l, QelRoomSignalingInterface*, QelInt code) {
  QelRoomReport(RoomHeard(l), &QelClientUserCallbacks::roomCreated,
                static_cast<QelInt>(QelRoomCreateResultFromCode(code)));
}

void RoomEnterResult(QelRoomListener* l, QelRoomSignalingInterface* signaling, QelInt code) {
  QelRoomImpl* room = RoomHeard(l);
  if (code == 0) {
    QelRoomImplEntered(room, signaling);
    return;
  }
  QelRoomReport(room, &QelClientUserCallbacks::roomEnterFailed, static_cast<QelInt>(QelRoomEnterResultFromCode(code)));
}

void RoomLeft(QelRoomListener* l) { QelRoomImplExit(RoomHeard(l), QEL_ROOMEXITREASON_Left); }

void RoomExited(QelRoomListener* l, QelRoomSignalingInterface*, QelInt code) {
  QelRoomImplExit(RoomHeard(l), QelRoomExitReasonFromCode(code));
}

void RoomParticipantsChanged(QelRoomListener* l, QelRoomSignalingInterface*,
                             const QelVector_QelSessionParticipant* added,
                             const QelVector_QelSessionParticipant* updated,
                             const QelVector_QelSessionParticipant* removed) {
  QelRoomImplParticipantsChanged(RoomHeard(l), added, updated, removed);
}

void RoomParticipantStateChanged(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* id, QelInt value) {
  QelRoomImplParticipantStateChanged(RoomHeard(l), id, value);
}

// Reports that count only while the room is entered.
template <class Slot, class... Args>
void RoomReportWhileEntered(QelRoomImpl* room, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelActionToken entered{};
  QelMutexLock(&room->lock);
  const QelBool present = QelSharedPtr_QelActionTokenImplConstructCopy(&entered, &room->enteredToken)->ref != nullptr;
  QelMutexUnlock(&room->lock);
  if (present) QelRoomReport(room, slot, args...);
  QelSharedPtr_QelActionTokenImplDestruct(&entered);
}

void RoomSubjectChanged(QelRoomListener* l, QelRoomSignalingInterface*, const char* subject) {
  RoomReportWhileEntered(RoomHeard(l), &QelClientUserCallbacks::subjectChanged, subject);
}

void RoomMessageReceived(QelRoomListener* l, QelRoomSignalingInterface*, const QelChatMessage* message,
                         QelUint64 messageId, QelBool acknowledgementWanted) {
  RoomReportWhileEntered(RoomHeard(l), &QelClientUserCallbacks::messageReceived, message, messageId,
                         acknowledgementWanted);
}

void RoomMessageAcknowledged(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* participantId,
                             QelUint64 messageId, QelInt code) {
  RoomReportWhileEntered(RoomHeard(l), &QelClientUserCallbacks::messageAcknowledged, participantId, messageId, code);
}

void RoomTypingIndication(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* participantId,
                          QelInt state) {
  QelRoomImpl* room = RoomHeard(l);
  QelRemoteParticipant participant{};
  QelMutexLock(&room->lock);
  const QelBool known = QelRoomImplFindParticipant(room, participantId, &participant) != nullptr;
  QelMutexUnlock(&room->lock);
  if (!known) return;
  RoomReportWhileEntered(room, &QelClientUserCallbacks::typingIndication,
                         static_cast<const QelRemoteParticipant*>(&participant), state);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void RoomSelectedParticipantsChanged(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* ids,
                                     QelUint count) {
  QelRoomImplSelectedParticipantsChanged(RoomHeard(l), ids, count);
}

// The reserved slot changes nothing.
void RoomNothing(QelRoomListener*) {}

void RoomMembershipAlive(QelRoomListener* l) {
  QelRoomImplWatchdog(RoomHeard(l), QEL_ROOMWATCHDOG_Membership, QelTimeoutRestart);
}

void RoomSessionAlive(QelRoomListener* l) {
  QelRoomImplWatchdog(RoomHeard(l), QEL_ROOMWATCHDOG_Session, QelTimeoutRestart);
}

void RoomDescriptionRequested(QelRoomListener* l) { QelRoomImplSendLocalDescription(RoomHeard(l)); }

void RoomRemoteDescription(QelRoomListener* l, QelRoomSignalingInterface*, const QelSessionDescription* remote) {
  QelRoomImplRemoteDescription(RoomHeard(l), remote);
}

void RoomRouteAcquired(QelRoomListener* l, QelRoomSignalingInterface*, const QelMediaReflector* reflector) {
  QelRoomImplRouteAcquired(RoomHeard(l), reflector);
}

void RoomMediaEnabled(QelRoomListener* l) { QelRoomImplMediaEnabled(RoomHeard(l)); }

void RoomMediaEnableFailed(QelRoomListener* l, QelRoomSignalingInterface*, QelInt code) {
  QelRoomImplMediaEnableFailed(RoomHeard(l), code);
}

void RoomMediaDisabled(QelRoomListener* l, QelRoomSignalingInterface*, QelInt code) {
  QelRoomImplMediaDisabled(RoomHeard(l), code);
}

void RoomSourcesChanged(QelRoomListener* l, QelRoomSignalingInterface*, const QelVector_QelSessionSource* complete,
                        const QelVector_QelSessionSource* updates, const QelVector_QelSessionSource* cleared) {
  QelRoomImpl* room = RoomHeard(l);
  if (complete != nullptr) {
    for (const QelSessionSource* s = complete->begin; s != complete->end; ++s) QelRoomImplUpdateSources(room, s, true);
  }
  if (updates != nullptr) {
    for (const QelSessionSource* s = updates->begin; s != updates->end; ++s) QelRoomImplUpdateSources(room, s, false);
  }
  if (cleared != nullptr) {
    for (const QelSessionSource* s = cleared->begin; s != cleared->end; ++s) QelRoomImplClearSources(room, &s->id);
  }
}

// The running local source with that id, as a counted copy.
QelBool RoomFindLocalSource(QelRoomImpl* room, const QelString* id, QelLocalSource* source) {
  QelMutexLock(&room->lock);
  const QelBool found = QelLocalSourceVectorFind(&room->localSources, id, source);
  QelMutexUnlock(&room->lock);
  return found;
}

// Asked by the technology (listener slots 19 and 20) or by the far end
// through the session's listeners. The encoder takes either form of the
// show parameters; the owner's table carries the technology's form only.
void RoomShowLocalSourceById(QelRoomImpl* room, const QelString* id, const void* encoderParameters,
                             const QelShowParameters* reported) {
  QelLocalSource source{};
  if (!RoomFindLocalSource(room, id, &source)) return;
  QelLocalSourceShow_(&source, encoderParameters);
  QelRoomReport(room, &QelClientUserCallbacks::localSourceShow, static_cast<const QelLocalSource*>(&source), reported);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
}

void RoomHideLocalSourceById(QelRoomImpl* room, const QelString* id) {
  QelLocalSource source{};
  if (!RoomFindLocalSource(room, id, &source)) return;
  QelRoomReport(room, &QelClientUserCallbacks::localSourceHide, static_cast<const QelLocalSource*>(&source));
  QelLocalSourceHide_(&source);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
}

void RoomShowLocalSource(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* id,
                         const QelShowParameters* parameters) {
  RoomShowLocalSourceById(RoomHeard(l), id, parameters, parameters);
}

void RoomHideLocalSource(QelRoomListener* l, QelRoomSignalingInterface*, const QelString* id) {
  RoomHideLocalSourceById(RoomHeard(l), id);
}

constexpr QelTime kRoomWatchdogDuration = 30'000'000'000;
QelTime RoomWatchdogDuration(QelRoomListener* l) {
  QelRoomImpl* room = RoomHeard(l);
  return room->hasWatchdogs ? QelTimeoutGetDuration(&room->sessionWatchdog) : kRoomWatchdogDuration;
}

void RoomFavoriteResult(QelRoomListener* l, QelRoomSignalingInterface*, QelBool favorite, QelInt code) {
  QelRoomImpl* room = RoomHeard(l);
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  if (room->favoriteResultCallback != nullptr) {
    room->favoriteResultCallback(&held, favorite, QelRoomSetPropertiesResultFromCode(code));
  }
  QelRoomUnhold(room, &held);
}

void RoomDeleteResult(QelRoomListener* l, QelRoomSignalingInterface*, QelInt code) {
  QelRoomImpl* room = RoomHeard(l);
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  if (room->deleteResultCallback != nullptr) room->deleteResultCallback(&held, QelRoomDeleteResultFromCode(code));
  QelRoomUnhold(room, &held);
}

void RoomPropertiesChanged(QelRoomListener* l, QelRoomSignalingInterface*, const QelRoomProperties* properties) {
  QelRoomImpl* room = RoomHeard(l);
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  if (room->propertiesChangedCallback != nullptr) room->propertiesChangedCallback(&held, properties);
  QelRoomUnhold(room, &held);
}

constexpr QelRoomListenerFunctions kRoomListener = {
    RoomCreated,
    RoomEnterResult,
    RoomLeft,
    RoomExited,
    RoomParticipantsChanged,
    RoomParticipantStateChanged,
    RoomSubjectChanged,
    RoomMessageReceived,
    RoomMessageAcknowledged,
    RoomTypingIndication,
    RoomSelectedParticipantsChanged,
    RoomMembershipAlive,
    RoomDescriptionRequested,
    RoomRemoteDescription,
    RoomRouteAcquired,
    RoomMediaEnabled,
    RoomMediaEnableFailed,
    RoomMediaDisabled,
    RoomSourcesChanged,
    RoomShowLocalSource,
    RoomHideLocalSource,
    RoomNothing,
    RoomSessionAlive,
    RoomWatchdogDuration,
    RoomFavoriteResult,
    RoomDeleteResult,
    RoomPropertiesChanged,
};

// Source numbers go on with 1 after the largest value: 0 is never handed out.
QelUint RoomNextSourceNumber(QelLocalSourceListener* l) {
  QelRoomImpl* room = QelRoomFromLocalSourceListener(l);
  QelMutexLock(&room->lock);
  const QelUint number = room->nextLocalSourceNumber;
  room->nextLocalSourceNumber = number == 0xFFFFFFFFu ? 1 : number + 1;
  QelMutexUnlock(&room->lock);
  return number;
}

// A changed set of local sources goes to the technology while media is
// being enabled or is enabled.
void RoomAnnounceLocalSources(QelRoomImpl* room) {
  QelMutexLock(&room->lock);
  const QelBool active =
      room->mediaState == QEL_ROOMMEDIASTATE_Enabling || room->mediaState == QEL_ROOMMEDIASTATE_Enabled;
  QelMutexUnlock(&room->lock);
  if (active) QelRoomImplSendLocalDescription(room);
}

void RoomLocalSourceStarted(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelRoomImpl* room = QelRoomFromLocalSourceListener(l);
  QelMutexLock(&room->lock);
  QelVector_QelLocalSourcePushBack(&room->localSources, source);
  QelRoomImplSourceStarted(room, source);
  QelMutexUnlock(&room->lock);
  RoomAnnounceLocalSources(room);
}

void RoomLocalSourceStopped(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelRoomImpl* room = QelRoomFromLocalSourceListener(l);
  QelLocalSource removed;
  QelMutexLock(&room->lock);
  QelLocalSourceVectorTake(&room->localSources, source, &removed);
  if (removed.object != nullptr) QelRoomImplSourceStopped(room, source);
  QelMutexUnlock(&room->lock);
  QelSharedPtr_QelLocalSourceImplDestruct(&removed);
  RoomAnnounceLocalSources(room);
}

void RoomLocalSourceChanged(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelRoomImpl* room = QelRoomFromLocalSourceListener(l);
  QelMutexLock(&room->lock);
  for (const QelLocalSource* s = room->localSources.begin; s != room->localSources.end; ++s) {
    if (s->object == source->object) QelRoomImplSourceChanged(room, source);
  }
  QelMutexUnlock(&room->lock);
  RoomAnnounceLocalSources(room);
}

QelSizeT RoomChooseCodec(QelLocalSourceListener* l, const QelLocalSource* source,
                         const QelVector_QelPayloadFormat* offered) {
  QelRoomImpl* room = QelRoomFromLocalSourceListener(l);
  return QelClientUserChooseCodec(room->clientUser, source, offered);
}

constexpr QelLocalSourceListenerFunctions kRoomLocalSourceListener = {
    RoomNextSourceNumber, RoomLocalSourceStarted, RoomLocalSourceStopped, RoomLocalSourceChanged, RoomChooseCodec};

QelRoomSignalingInterface* RoomSignalingOfOwner(QelRemoteSourceOwner* owner) {
  return QelRoomFromRemoteSourceOwner(owner)->signaling;
}

QelBool RoomShowSource(QelRemoteSourceOwner* owner, const QelRemoteSource* source,
                       const QelShowParameters* parameters) {
  QelRoomSignalingInterface* s = RoomSignalingOfOwner(owner);
  return QelRemoteSourceWithSourceDescription(
      source, [&](const QelSourceDescription* d) { return s->functions->showRemoteSource(s, d, parameters); });
}

QelBool RoomShowSourceAuto(QelRemoteSourceOwner* owner, const QelRemoteSource* source) {
  QelRoomSignalingInterface* s = RoomSignalingOfOwner(owner);
  return QelRemoteSourceWithSourceDescription(
      source, [&](const QelSourceDescription* d) { return s->functions->showRemoteSourceAuto(s, d); });
}

QelBool RoomHideSource(QelRemoteSourceOwner* owner, const QelRemoteSource* source) {
  QelRoomSignalingInterface* s = RoomSignalingOfOwner(owner);
  return QelRemoteSourceWithSourceDescription(
      source, [&](const QelSourceDescription* d) { return s->functions->hideRemoteSource(s, d); });
}

QelBool RoomControlCamera(QelRemoteSourceOwner* owner, const QelRemoteSource* source,
                          const QelCameraControlAction* action) {
  QelRoomSignalingInterface* s = RoomSignalingOfOwner(owner);
  return QelRemoteSourceWithSourceDescription(source, [&](const QelSourceDescription* d) {
    if (!QelSourceRemoteControlIsPresent(&d->remoteControl)) return false;
    return s->functions->controlCamera(s, QelRemoteParticipantGetIdString(QelRemoteSourceGetParticipant(source)),
                                       &d->remoteControl, action);
  });
}

void RoomSourceDestroyed(QelRemoteSourceOwner*, const QelRemoteParticipant*, void*) {}

constexpr QelRemoteSourceOwnerFunctions kRoomRemoteSourceOwner = {RoomShowSource, RoomShowSourceAuto, RoomHideSource,
                                                                  RoomControlCamera, RoomSourceDestroyed};

// ---- Construction ----

void RoomDestroy(QelRoomImpl* room, QelAllocator* allocator) {
  if (room->hasWatchdogs) {
    QelTimeoutDestruct(&room->sessionWatchdog);
    QelTimeoutDestruct(&room->membershipWatchdog);
  }
  QelRoomSignalingInterface* signaling = room->signaling;
  signaling->functions->stop(signaling);
  QelRefCountDecrement(signaling->refCount);
  if (room->hasSession) QelClientMediaSessionStop(&room->session);
  // The technology is silent now; what the room still holds goes without
  // reports.
  QelVector_QelRemoteParticipant participants = room->participants;
  QelVector_QelRemoteParticipantConstructDefault(&room->participants, allocator);
  for (QelRemoteParticipant* p = participants.begin; p != participants.end; ++p) {
    QelRoomImplWithdrawParticipant(room, p, true);
  }
  QelVector_QelRemoteParticipantDestruct(&participants);
  QelVector_QelTransportAddressDestruct(&room->pendingAddresses);
  QelVector_QelLocalSourceDestruct(&room->localSources);
  if (room->hasSession) QelClientMediaSessionDestruct(&room->session);
  QelMediaReflectorDestruct(&room->mediaReflector);
  QelSharedPtr_QelActionTokenImplDestruct(&room->mediaToken);
  QelSharedPtr_QelActionTokenImplDestruct(&room->enteredToken);
  QelVector_QelRoomSelectedParticipantDestruct(&room->currentSelection);
  QelVector_QelRoomSelectedParticipantDestruct(&room->selectionCandidates);
  QelVector_QelSessionSourceDestruct(&room->pendingConferenceInfo);
  QelVector_QelRemoteParticipantDestruct(&room->participants);
  QelMutexDestruct(&room->lock);
  QelMutexDestruct(&room->reportLock);
  QelRoomReportGateDrop(room->reportGate);
  QelWeakPtr_QelRoomImplDestruct(&room->self);
  QelAllocatorDeallocate(allocator, room, sizeof *room);
}

QelRoomImpl* RoomOfSession(void* userData) { return static_cast<QelRoomImpl*>(userData); }

template <class Slot>
void RoomEncoderEvent(void* userData, void* owner, QelCodecPlugInInstance* encoder,
                      Slot QelClientUserCallbacks::*slot) {
  if (owner == nullptr) return;
  QelRoomReportWithoutRoom(RoomOfSession(userData), slot, static_cast<const QelLocalSource*>(owner),
                           static_cast<void*>(encoder));
}

void RoomEncoderCreated(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* encoder,
                        void* userData, void* owner) {
  RoomEncoderEvent(userData, owner, encoder, &QelClientUserCallbacks::encoderCreated);
}

void RoomEncoderDestroyed(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* encoder,
                          void* userData, void* owner) {
  RoomEncoderEvent(userData, owner, encoder, &QelClientUserCallbacks::encoderDestroyed);
}

template <class Slot>
void RoomDecoderEvent(void* userData, void* owner, QelCodecPlugInInstance* decoder,
                      Slot QelClientUserCallbacks::*slot) {
  if (owner == nullptr) return;
  const auto* source = static_cast<const QelRemoteSource*>(owner);
  QelActionToken token{};
  if (!QelRemoteSourceGetAnnouncement(source, &token)) return;
  QelRoomReportWithoutRoom(RoomOfSession(userData), slot, source, static_cast<void*>(decoder));
  QelSharedPtr_QelActionTokenImplDestruct(&token);
}

void RoomDecoderCreated(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* decoder,
                        void* userData, void* owner) {
  RoomDecoderEvent(userData, owner, decoder, &QelClientUserCallbacks::decoderCreated);
}

void RoomDecoderDestroyed(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* decoder,
                          void* userData, void* owner) {
  RoomDecoderEvent(userData, owner, decoder, &QelClientUserCallbacks::decoderDestroyed);
}

void RoomSessionShowReceived(QelClientMediaSession*, const QelString* id,
                             const QelLocalSourceShowParameters* parameters, void* userData) {
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Info, "Show received for local source %s.", QelStringCStr(id));
  RoomShowLocalSourceById(RoomOfSession(userData), id, parameters, nullptr);
}

void RoomSessionHideReceived(QelClientMediaSession*, const QelString* id, void* userData) {
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Info, "Hide received for local source %s.", QelStringCStr(id));
  RoomHideLocalSourceById(RoomOfSession(userData), id);
}

// The session's callbacks reach the room through its user data.
QelBool RoomBuildSession(QelRoomImpl* room) {
  if (!QelClientUserConstructMediaSession(room->clientUser, &room->session, room)) return false;
  room->hasSession = true;
  QelClientMediaSessionCallbacks* callbacks = &room->session.callbacks;
  callbacks->receiverDestroyed = QelConferenceSessionMediaReceiverDestroyed;
  callbacks->senderDestroyed = [](QelClientMediaSession*, void* senderData, void*) {
    if (senderData != nullptr) QelLocalSourceReleaseRegistration(senderData);
  };
  callbacks->gatheringComplete = [](QelClientMediaSession*, void* data) {
    QelRoomImplGatheringFinished(RoomOfSession(data));
  };
  callbacks->connectivityComplete = [](QelClientMediaSession*, QelBool success, void* data) {
    QelRoomImplConnectionResult(RoomOfSession(data), success);
  };
  callbacks->mediaReceived = [](QelClientMediaSession*, const QelSourceDescription*, QelUint, void* receiverData,
                                QelUint, const QelSharedPtr_QelMediaFrame* frame, void* data) {
    QelRoomImplMediaActivity(RoomOfSession(data), QelTimeGetCurrentMonotonicTime());
    if (receiverData == nullptr || frame == nullptr) return;
    QelRoomImplMediaFromSession(RoomOfSession(data), static_cast<const QelRemoteSource*>(receiverData), frame->object);
  };
  // The receiver's owner value is the announced remote source (never null
  // for a registered receiver); the session holds it while it reports.
  callbacks->loudestSource = [](QelClientMediaSession*, QelUint, void* receiverData, void* data) {
    if (receiverData == nullptr) return;
    const QelRemoteParticipant* participant =
        QelRemoteSourceGetParticipant(static_cast<const QelRemoteSource*>(receiverData));
    if (participant != nullptr)
      QelRoomReport(RoomOfSession(data), &QelClientUserCallbacks::loudestParticipantChanged, participant);
  };
  // Encoders belong to local sources (registered with a copy of their
  // handle), decoders to remote sources, which report only once announced.
  QelClientMediaSessionListeners* listeners = QelClientMediaSessionGetListeners(&room->session);
  QelMutexLock(&room->session.connectionsLock);
  QelClientMediaSessionListenersAddEncoderCreated(listeners, RoomEncoderCreated, room);
  QelClientMediaSessionListenersAddEncoderDestroyed(listeners, RoomEncoderDestroyed, room);
  QelClientMediaSessionListenersAddDecoderCreated(listeners, RoomDecoderCreated, room);
  QelClientMediaSessionListenersAddDecoderDestroyed(listeners, RoomDecoderDestroyed, room);
  QelClientMediaSessionListenersAddSourceShow(listeners, RoomSessionShowReceived, room);
  QelClientMediaSessionListenersAddSourceHide(listeners, RoomSessionHideReceived, room);
  QelMutexUnlock(&room->session.connectionsLock);
  room->media = QelConferenceSessionMediaConstruct(&room->sessionMedia, &room->session);
  return QelRoomImplStartResources(room);
}

void RoomWatchdogExpired(QelTimeout* timeout, void* data) {
  QelRoomImpl* room = static_cast<QelRoomImpl*>(data);
  const QelRoomWatchdogKind kind =
      timeout == &room->sessionWatchdog ? QEL_ROOMWATCHDOG_Session : QEL_ROOMWATCHDOG_Membership;
  QelRoomReport(room, &QelClientUserCallbacks::roomWatchdogExpired, static_cast<QelInt>(kind));
}

// Without a timer manager the room keeps no watchdogs.
QelBool RoomBuildWatchdogs(QelRoomImpl* room) {
  QelClientUser* user = room->clientUser;
  if (user->timerManager == nullptr) return true;
  if (!QelTimeoutConstruct(&room->sessionWatchdog, kRoomWatchdogDuration, RoomWatchdogExpired, room,
                           user->timerManager)) {
    return false;
  }
  if (!QelTimeoutConstruct(&room->membershipWatchdog, kRoomWatchdogDuration, RoomWatchdogExpired, room,
                           user->timerManager)) {
    QelTimeoutDestruct(&room->sessionWatchdog);
    return false;
  }
  if (!user->iceEnabled) {
    QelTimeoutDisable(&room->sessionWatchdog);
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Warning, "Watchdog disabled on room since ICE is not enabled");
  }
  room->hasWatchdogs = true;
  return true;
}

}  // namespace

QelRoom* QelRoomConstructFromSignaling(QelRoom* room, QelClientUser* user, QelRoomSignalingInterface* signaling,
                                       QelConferenceMedia* media, QelAllocator* allocator) {
  auto* r = static_cast<QelRoomImpl*>(QelAllocatorAllocate(allocator, sizeof(QelRoomImpl)));
  if (r == nullptr) return nullptr;
  new (r) QelRoomImpl{};
  r->roomListener.functions = &kRoomListener;
  r->localSourceListener.functions = &kRoomLocalSourceListener;
  r->remoteSourceListener.functions = &kRoomRemoteSourceOwner;
  QelMutexConstruct(&r->reportLock);
  r->reportGate = QelRoomReportGateCreate(allocator);
  QelMutexConstruct(&r->lock);
  QelVector_QelRemoteParticipantConstructDefault(&r->participants, allocator);
  QelVector_QelSessionSourceConstructDefault(&r->pendingConferenceInfo, allocator);
  QelVector_QelRoomSelectedParticipantConstructDefault(&r->selectionCandidates, allocator);
  QelVector_QelRoomSelectedParticipantConstructDefault(&r->currentSelection, allocator);
  r->media = media;
  QelVector_QelLocalSourceConstructDefault(&r->localSources, allocator);
  QelVector_QelTransportAddressConstructDefault(&r->pendingAddresses, allocator);
  r->addressMode = -1;
  QelMediaReflectorConstruct(&r->mediaReflector, allocator);
  r->nextLocalSourceNumber = 1;
  r->signaling = signaling;
  r->clientUser = user;
  r->allocator = allocator;
  QelRefCountIncrement(signaling->refCount);
  if (r->reportGate == nullptr || !RoomBuildWatchdogs(r) || (media == nullptr && !RoomBuildSession(r)) ||
      !QelSharedPtr_QelRoomImplConstruct(room, r, RoomDestroy, allocator)) {
    RoomDestroy(r, allocator);
    return nullptr;
  }
  QelWeakPtr_QelRoomImplConstructFromSharedPtr(&r->self, room);
  return room;
}

namespace {

QelRoom* RoomAdopt(QelRoom* room, QelClientUser* user, QelRoomSignalingInterface* signaling, QelBool start,
                   QelConferenceMedia* media, QelAllocator* allocator) {
  if (signaling == nullptr) return nullptr;
  QelRoom* made = QelRoomConstructFromSignaling(room, user, signaling, media, allocator);
  if (made != nullptr && start) signaling->functions->start(signaling, &room->object->roomListener);
  QelRefCountDecrement(signaling->refCount);
  return made;
}

}  // namespace

QelRoom* QelRoomConstructFromId(QelRoom* room, QelClientUser* user, const char* roomId,
                                const QelRoomProperties* properties, const char* service, QelConferenceMedia* media,
                                QelAllocator* allocator) {
  return RoomAdopt(room, user, QelClientUserCreateRoom(user, roomId, properties, service), true, media, allocator);
}

QelRoom* QelRoomConstructConversation(QelRoom* room, QelClientUser* user, const char* peer, QelConferenceMedia* media,
                                      QelAllocator* allocator) {
  return RoomAdopt(room, user, QelClientUserCreateConversationRoom(user, peer), false, media, allocator);
}

// ---- Operations ----

namespace {

QelRoomSignalingInterface* RoomSignaling(const QelRoom* room) { return room->object->signaling; }

}  // namespace

QelBool QelRoomEnter(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->enter(s, &room->object->roomListener);
}

QelBool QelRoomLeave(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->leave(s);
}

QelBool QelRoomReject(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->reject(s);
}

const QelString* QelRoomGetId(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->getId(s);
}

const char* QelRoomGetName(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->getName(s);
}

QelBool QelRoomInvite(const QelRoom* room, const QelString* address, const char* text) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->invite(s, address, text);
}

QelBool QelRoomInviteN(const QelRoom* room, const QelVector_QelString* addresses, const char* text) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->inviteN(s, addresses, text);
}

QelBool QelRoomSetSubject(const QelRoom* room, const char* subject) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->setSubject(s, subject);
}

QelBool QelRoomSendMessage(const QelRoom* room, const char* text) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->sendMessage(s, text);
}

QelBool QelRoomSendMessageAcknowledged(const QelRoom* room, QelUint64 messageId) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->acknowledgeMessage(s, messageId);
}

QelBool QelRoomSendTypingIndication(const QelRoom* room, QelInt state) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->sendTypingIndication(s, state);
}

QelBool QelRoomSendShow(const QelRoom* room, const QelRoomShowTarget* target, QelBool flag1, QelBool flag2,
                        const QelShowParameters* parameters, QelInt value1, QelInt value2) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->show(s, target, flag1, flag2, parameters, value1, value2);
}

QelBool QelRoomSetFavorite(const QelRoom* room, QelBool favorite) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->setFavorite(s, favorite);
}

QelBool QelRoomDelete(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->deleteRoom(s);
}

QelBool QelRoomSetMaxAudioSources(const QelRoom* room, QelUint count) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  r->maxAudioSources = count;
  const QelBool entered = r->membershipState == QEL_ROOMMEMBERSHIPSTATE_Entered;
  QelMutexUnlock(&r->lock);
  if (!entered) return true;
  return r->signaling->functions->setMaxAudioSources(r->signaling, count);
}

void QelRoomSetMaxVideoSources(const QelRoom* room, QelUint count) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  r->maxVideoSources = count;
  QelRoomImplRecomputeSelection(r);
}

QelBool QelRoomGetParticipants(const QelRoom* room, QelVector_QelRemoteParticipant* participants) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  const QelBool done = QelVector_QelRemoteParticipantInsertRange(participants, participants->end, r->participants.begin,
                                                                 r->participants.end);
  QelMutexUnlock(&r->lock);
  return done;
}

QelRoomMembershipState QelRoomGetMembershipState(const QelRoom* room) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  const QelRoomMembershipState state = r->membershipState;
  QelMutexUnlock(&r->lock);
  return state;
}

QelRoomMediaState QelRoomGetMediaState(const QelRoom* room) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  const QelRoomMediaState state = r->mediaState;
  QelMutexUnlock(&r->lock);
  return state;
}

void QelRoomSetUserData(const QelRoom* room, void* userData) { room->object->userData = userData; }

void* QelRoomGetUserData(const QelRoom* room) { return room->object->userData; }

void QelRoomSetFavoriteResultCallback(const QelRoom* room, QelRoomFavoriteResultCallback callback) {
  room->object->favoriteResultCallback = callback;
}

void QelRoomSetDeleteResultCallback(const QelRoom* room, QelRoomDeleteResultCallback callback) {
  room->object->deleteResultCallback = callback;
}

void QelRoomSetPropertiesChangedCallback(const QelRoom* room, QelRoomPropertiesChangedCallback callback) {
  room->object->propertiesChangedCallback = callback;
}

QelClientMediaSession* QelRoomGetMediaSession(const QelRoom* room) {
  return room->object->hasSession ? &room->object->session : nullptr;
}

QelBool QelRoomCreateLocalSource(const QelRoom* room, QelLocalSource* source, QelSourceType type, const char* name,
                                 void* deviceContext) {
  QelRoomImpl* r = room->object;
  if (!r->hasSession) return false;
  return QelLocalSourceConstruct(source, type, name, deviceContext, &r->session, &r->localSourceListener,
                                 r->allocator) != nullptr;
}

QelBool QelRoomGetLocalSources(const QelRoom* room, QelVector_QelLocalSource* sources) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  const QelBool done =
      QelVector_QelLocalSourceInsertRange(sources, sources->end, r->localSources.begin, r->localSources.end);
  QelMutexUnlock(&r->lock);
  return done;
}

namespace {

// A request's context: the room's weak self, the caller's callback and data.
struct RoomRequest {
  QelWeakPtr_QelRoomImpl room;
  void* callback;
  void* data;
  QelAllocator* allocator;
};

RoomRequest* RoomRequestMake(const QelRoom* room, void* callback, void* data) {
  QelAllocator* allocator = room->object->allocator;
  auto* request = static_cast<RoomRequest*>(QelAllocatorAllocate(allocator, sizeof(RoomRequest)));
  if (request == nullptr) return nullptr;
  QelWeakPtr_QelRoomImplConstructFromSharedPtr(&request->room, room);
  request->callback = callback;
  request->data = data;
  request->allocator = allocator;
  return request;
}

void RoomRequestFree(RoomRequest* request) {
  QelWeakPtr_QelRoomImplDestruct(&request->room);
  QelAllocatorDeallocate(request->allocator, request, sizeof *request);
}

// Runs `report` with the room held when it still exists, then frees the
// context.
template <class Report>
void RoomRequestComplete(void* context, Report report) {
  auto* request = static_cast<RoomRequest*>(context);
  QelRoom held;
  if (QelSharedPtr_QelRoomImplConstructFromWeakPtr(&held, &request->room) != nullptr) {
    QelRoomImpl* room = held.object;
    QelRoom reported;
    if (QelRoomHold(room, &reported)) {
      report(&reported, request->data);
      QelRoomUnhold(room, &reported);
    }
    QelSharedPtr_QelRoomImplDestruct(&held);
  }
  RoomRequestFree(request);
}

}  // namespace

QelBool QelRoomSetRoomProperties(const QelRoom* room, const QelRoomProperties* properties,
                                 QelRoomSetPropertiesCallback callback, void* data) {
  RoomRequest* request = RoomRequestMake(room, reinterpret_cast<void*>(callback), data);
  if (request == nullptr) return false;
  QelRoomSignalingInterface* s = RoomSignaling(room);
  const QelBool sent = s->functions->setRoomProperties(
      s, properties,
      [](void* context, QelInt code) {
        auto callback = reinterpret_cast<QelRoomSetPropertiesCallback>(static_cast<RoomRequest*>(context)->callback);
        RoomRequestComplete(context, [&](const QelRoom* held, void* callerData) {
          if (callback != nullptr) callback(held, QelRoomSetPropertiesResultFromCode(code), callerData);
        });
      },
      request);
  if (!sent) RoomRequestFree(request);
  return sent;
}

QelBool QelRoomGetRoomProperties(const QelRoom* room, QelRoomGetPropertiesCallback callback, void* data) {
  RoomRequest* request = RoomRequestMake(room, reinterpret_cast<void*>(callback), data);
  if (request == nullptr) return false;
  QelRoomSignalingInterface* s = RoomSignaling(room);
  const QelBool sent = s->functions->getRoomProperties(
      s,
      [](void* context, const QelRoomProperties* properties, QelInt code) {
        auto callback = reinterpret_cast<QelRoomGetPropertiesCallback>(static_cast<RoomRequest*>(context)->callback);
        RoomRequestComplete(context, [&](const QelRoom* held, void* callerData) {
          if (callback != nullptr) callback(held, properties, QelRoomGetPropertiesResultFromCode(code), callerData);
        });
      },
      request);
  if (!sent) RoomRequestFree(request);
  return sent;
}

QelBool QelRoomGetProperties(const QelRoom* room, QelRoomGetPropertiesCallback callback, void* data) {
  return QelRoomGetRoomProperties(room, callback, data);
}

QelBool QelRoomSetMediaRoute(const QelRoom* room, const QelVector_QelMediaDescription* descriptions) {
  return QelRoomMediaReflectorAcquired(room, descriptions);
}

QelBool QelRoomGetHistory(const QelRoom* room, const QelRoomHistoryQuery* query, QelRoomHistoryCallback callback,
                          void* data) {
  RoomRequest* request = RoomRequestMake(room, reinterpret_cast<void*>(callback), data);
  if (request == nullptr) return false;
  QelRoomSignalingInterface* s = RoomSignaling(room);
  const QelBool sent = s->functions->getHistory(
      s, query,
      [](void* context, const QelVector_QelSharedPtr_QelChatMessage* messages, QelInt64 total, QelInt code) {
        auto callback = reinterpret_cast<QelRoomHistoryCallback>(static_cast<RoomRequest*>(context)->callback);
        RoomRequestComplete(context, [&](const QelRoom* held, void* callerData) {
          if (callback != nullptr) callback(held, messages, total, code, callerData);
        });
      },
      request);
  if (!sent) RoomRequestFree(request);
  return sent;
}

QelBool QelRoomIsHistoryAvailable(const QelRoom* room) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->isHistoryAvailable(s);
}

QelBool QelRoomChangeParticipants(const QelRoom* room, const QelVector_QelString* add,
                                  const QelVector_QelString* remove) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->changeParticipantList(s, add, remove);
}

namespace {

// One id, added or removed.
QelBool RoomChangeOne(const QelRoom* room, const char* participantId, QelBool add) {
  QelAllocator* allocator = room->object->allocator;
  QelVector_QelString ids;
  QelVector_QelStringConstructDefault(&ids, allocator);
  QelString id;
  QelBool changed = false;
  if (QelStringConstructCStr(&id, participantId, allocator)) {
    if (QelVector_QelStringPushBack(&ids, &id)) {
      changed = QelRoomChangeParticipants(room, add ? &ids : nullptr, add ? nullptr : &ids);
    }
    QelStringDestruct(&id);
  }
  QelVector_QelStringDestruct(&ids);
  return changed;
}

}  // namespace

QelBool QelRoomAddParticipant(const QelRoom* room, const char* participantId) {
  return RoomChangeOne(room, participantId, true);
}

QelBool QelRoomRemoveParticipant(const QelRoom* room, const char* participantId) {
  return RoomChangeOne(room, participantId, false);
}

QelBool QelRoomSendMediaState(const QelRoom* room, const QelMediaState* state) {
  QelRoomSignalingInterface* s = RoomSignaling(room);
  return s->functions->sendMediaState(s, state);
}

// `which` 1, 2 or 3 names the value; the others stay absent.
QelBool QelRoomSendMediaStateValue(const QelRoom* room, QelInt which, QelUint8 value) {
  QelMediaState state{};
  if (which == 1) {
    state.value1 = value;
    state.value1Present = true;
  } else if (which == 2) {
    state.value2 = value;
    state.value2Present = true;
  } else if (which == 3) {
    state.value3 = value;
    state.value3Present = true;
  } else {
    return false;
  }
  return QelRoomSendMediaState(room, &state);
}
