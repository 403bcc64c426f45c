// How a room turns participant notifications and conference information into
// remote participants and sources with their reports, and keeps the
// selection with a slot number for each selected participant.
#include "Client/Conference/Private/QelRoomInternal.h"

#include <algorithm>

namespace {

const QelRemoteParticipant* ParticipantsSubject(const QelSharedPtr_void* subject) {
  return reinterpret_cast<const QelRemoteParticipant*>(subject);
}

const QelRemoteSource* ParticipantsSourceSubject(const QelSharedPtr_void* subject) {
  return reinterpret_cast<const QelRemoteSource*>(subject);
}

void ParticipantsAdded(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::participantAdded, ParticipantsSubject(subject));
}

void ParticipantsRemoved(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::participantRemoved,
                ParticipantsSubject(&token->subject));
}

void ParticipantsMediaEnable(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::remoteMediaEnable, ParticipantsSubject(subject));
}

void ParticipantsMediaDisable(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::remoteMediaDisable,
                ParticipantsSubject(&token->subject));
}

void ParticipantsSourceAdded(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
  const QelRemoteSource* source = ParticipantsSourceSubject(subject);
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::remoteSourceAdded,
                QelRemoteSourceGetParticipant(source), source);
}

void ParticipantsSourceRemoved(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
  const QelRemoteSource* source = ParticipantsSourceSubject(&token->subject);
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::remoteSourceRemoved,
                QelRemoteSourceGetParticipant(source), source);
}

QelRemoteParticipant* ParticipantsFindEntry(QelRoomImpl* room, const QelString* id) {
  for (QelRemoteParticipant* p = room->participants.begin; p != room->participants.end; ++p) {
    if (QelStringEqual(QelRemoteParticipantGetIdString(p), id)) return p;
  }
  return nullptr;
}

QelSessionSource* ParticipantsFindPending(QelRoomImpl* room, const QelString* id) {
  for (QelSessionSource* s = room->pendingConferenceInfo.begin; s != room->pendingConferenceInfo.end; ++s) {
    if (QelStringEqual(&s->id, id)) return s;
  }
  return nullptr;
}

// At most the first descriptions a participant may have; the view shares
// the record's storage.
QelVector_QelSourceDescription ParticipantsBoundedSources(const QelSessionSource* information) {
  QelVector_QelSourceDescription view = information->sources;
  if (static_cast<QelSizeT>(view.end - view.begin) > kQelRoomMaxSourcesPerParticipant) {
    view.end = view.begin + kQelRoomMaxSourcesPerParticipant;
  }
  return view;
}

void ParticipantsAdd(QelRoomImpl* room, const QelSessionParticipant* record) {
  QelMutexLock(&room->lock);
  const QelBool known = ParticipantsFindEntry(room, &record->id) != nullptr;
  const QelBool full =
      static_cast<QelSizeT>(room->participants.end - room->participants.begin) >= kQelRoomMaxParticipants;
  QelMutexUnlock(&room->lock);
  if (known || full) return;

  QelRemoteParticipant participant{};
  if (!QelRemoteParticipantConstruct(&participant, QelStringCStr(&record->id), QelStringCStr(&record->displayName),
                                     record->userIdPresent ? QelStringCStr(&record->userId) : nullptr,
                                     record->contactPresent ? &record->contact : nullptr, record->local, nullptr,
                                     room->media, &room->remoteSourceListener, room->allocator)) {
    return;
  }
  QelSessionSource found;
  QelBool hasInformation = false;
  QelActionToken entered{};
  QelMutexLock(&room->lock);
  // Another thread may have added it meanwhile: the first one stays.
  const QelBool inserted = ParticipantsFindEntry(room, &record->id) == nullptr &&
                           QelVector_QelRemoteParticipantPushBack(&room->participants, &participant);
  if (inserted) {
    QelSessionSource* pending = ParticipantsFindPending(room, &record->id);
    if (pending != nullptr) {
      hasInformation = QelSessionSourceConstructCopy(&found, pending) != nullptr;
      QelVector_QelSessionSourceErase(&room->pendingConferenceInfo, pending);
    }
    QelSharedPtr_QelActionTokenImplConstructCopy(&entered, &room->enteredToken);
  }
  QelMutexUnlock(&room->lock);
  if (inserted && entered.ref != nullptr) {
    QelRemoteParticipantAnnounce(&participant, &entered, ParticipantsAdded, ParticipantsRemoved, room->allocator);
    if (hasInformation) QelRoomImplUpdateSources(room, &found, true);
  }
  if (hasInformation) QelSessionSourceDestruct(&found);
  QelSharedPtr_QelActionTokenImplDestruct(&entered);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

// Reports about a known participant whose joined token is present.
template <class Slot, class... Args>
void ParticipantsReportAnnounced(QelRoomImpl* room, const QelString* id, Slot QelClientUserCallbacks::*slot,
                                 Args... args) {
  QelRemoteParticipant participant{};
  QelMutexLock(&room->lock);
  const QelBool known = QelRoomImplFindParticipant(room, id, &participant) != nullptr;
  QelMutexUnlock(&room->lock);
  if (!known) return;
  QelActionToken joined{};
  if (QelRemoteParticipantGetAnnouncement(&participant, &joined)) {
    QelRoomReport(room, slot, static_cast<const QelRemoteParticipant*>(&participant), args...);
    QelSharedPtr_QelActionTokenImplDestruct(&joined);
  }
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void ParticipantsRemove(QelRoomImpl* room, const QelString* id) {
  QelRemoteParticipant participant{};
  QelMutexLock(&room->lock);
  QelRemoteParticipant* entry = ParticipantsFindEntry(room, id);
  if (entry != nullptr) {
    participant = *entry;
    *entry = QelRemoteParticipant{};
    QelVector_QelRemoteParticipantErase(&room->participants, entry);
  }
  QelMutexUnlock(&room->lock);
  if (participant.ref == nullptr) return;
  QelRoomImplWithdrawParticipant(room, &participant, true);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void ParticipantsWithdrawSources(QelVector_QelRemoteSource* sources) {
  for (QelRemoteSource* s = sources->begin; s != sources->end; ++s) QelRemoteSourceWithdraw(s);
}

// An id named twice counts once: the selection holds each participant in
// one slot.
QelBool ParticipantsIsCandidate(QelRoomImpl* room, const QelRemoteParticipant* participant) {
  for (const QelRoomSelectedParticipant* c = room->selectionCandidates.begin; c != room->selectionCandidates.end; ++c) {
    if (c->participant.object == participant->object) return true;
  }
  return false;
}

QelBool ParticipantsSelectedLess(const QelRoomSelectedParticipant& a, const QelRoomSelectedParticipant& b) {
  return QelStringCompare(QelRemoteParticipantGetIdString(&a.participant),
                          QelRemoteParticipantGetIdString(&b.participant)) < 0;
}

// The change list between two selections sorted by id: entries only in the
// new one at once as they are, then in id order the pairs whose slot moved,
// then the entries that left (slot -1).
void ParticipantsDiff(const QelVector_QelRoomSelectedParticipant* previous,
                      const QelVector_QelRoomSelectedParticipant* next, QelVector_QelRoomSelectedParticipant* changes,
                      QelAllocator* allocator) {
  QelVector_QelRoomSelectedParticipant moved, left;
  QelVector_QelRoomSelectedParticipantConstructDefault(&moved, allocator);
  QelVector_QelRoomSelectedParticipantConstructDefault(&left, allocator);
  const QelRoomSelectedParticipant* o = previous->begin;
  const QelRoomSelectedParticipant* n = next->begin;
  while (o != previous->end || n != next->end) {
    if (o == previous->end || (n != next->end && ParticipantsSelectedLess(*n, *o))) {
      QelVector_QelRoomSelectedParticipantPushBack(changes, n++);
    } else if (n == next->end || ParticipantsSelectedLess(*o, *n)) {
      QelRoomSelectedParticipant gone;
      QelRoomSelectedParticipantConstructCopy(&gone, o++);
      gone.previousSlot = gone.slot;
      gone.slot = -1;
      QelVector_QelRoomSelectedParticipantPushBack(&left, &gone);
      QelRoomSelectedParticipantDestruct(&gone);
    } else {
      if (o->slot != n->slot) {
        QelRoomSelectedParticipant move;
        QelRoomSelectedParticipantConstructCopy(&move, n);
        move.previousSlot = o->slot;
        QelVector_QelRoomSelectedParticipantPushBack(&moved, &move);
        QelRoomSelectedParticipantDestruct(&move);
      }
      ++o;
      ++n;
    }
  }
  QelVector_QelRoomSelectedParticipantInsertRange(changes, changes->end, moved.begin, moved.end);
  QelVector_QelRoomSelectedParticipantInsertRange(changes, changes->end, left.begin, left.end);
  QelVector_QelRoomSelectedParticipantDestruct(&left);
  QelVector_QelRoomSelectedParticipantDestruct(&moved);
}

}  // namespace

QelRemoteParticipant* QelRoomImplFindParticipant(QelRoomImpl* room, const QelString* id,
                                                 QelRemoteParticipant* participant) {
  QelRemoteParticipant* entry = ParticipantsFindEntry(room, id);
  if (entry == nullptr) return nullptr;
  return QelSharedPtr_QelRemoteParticipantImplConstructCopy(participant, entry);
}

void QelRoomImplWithdrawParticipant(QelRoomImpl* room, const QelRemoteParticipant* participant, QelBool leaving) {
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, room->allocator);
  QelRemoteParticipantRemoveAllSources(participant, &sources);
  ParticipantsWithdrawSources(&sources);
  QelVector_QelRemoteSourceDestruct(&sources);
  QelRemoteParticipantWithdrawMedia(participant);
  if (leaving) QelRemoteParticipantWithdraw(participant);
}

void QelRoomImplParticipantsChanged(QelRoomImpl* room, const QelVector_QelSessionParticipant* added,
                                    const QelVector_QelSessionParticipant* updated,
                                    const QelVector_QelSessionParticipant* removed) {
  if (added != nullptr) {
    for (const QelSessionParticipant* p = added->begin; p != added->end; ++p) ParticipantsAdd(room, p);
  }
  if (updated != nullptr) {
    for (const QelSessionParticipant* p = updated->begin; p != updated->end; ++p) {
      ParticipantsReportAnnounced(room, &p->id, &QelClientUserCallbacks::participantUpdated);
    }
  }
  if (removed != nullptr) {
    for (const QelSessionParticipant* p = removed->begin; p != removed->end; ++p) ParticipantsRemove(room, &p->id);
  }
}

void QelRoomImplParticipantStateChanged(QelRoomImpl* room, const QelString* id, QelInt value) {
  ParticipantsReportAnnounced(room, id, &QelClientUserCallbacks::participantStateChanged, value);
}

void QelRoomImplUpdateSources(QelRoomImpl* room, const QelSessionSource* information, QelBool full) {
  QelRemoteParticipant participant{};
  QelMutexLock(&room->lock);
  if (QelRoomImplFindParticipant(room, &information->id, &participant) == nullptr) {
    QelSessionSource* pending = ParticipantsFindPending(room, &information->id);
    if (pending == nullptr) {
      if (static_cast<QelSizeT>(room->pendingConferenceInfo.end - room->pendingConferenceInfo.begin) <
          kQelRoomMaxPendingParticipants) {
        QelVector_QelSessionSourcePushBack(&room->pendingConferenceInfo, information);
      }
    } else if (full) {
      QelSessionSourceAssign(pending, information);
    } else {
      QelVector_QelSourceDescriptionAssign(&pending->sources, &information->sources);
      pending->recording = information->recording;
      pending->hidden = information->hidden;
      pending->selectable = information->selectable;
    }
    QelMutexUnlock(&room->lock);
    return;
  }
  QelActionToken roomMedia{};
  QelSharedPtr_QelActionTokenImplConstructCopy(&roomMedia, &room->mediaToken);
  QelMutexUnlock(&room->lock);

  QelActionToken joined{};
  if (!QelRemoteParticipantGetAnnouncement(&participant, &joined)) {
    QelSharedPtr_QelActionTokenImplDestruct(&roomMedia);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
    return;
  }
  QelBool flagsChanged = false;
  if (full) {
    if (roomMedia.ref != nullptr) {
      QelRemoteParticipantAnnounceMedia(&participant, &joined, &roomMedia, ParticipantsMediaEnable,
                                        ParticipantsMediaDisable, information->recording, information->hidden,
                                        information->selectable, room->allocator);
    }
  } else {
    flagsChanged = QelRemoteParticipantSetFlags(&participant, information->recording, information->hidden,
                                                information->selectable);
  }
  QelVector_QelRemoteSource added, removed, updated;
  QelVector_QelRemoteSourceConstructDefault(&added, room->allocator);
  QelVector_QelRemoteSourceConstructDefault(&removed, room->allocator);
  QelVector_QelRemoteSourceConstructDefault(&updated, room->allocator);
  const QelVector_QelSourceDescription descriptions = ParticipantsBoundedSources(information);
  QelRemoteParticipantUpdateSources(&participant, &descriptions, &added, &removed, &updated);
  ParticipantsWithdrawSources(&removed);

  QelActionToken media{};
  if ((flagsChanged || added.begin != added.end || updated.begin != updated.end) &&
      QelRemoteParticipantGetMediaAnnouncement(&participant, &media)) {
    if (flagsChanged) {
      QelRoomReport(room, &QelClientUserCallbacks::sourcesUpdated,
                    static_cast<const QelRemoteParticipant*>(&participant));
    }
    for (QelRemoteSource* s = added.begin; s != added.end; ++s) {
      QelRemoteSourceAnnounce(s, &joined, &media, ParticipantsSourceAdded, ParticipantsSourceRemoved, room->allocator);
    }
    for (QelRemoteSource* s = updated.begin; s != updated.end; ++s) {
      QelActionToken token{};
      if (!QelRemoteSourceGetAnnouncement(s, &token)) continue;
      QelRoomReport(room, &QelClientUserCallbacks::remoteSourceUpdated,
                    static_cast<const QelRemoteParticipant*>(&participant), static_cast<const QelRemoteSource*>(s));
      QelSharedPtr_QelActionTokenImplDestruct(&token);
    }
  }
  QelSharedPtr_QelActionTokenImplDestruct(&media);
  QelVector_QelRemoteSourceDestruct(&updated);
  QelVector_QelRemoteSourceDestruct(&removed);
  QelVector_QelRemoteSourceDestruct(&added);
  QelSharedPtr_QelActionTokenImplDestruct(&joined);
  QelSharedPtr_QelActionTokenImplDestruct(&roomMedia);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void QelRoomImplClearSources(QelRoomImpl* room, const QelString* id) {
  QelRemoteParticipant participant{};
  QelMutexLock(&room->lock);
  if (QelRoomImplFindParticipant(room, id, &participant) == nullptr) {
    QelSessionSource* pending = ParticipantsFindPending(room, id);
    if (pending != nullptr) QelVector_QelSessionSourceErase(&room->pendingConferenceInfo, pending);
    QelMutexUnlock(&room->lock);
    return;
  }
  QelMutexUnlock(&room->lock);
  QelActionToken joined{};
  if (QelRemoteParticipantGetAnnouncement(&participant, &joined)) {
    QelRoomImplWithdrawParticipant(room, &participant, false);
    QelSharedPtr_QelActionTokenImplDestruct(&joined);
  } else {
    QelRemoteParticipantWithdrawMedia(&participant);
  }
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void QelRoomImplSelectedParticipantsChanged(QelRoomImpl* room, const QelString* ids, QelUint count) {
  QelMutexLock(&room->lock);
  if (room->membershipState != QEL_ROOMMEMBERSHIPSTATE_Entered) {
    QelMutexUnlock(&room->lock);
    return;
  }
  QelVector_QelRoomSelectedParticipantClear(&room->selectionCandidates);
  // Every candidate must be a known participant, so no more can count than
  // the room may hold, whatever count the technology gives.
  const QelSizeT bounded = std::min<QelSizeT>(count, kQelRoomMaxParticipants);
  for (QelSizeT i = 0; i < bounded; ++i) {
    QelRoomSelectedParticipant entry{};
    entry.slot = -1;
    entry.previousSlot = -1;
    if (QelRoomImplFindParticipant(room, &ids[i], &entry.participant) != nullptr &&
        !ParticipantsIsCandidate(room, &entry.participant) &&
        QelRemoteParticipantGetAnnouncement(&entry.participant, &entry.joinedToken) != nullptr) {
      QelVector_QelRoomSelectedParticipantPushBack(&room->selectionCandidates, &entry);
    }
    QelRoomSelectedParticipantDestruct(&entry);
  }
  QelRoomImplRecomputeSelection(room);
}

void QelRoomImplRecomputeSelection(QelRoomImpl* room) {
  if (room->recomputeRunning) {
    room->recomputeAgain = true;
    QelMutexUnlock(&room->lock);
    return;
  }
  room->recomputeRunning = true;
  do {
    room->recomputeAgain = false;
    QelVector_QelRoomSelectedParticipant next, changes;
    QelVector_QelRoomSelectedParticipantConstructDefault(&next, room->allocator);
    QelVector_QelRoomSelectedParticipantConstructDefault(&changes, room->allocator);
    for (const QelRoomSelectedParticipant* c = room->selectionCandidates.begin;
         c != room->selectionCandidates.end && static_cast<QelSizeT>(next.end - next.begin) < room->maxVideoSources;
         ++c) {
      if (QelRemoteParticipantIsLocal(&c->participant)) continue;
      QelRoomSelectedParticipant* added = QelVector_QelRoomSelectedParticipantInsert(&next, next.end, c);
      if (added != nullptr) added->slot = static_cast<QelInt>(added - next.begin);
    }
    std::sort(next.begin, next.end, ParticipantsSelectedLess);
    ParticipantsDiff(&room->currentSelection, &next, &changes, room->allocator);
    QelVector_QelRoomSelectedParticipantSwap(&room->currentSelection, &next);
    const QelSizeT selectionSize = static_cast<QelSizeT>(room->currentSelection.end - room->currentSelection.begin);
    QelMutexUnlock(&room->lock);
    if (changes.begin != changes.end) {
      QelRoomReport(room, &QelClientUserCallbacks::selectedParticipantsChanged,
                    static_cast<const QelRoomSelectedParticipant*>(changes.begin),
                    static_cast<QelSizeT>(changes.end - changes.begin), selectionSize);
    }
    QelVector_QelRoomSelectedParticipantDestruct(&changes);
    QelVector_QelRoomSelectedParticipantDestruct(&next);
    QelMutexLock(&room->lock);
  } while (room->recomputeAgain);
  room->recomputeRunning = false;
  QelMutexUnlock(&room->lock);
}
