#include "Client/Conference/QelRemoteParticipant.h"

#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

#include <new>

QEL_SHAREDPTR_ELEMENT(QelRemoteSourceImpl)
QEL_SHAREDPTR_ELEMENT(QelRemoteParticipantImpl)
QEL_VECTOR_DEFINE(QelRemoteSource)
QEL_VECTOR_DEFINE(QelRemoteParticipant)

namespace {

// Every member is made empty first, so a half-built record tears down like
// a whole one.
void ParticipantDestroy(QelRemoteParticipantImpl* p, QelAllocator* allocator) {
  QelSharedPtr_QelActionTokenImplDestruct(&p->mediaToken);
  QelSharedPtr_QelActionTokenImplDestruct(&p->joinedToken);
  QelVector_QelRemoteSourceDestruct(&p->sources);
  if (p->hasContact) QelContactDestruct(&p->contact);
  QelStringDestruct(&p->userId);
  QelStringDestruct(&p->displayName);
  QelStringDestruct(&p->id);
  QelMutexDestruct(&p->lock);
  QelAllocatorDeallocate(allocator, p, sizeof *p);
}

QelBool ParticipantFill(QelRemoteParticipantImpl* p, const char* id, const char* displayName, const char* userId,
                        const QelContact* contact, QelAllocator* allocator) {
  if (!QelStringConstructCStr(&p->id, id, allocator)) return false;
  if (!QelStringConstructCStr(&p->displayName, displayName ? displayName : "", allocator)) return false;
  if (!QelStringConstructCStr(&p->userId, userId ? userId : "", allocator)) return false;
  if (contact != nullptr) {
    if (!QelContactConstructCopy(&p->contact, contact)) return false;
    p->hasContact = true;
  }
  if (QelStringIsEmpty(&p->displayName) && p->hasContact && !QelStringIsEmpty(&p->contact.name)) {
    if (!QelStringAssign(&p->displayName, &p->contact.name)) return false;
  }
  if (QelStringIsEmpty(&p->displayName) && !QelStringAssign(&p->displayName, &p->id)) return false;
  return true;
}

void SourceDestroy(QelRemoteSourceImpl* s, QelAllocator* allocator) {
  if (s->owner != nullptr && s->participant.ref != nullptr) {
    s->owner->functions->sourceDestroyed(s->owner, &s->participant, s->userData);
  }
  QelSharedPtr_QelActionTokenImplDestruct(&s->token);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&s->participant);
  QelSourceDescriptionDestruct(&s->description);
  QelMutexDestruct(&s->lock);
  QelAllocatorDeallocate(allocator, s, sizeof *s);
}

void SourcesUnregister(QelConferenceMedia* media, const QelRemoteSource* first, const QelRemoteSource* last) {
  for (const QelRemoteSource* s = first; s != last; ++s) {
    media->functions->unregisterRemoteSource(media, &s->object->description);
  }
}

QelRemoteSource* SourcesFind(QelVector_QelRemoteSource* sources, QelRemoteSource* first, const QelString* id) {
  for (QelRemoteSource* s = first; s != sources->end; ++s) {
    if (QelStringEqual(&s->object->description.id, id)) return s;
  }
  return nullptr;
}

// The common announce step: state 0 → 1, the token built outside the lock
// (its start action reports at once), then 2; back to 0 when it could not be
// made.
template <class Make>
void TokenAnnounce(QelMutex* lock, QelInt* state, QelActionToken* slot, Make make) {
  QelMutexLock(lock);
  if (*state != QEL_REMOTETOKEN_None) {
    QelMutexUnlock(lock);
    return;
  }
  *state = QEL_REMOTETOKEN_Creating;
  QelMutexUnlock(lock);
  QelActionToken token{};
  const bool made = make(&token) != nullptr;
  QelMutexLock(lock);
  if (made) {
    *slot = token;
    *state = QEL_REMOTETOKEN_Present;
  } else {
    *state = QEL_REMOTETOKEN_None;
  }
  QelMutexUnlock(lock);
}

QelActionToken* TokenGet(QelMutex* lock, const QelInt* state, const QelActionToken* slot, QelActionToken* token) {
  QelMutexLock(lock);
  QelActionToken* result = nullptr;
  if (*state == QEL_REMOTETOKEN_Present) result = QelSharedPtr_QelActionTokenImplConstructCopy(token, slot);
  QelMutexUnlock(lock);
  return result;
}

// The end action runs outside the lock, when this was the last holder.
void TokenWithdraw(QelMutex* lock, QelInt* state, QelActionToken* slot, QelInt withdrawnState) {
  QelMutexLock(lock);
  if (*state != QEL_REMOTETOKEN_Present) {
    QelMutexUnlock(lock);
    return;
  }
  QelActionToken token = *slot;
  *slot = QelActionToken{};
  *state = withdrawnState;
  QelMutexUnlock(lock);
  QelSharedPtr_QelActionTokenImplDestruct(&token);
}

}  // namespace

QelRemoteParticipant* QelRemoteParticipantConstruct(QelRemoteParticipant* participant, const char* id,
                                                    const char* displayName, const char* userId,
                                                    const QelContact* contact, QelBool isLocal,
                                                    const QelVector_QelSourceDescription* sources,
                                                    QelConferenceMedia* media, QelRemoteSourceOwner* owner,
                                                    QelAllocator* allocator) {
  if (id == nullptr || *id == '\0') return nullptr;
  auto* p = static_cast<QelRemoteParticipantImpl*>(QelAllocatorAllocate(allocator, sizeof(QelRemoteParticipantImpl)));
  if (p == nullptr) return nullptr;
  new (p) QelRemoteParticipantImpl{};
  QelMutexConstruct(&p->lock);
  QelVector_QelRemoteSourceConstructDefault(&p->sources, allocator);
  p->selectedPosition = kQelRemoteParticipantNotSelected;
  p->isLocal = isLocal;
  p->isSelectable = true;
  p->media = media;
  p->owner = owner;
  p->allocator = allocator;
  if (!ParticipantFill(p, id, displayName, userId, contact, allocator)) {
    ParticipantDestroy(p, allocator);
    return nullptr;
  }
  if (!QelSharedPtr_QelRemoteParticipantImplConstruct(participant, p, ParticipantDestroy, allocator)) {
    ParticipantDestroy(p, allocator);
    return nullptr;
  }
  if (sources == nullptr) return participant;
  for (const QelSourceDescription* d = sources->begin; d != sources->end; ++d) {
    QelRemoteSource source{};
    if (!QelRemoteSourceConstruct(&source, d, participant, allocator) ||
        !QelVector_QelRemoteSourcePushBack(&p->sources, &source)) {
      if (source.ref != nullptr) {
        media->functions->unregisterRemoteSource(media, d);
        QelSharedPtr_QelRemoteSourceImplDestruct(&source);
      }
      QelVector_QelRemoteSource made;
      QelVector_QelRemoteSourceConstructDefault(&made, allocator);
      QelRemoteParticipantRemoveAllSources(participant, &made);
      QelVector_QelRemoteSourceDestruct(&made);
      QelSharedPtr_QelRemoteParticipantImplDestruct(participant);
      return nullptr;
    }
    QelSharedPtr_QelRemoteSourceImplDestruct(&source);
  }
  return participant;
}

const char* QelRemoteParticipantGetId(const QelRemoteParticipant* participant) {
  return QelStringCStr(&participant->object->id);
}

const QelString* QelRemoteParticipantGetIdString(const QelRemoteParticipant* participant) {
  return &participant->object->id;
}

const char* QelRemoteParticipantGetName(const QelRemoteParticipant* participant) {
  return QelStringCStr(&participant->object->displayName);
}

const QelString* QelRemoteParticipantGetUserId(const QelRemoteParticipant* participant) {
  return QelStringIsEmpty(&participant->object->userId) ? nullptr : &participant->object->userId;
}

const QelContact* QelRemoteParticipantGetContact(const QelRemoteParticipant* participant) {
  return participant->object->hasContact ? &participant->object->contact : nullptr;
}

QelBool QelRemoteParticipantIsLocal(const QelRemoteParticipant* participant) { return participant->object->isLocal; }

namespace {

QelBool ParticipantFlag(const QelRemoteParticipant* participant, QelBool QelRemoteParticipantImpl::*flag) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelBool value = p->*flag;
  QelMutexUnlock(&p->lock);
  return value;
}

}  // namespace

QelBool QelRemoteParticipantIsRecording(const QelRemoteParticipant* participant) {
  return ParticipantFlag(participant, &QelRemoteParticipantImpl::isRecording);
}

QelBool QelRemoteParticipantIsHidden(const QelRemoteParticipant* participant) {
  return ParticipantFlag(participant, &QelRemoteParticipantImpl::isHidden);
}

QelBool QelRemoteParticipantIsSelectable(const QelRemoteParticipant* participant) {
  return ParticipantFlag(participant, &QelRemoteParticipantImpl::isSelectable);
}

QelBool QelRemoteParticipantGetMediaFlag(const QelRemoteParticipant* participant) {
  return QelRemoteParticipantIsRecording(participant);
}

QelBool QelRemoteParticipantSetFlags(const QelRemoteParticipant* participant, QelBool recording, QelBool hidden,
                                     QelBool selectable) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelBool changed = p->isRecording != recording || p->isHidden != hidden || p->isSelectable != selectable;
  p->isRecording = recording;
  p->isHidden = hidden;
  p->isSelectable = selectable;
  QelMutexUnlock(&p->lock);
  return changed;
}

void QelRemoteParticipantSetUserData(const QelRemoteParticipant* participant, void* userData) {
  participant->object->userData = userData;
}

void* QelRemoteParticipantGetUserData(const QelRemoteParticipant* participant) { return participant->object->userData; }

void QelRemoteParticipantSetSelectedPosition(const QelRemoteParticipant* participant, QelInt position) {
  participant->object->selectedPosition = position;
}

QelInt QelRemoteParticipantGetSelectedPosition(const QelRemoteParticipant* participant) {
  return participant->object->selectedPosition;
}

QelBool QelRemoteParticipantGetSources(const QelRemoteParticipant* participant, QelVector_QelRemoteSource* sources) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelBool done = QelVector_QelRemoteSourceInsertRange(sources, sources->end, p->sources.begin, p->sources.end);
  QelMutexUnlock(&p->lock);
  return done;
}

QelBool QelRemoteParticipantAddSource(const QelRemoteParticipant* participant, const QelRemoteSource* source) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelBool done = QelVector_QelRemoteSourcePushBack(&p->sources, source);
  QelMutexUnlock(&p->lock);
  return done;
}

QelRemoteSource* QelRemoteParticipantAddSourceFromDescription(const QelRemoteParticipant* participant,
                                                              const QelSourceDescription* description,
                                                              QelRemoteSource* source) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  QelRemoteSource* result = nullptr;
  if (SourcesFind(&p->sources, p->sources.begin, &description->id) == nullptr &&
      QelRemoteSourceConstruct(source, description, participant, p->allocator)) {
    if (QelVector_QelRemoteSourcePushBack(&p->sources, source)) {
      result = source;
    } else {
      p->media->functions->unregisterRemoteSource(p->media, description);
      QelSharedPtr_QelRemoteSourceImplDestruct(source);
    }
  }
  QelMutexUnlock(&p->lock);
  return result;
}

QelRemoteSource* QelRemoteParticipantRemoveSource(const QelRemoteParticipant* participant, const char* sourceId,
                                                  QelRemoteSource* source) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  QelRemoteSource* result = nullptr;
  for (QelRemoteSource* s = p->sources.begin; s != p->sources.end; ++s) {
    if (QelStringCompareCStr(&s->object->description.id, sourceId) == 0) {
      QelSharedPtr_QelRemoteSourceImplConstructCopy(source, s);
      QelVector_QelRemoteSourceErase(&p->sources, s);
      result = source;
      break;
    }
  }
  QelMutexUnlock(&p->lock);
  return result;
}

void QelRemoteParticipantRemoveAllSources(const QelRemoteParticipant* participant, QelVector_QelRemoteSource* removed) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelSizeT kept = static_cast<QelSizeT>(removed->end - removed->begin);
  QelVector_QelRemoteSourceInsertRange(removed, removed->end, p->sources.begin, p->sources.end);
  QelVector_QelRemoteSourceClear(&p->sources);
  QelMutexUnlock(&p->lock);
  SourcesUnregister(p->media, removed->begin + kept, removed->end);
}

void QelRemoteParticipantUpdateSources(const QelRemoteParticipant* participant,
                                       const QelVector_QelSourceDescription* descriptions,
                                       QelVector_QelRemoteSource* added, QelVector_QelRemoteSource* removed,
                                       QelVector_QelRemoteSource* updated) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  const QelSizeT kept = static_cast<QelSizeT>(removed->end - removed->begin);
  QelVector_QelRemoteSourceInsertRange(removed, removed->end, p->sources.begin, p->sources.end);
  QelVector_QelRemoteSourceClear(&p->sources);
  for (const QelSourceDescription* d = descriptions->begin; d != descriptions->end; ++d) {
    QelRemoteSource* found = SourcesFind(removed, removed->begin + kept, &d->id);
    if (found != nullptr) {
      QelRemoteSourceSetSourceDescription(found, d);
      QelVector_QelRemoteSourcePushBack(updated, found);
      QelVector_QelRemoteSourcePushBack(&p->sources, found);
      QelVector_QelRemoteSourceErase(removed, found);
      continue;
    }
    QelRemoteSource source;
    if (!QelRemoteSourceConstruct(&source, d, participant, p->allocator)) continue;
    QelVector_QelRemoteSourcePushBack(added, &source);
    QelVector_QelRemoteSourcePushBack(&p->sources, &source);
    QelSharedPtr_QelRemoteSourceImplDestruct(&source);
  }
  QelMutexUnlock(&p->lock);
  SourcesUnregister(p->media, removed->begin + kept, removed->end);
}

void QelRemoteParticipantAnnounce(const QelRemoteParticipant* participant, const QelActionToken* ownerToken,
                                  QelActionTokenStartAction start, QelActionTokenEndAction end,
                                  QelAllocator* allocator) {
  QelRemoteParticipantImpl* p = participant->object;
  TokenAnnounce(&p->lock, &p->joinedTokenState, &p->joinedToken, [&](QelActionToken* token) {
    return QelActionTokenConstruct(token, ownerToken, nullptr, QelActionTokenUntyped(participant), start, end,
                                   allocator);
  });
}

QelActionToken* QelRemoteParticipantGetAnnouncement(const QelRemoteParticipant* participant, QelActionToken* token) {
  QelRemoteParticipantImpl* p = participant->object;
  return TokenGet(&p->lock, &p->joinedTokenState, &p->joinedToken, token);
}

void QelRemoteParticipantWithdraw(const QelRemoteParticipant* participant) {
  QelRemoteParticipantImpl* p = participant->object;
  TokenWithdraw(&p->lock, &p->joinedTokenState, &p->joinedToken, QEL_REMOTETOKEN_Withdrawn);
}

void QelRemoteParticipantAnnounceMedia(const QelRemoteParticipant* participant, const QelActionToken* joinedToken,
                                       const QelActionToken* ownerMediaToken, QelActionTokenStartAction start,
                                       QelActionTokenEndAction end, QelBool recording, QelBool hidden,
                                       QelBool selectable, QelAllocator* allocator) {
  QelRemoteParticipantImpl* p = participant->object;
  QelMutexLock(&p->lock);
  if (p->mediaTokenState == QEL_REMOTETOKEN_None) {
    p->isRecording = recording;
    p->isHidden = hidden;
    p->isSelectable = selectable;
  }
  QelMutexUnlock(&p->lock);
  TokenAnnounce(&p->lock, &p->mediaTokenState, &p->mediaToken, [&](QelActionToken* token) {
    return QelActionTokenConstruct(token, joinedToken, ownerMediaToken, QelActionTokenUntyped(participant), start, end,
                                   allocator);
  });
}

QelActionToken* QelRemoteParticipantGetMediaAnnouncement(const QelRemoteParticipant* participant,
                                                         QelActionToken* token) {
  QelRemoteParticipantImpl* p = participant->object;
  return TokenGet(&p->lock, &p->mediaTokenState, &p->mediaToken, token);
}

void QelRemoteParticipantWithdrawMedia(const QelRemoteParticipant* participant) {
  QelRemoteParticipantImpl* p = participant->object;
  TokenWithdraw(&p->lock, &p->mediaTokenState, &p->mediaToken, QEL_REMOTETOKEN_None);
}

QelRemoteSource* QelRemoteSourceConstruct(QelRemoteSource* source, const QelSourceDescription* description,
                                          const QelRemoteParticipant* participant, QelAllocator* allocator) {
  auto* s = static_cast<QelRemoteSourceImpl*>(QelAllocatorAllocate(allocator, sizeof(QelRemoteSourceImpl)));
  if (s == nullptr) return nullptr;
  new (s) QelRemoteSourceImpl{};
  QelMutexConstruct(&s->lock);
  if (!QelSourceDescriptionConstructCopy(&s->description, description)) {
    QelMutexDestruct(&s->lock);
    QelAllocatorDeallocate(allocator, s, sizeof *s);
    return nullptr;
  }
  QelSharedPtr_QelRemoteParticipantImplConstructCopy(&s->participant, participant);
  s->media = participant->object->media;
  s->owner = participant->object->owner;
  s->allocator = allocator;
  if (!QelSharedPtr_QelRemoteSourceImplConstruct(source, s, SourceDestroy, allocator)) {
    s->owner = nullptr;
    SourceDestroy(s, allocator);
    return nullptr;
  }
  auto* registration = static_cast<QelRemoteSource*>(QelAllocatorAllocate(allocator, sizeof(QelRemoteSource)));
  if (registration != nullptr) {
    QelSharedPtr_QelRemoteSourceImplConstructCopy(registration, source);
    if (s->media->functions->registerRemoteSource(s->media, &s->description, registration,
                                                  QelRemoteParticipantGetName(participant))) {
      return source;
    }
    QelSharedPtr_QelRemoteSourceImplDestruct(registration);
    QelAllocatorDeallocate(allocator, registration, sizeof *registration);
  }
  QelSharedPtr_QelRemoteSourceImplDestruct(source);
  *source = QelRemoteSource{};
  return nullptr;
}

void QelRemoteSourceReleaseRegistration(QelRemoteSource* registration) {
  QelAllocator* allocator = registration->object->allocator;
  QelSharedPtr_QelRemoteSourceImplDestruct(registration);
  QelAllocatorDeallocate(allocator, registration, sizeof *registration);
}

const QelSourceDescription* QelRemoteSourceGetSourceDescription(const QelRemoteSource* source) {
  return &source->object->description;
}

// The id stays as it is: it is what the update matched the source by, and
// readers on other threads take it without the lock. The other members are
// built aside with the stored description's allocator and swapped in, so
// the lock is held for no allocation.
void QelRemoteSourceSetSourceDescription(const QelRemoteSource* source, const QelSourceDescription* description) {
  QelRemoteSourceImpl* s = source->object;
  QelSourceDescription fresh;
  if (QelSourceDescriptionConstruct(&fresh, description->type, &description->id, s->description.allocator) == nullptr) {
    return;
  }
  if (QelSourceDescriptionAssign(&fresh, description) == nullptr) {
    QelSourceDescriptionDestruct(&fresh);
    return;
  }
  QelMutexLock(&s->lock);
  QelSourceDescription* d = &s->description;
  QelStringSwap(&d->name, &fresh.name);
  d->type = fresh.type;
  QelStringSwap(&d->signal, &fresh.signal);
  QelSourceRemoteControlSwap(&d->remoteControl, &fresh.remoteControl);
  QelVector_QelPair_QelString__QelStringSwap(&d->parameters, &fresh.parameters);
  QelVector_QelSourceSsrcSwap(&d->ssrcs, &fresh.ssrcs);
  d->dynamic = fresh.dynamic;
  QelMutexUnlock(&s->lock);
  QelSourceDescriptionDestruct(&fresh);
}

QelSourceDescription* QelRemoteSourceCopySourceDescription(const QelRemoteSource* source, QelSourceDescription* copy) {
  QelRemoteSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  QelSourceDescription* result = QelSourceDescriptionConstructCopy(copy, &s->description);
  QelMutexUnlock(&s->lock);
  return result;
}

const char* QelRemoteSourceGetId(const QelRemoteSource* source) {
  return QelStringCStr(&source->object->description.id);
}

QelSourceType QelRemoteSourceGetType(const QelRemoteSource* source) {
  QelRemoteSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelSourceType type = s->description.type;
  QelMutexUnlock(&s->lock);
  return type;
}

const QelSourceSsrc* QelRemoteSourceGetPrimarySsrc(const QelRemoteSource* source) {
  const QelVector_QelSourceSsrc* ssrcs = &source->object->description.ssrcs;
  return ssrcs->begin != ssrcs->end ? ssrcs->begin : nullptr;
}

const QelRemoteParticipant* QelRemoteSourceGetParticipant(const QelRemoteSource* source) {
  return &source->object->participant;
}

QelBool QelRemoteSourceHasCameraControl(const QelRemoteSource* source) {
  QelRemoteSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool controllable = !QelStringIsEmpty(&s->description.remoteControl.name);
  QelMutexUnlock(&s->lock);
  return controllable;
}

QelBool QelRemoteSourceIsControllable(const QelRemoteSource* source) { return QelRemoteSourceHasCameraControl(source); }

QelBool QelRemoteSourceGetStatistics(const QelRemoteSource* source, QelClientReceiverStatistics* statistics) {
  QelConferenceMedia* media = source->object->media;
  if (media == nullptr || media->functions->getReceiverStatistics == nullptr) return false;
  return media->functions->getReceiverStatistics(media, &source->object->description, statistics);
}

QelBool QelRemoteSourceGetMediaCodec(const QelRemoteSource* source, QelMediaCodec* codec) {
  QelConferenceMedia* media = source->object->media;
  if (media == nullptr || media->functions->getReceiverCodec == nullptr) return false;
  return media->functions->getReceiverCodec(media, &source->object->description, codec);
}

QelBool QelRemoteSourceSetSelected(const QelRemoteSource* source, QelBool selected) {
  QelConferenceMedia* media = source->object->media;
  if (media == nullptr || media->functions->setReceiverSelected == nullptr) return false;
  return media->functions->setReceiverSelected(media, &source->object->description, selected);
}

QelBool QelRemoteSourceShow(const QelRemoteSource* source, const QelShowParameters* parameters) {
  QelRemoteSourceOwner* owner = source->object->owner;
  return owner->functions->show(owner, source, parameters);
}

QelBool QelRemoteSourceShowAuto(const QelRemoteSource* source) {
  QelRemoteSourceOwner* owner = source->object->owner;
  return owner->functions->showAuto(owner, source);
}

QelBool QelRemoteSourceHide(const QelRemoteSource* source) {
  QelRemoteSourceOwner* owner = source->object->owner;
  return owner->functions->hide(owner, source);
}

QelBool QelRemoteSourceControlCamera(const QelRemoteSource* source, const QelCameraControlAction* action) {
  QelRemoteSourceOwner* owner = source->object->owner;
  return owner->functions->controlCamera(owner, source, action);
}

void QelRemoteSourceSetUserData(const QelRemoteSource* source, void* userData) { source->object->userData = userData; }

void* QelRemoteSourceGetUserData(const QelRemoteSource* source) { return source->object->userData; }

void QelRemoteSourceAnnounce(const QelRemoteSource* source, const QelActionToken* participantToken,
                             const QelActionToken* participantMediaToken, QelActionTokenStartAction start,
                             QelActionTokenEndAction end, QelAllocator* allocator) {
  QelRemoteSourceImpl* s = source->object;
  TokenAnnounce(&s->lock, &s->tokenState, &s->token, [&](QelActionToken* token) {
    return QelActionTokenConstruct(token, participantToken, participantMediaToken, QelActionTokenUntyped(source), start,
                                   end, allocator);
  });
}

QelActionToken* QelRemoteSourceGetAnnouncement(const QelRemoteSource* source, QelActionToken* token) {
  QelRemoteSourceImpl* s = source->object;
  return TokenGet(&s->lock, &s->tokenState, &s->token, token);
}

void QelRemoteSourceWithdraw(const QelRemoteSource* source) {
  QelRemoteSourceImpl* s = source->object;
  TokenWithdraw(&s->lock, &s->tokenState, &s->token, QEL_REMOTETOKEN_Withdrawn);
}
