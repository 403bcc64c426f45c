#include "Client/Conference/QelClientConferenceView.h"

#include "Os/QelRefCount.h"

#include <cstddef>
#include <new>

namespace {

enum : QelInt { kConferenceAdded = 0, kConferenceRemoved = 1, kConferenceUpdated = 2 };
enum : QelInt { kConferenceNoEvent = 0, kConferenceJoined = 1, kConferenceLeft = 2, kConferenceEnded = 3 };
constexpr QelInt kConferenceNotSelected = static_cast<QelInt>(kQelClientConferenceMaxOrder);
// A selection of 24 changes at most twice: each participant moves once and
// each old position is given up once.
constexpr QelSizeT kConferenceMaxChanges = 2 * kQelClientConferenceMaxOrder;

struct ConferenceEntry {
  QelRemoteParticipant participant;
  QelInt kind;
  QelVector_QelRemoteSource added;
  QelVector_QelRemoteSource removed;
  QelVector_QelRemoteSource updated;
  ConferenceEntry* next;
};

}  // namespace

struct QelClientConferenceUpdate {
  ConferenceEntry* first;
  ConferenceEntry* last;
  QelRemoteParticipant changed[kConferenceMaxChanges];
  QelInt oldPositions[kConferenceMaxChanges];
  QelInt newPositions[kConferenceMaxChanges];
  QelSizeT changes;
  QelSizeT selectionCount;
  QelInt event;
  QelInt value;
  QelClientConferenceUpdate* next;
  QelAllocator* allocator;
};

namespace {

QelClientConference* ConferenceFrom(QelConferenceSessionListener* listener) {
  return reinterpret_cast<QelClientConference*>(reinterpret_cast<char*>(listener) -
                                                offsetof(QelClientConference, listener));
}

QelClientConferenceUpdate* ConferenceUpdateMake(QelClientConference* conference) {
  auto* update = static_cast<QelClientConferenceUpdate*>(
      QelAllocatorAllocate(conference->allocator, sizeof(QelClientConferenceUpdate)));
  if (update == nullptr) return nullptr;
  new (update) QelClientConferenceUpdate{};
  update->allocator = conference->allocator;
  return update;
}

void ConferenceUpdateFree(QelClientConferenceUpdate* update) {
  for (ConferenceEntry* e = update->first; e != nullptr;) {
    ConferenceEntry* next = e->next;
    QelVector_QelRemoteSourceDestruct(&e->updated);
    QelVector_QelRemoteSourceDestruct(&e->removed);
    QelVector_QelRemoteSourceDestruct(&e->added);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&e->participant);
    QelAllocatorDeallocate(update->allocator, e, sizeof *e);
    e = next;
  }
  for (QelSizeT i = 0; i < update->changes; ++i) QelSharedPtr_QelRemoteParticipantImplDestruct(&update->changed[i]);
  QelAllocatorDeallocate(update->allocator, update, sizeof *update);
}

// Null without memory: the entry is dropped, the rest of the update goes on.
ConferenceEntry* ConferenceEntryAdd(QelClientConferenceUpdate* update, const QelRemoteParticipant* participant,
                                    QelInt kind) {
  if (update == nullptr) return nullptr;
  auto* entry = static_cast<ConferenceEntry*>(QelAllocatorAllocate(update->allocator, sizeof(ConferenceEntry)));
  if (entry == nullptr) return nullptr;
  new (entry) ConferenceEntry{};
  QelSharedPtr_QelRemoteParticipantImplConstructCopy(&entry->participant, participant);
  entry->kind = kind;
  QelVector_QelRemoteSourceConstructDefault(&entry->added, update->allocator);
  QelVector_QelRemoteSourceConstructDefault(&entry->removed, update->allocator);
  QelVector_QelRemoteSourceConstructDefault(&entry->updated, update->allocator);
  (update->last != nullptr ? update->last->next : update->first) = entry;
  update->last = entry;
  return entry;
}

void ConferenceChange(QelClientConferenceUpdate* update, const QelRemoteParticipant* participant, QelInt from,
                      QelInt to) {
  if (update == nullptr || update->changes == kConferenceMaxChanges) return;
  QelSharedPtr_QelRemoteParticipantImplConstructCopy(&update->changed[update->changes], participant);
  update->oldPositions[update->changes] = from;
  update->newPositions[update->changes] = to;
  ++update->changes;
}

// Called with the lock held.
void ConferenceRecompute(QelClientConference* conference, QelClientConferenceUpdate* update) {
  const QelSizeT orderSize = QelVector_QelRemoteParticipantSize(&conference->order);
  QelVector_QelRemoteParticipant collected;
  QelVector_QelRemoteParticipantConstructDefault(&collected, conference->allocator);
  for (const QelRemoteParticipant* p = conference->order.begin;
       p != conference->order.end && QelVector_QelRemoteParticipantSize(&collected) < conference->maxSelected; ++p) {
    const QelInt mode = conference->selectionMode;
    if (QelRemoteParticipantIsLocal(p) && !(mode == 0 || (mode == 2 && orderSize == 1))) continue;
    QelVector_QelRemoteParticipantPushBack(&collected, p);
  }
  bool kept[kQelClientConferenceMaxOrder] = {};
  QelInt position = 0;
  for (const QelRemoteParticipant* p = collected.begin; p != collected.end; ++p, ++position) {
    const QelInt old = QelRemoteParticipantGetSelectedPosition(p);
    if (old == kConferenceNotSelected) {
      ConferenceChange(update, p, kConferenceNotSelected, position);
    } else {
      if (old != position) ConferenceChange(update, p, old, position);
      if (old >= 0 && old < kConferenceNotSelected) kept[old] = true;
    }
    QelRemoteParticipantSetSelectedPosition(p, position);
  }
  position = 0;
  for (const QelRemoteParticipant* p = conference->selected.begin; p != conference->selected.end; ++p, ++position) {
    if (kept[position]) continue;
    ConferenceChange(update, p, position, kConferenceNotSelected);
    QelRemoteParticipantSetSelectedPosition(p, kConferenceNotSelected);
  }
  QelVector_QelRemoteParticipantSwap(&conference->selected, &collected);
  QelVector_QelRemoteParticipantDestruct(&collected);
  if (update != nullptr) update->selectionCount = QelVector_QelRemoteParticipantSize(&conference->selected);
}

// Called with the lock held: the participant leaves the map and the order,
// its sources go into a removal entry. True when it was selected.
bool ConferenceRemoveAt(QelClientConference* conference, QelRemoteParticipant* at, QelClientConferenceUpdate* update) {
  QelRemoteParticipant participant = *at;
  *at = QelRemoteParticipant{};
  QelVector_QelRemoteParticipantErase(&conference->participants, at);
  for (QelRemoteParticipant* o = conference->order.begin; o != conference->order.end; ++o) {
    if (o->object != participant.object) continue;
    QelSharedPtr_QelRemoteParticipantImplDestruct(o);
    *o = QelRemoteParticipant{};
    QelVector_QelRemoteParticipantErase(&conference->order, o);
    break;
  }
  ConferenceEntry* entry = ConferenceEntryAdd(update, &participant, kConferenceRemoved);
  QelVector_QelRemoteSource removed;
  QelVector_QelRemoteSourceConstructDefault(&removed, conference->allocator);
  QelRemoteParticipantRemoveAllSources(&participant, entry != nullptr ? &entry->removed : &removed);
  QelVector_QelRemoteSourceDestruct(&removed);
  const bool selected = QelRemoteParticipantGetSelectedPosition(&participant) != kConferenceNotSelected;
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
  return selected;
}

// Every participant leaves; the selection empties.
void ConferenceRemoveAll(QelClientConference* conference, QelClientConferenceUpdate* update) {
  while (conference->participants.begin != conference->participants.end) {
    ConferenceRemoveAt(conference, conference->participants.end - 1, update);
  }
  ConferenceRecompute(conference, update);
}

QelRemoteParticipant* ConferenceFind(QelClientConference* conference, const char* id) {
  for (QelRemoteParticipant* p = conference->participants.begin; p != conference->participants.end; ++p) {
    if (QelStringEqualCStr(QelRemoteParticipantGetIdString(p), id)) return p;
  }
  return nullptr;
}

void ConferenceAdd(QelClientConference* conference, const QelConferenceMember* member,
                   QelClientConferenceUpdate* update) {
  if (QelVector_QelRemoteParticipantSize(&conference->participants) >= kQelClientConferenceMaxParticipants) return;
  QelRemoteParticipant participant{};
  if (QelRemoteParticipantConstruct(&participant, member->id, member->displayName, "", nullptr, member->isLocal,
                                    member->sources, conference->media, conference->sourceOwner,
                                    conference->allocator) == nullptr) {
    return;
  }
  QelRemoteParticipantSetFlags(&participant, member->recording, member->hidden, member->selectable);
  if (QelVector_QelRemoteParticipantPushBack(&conference->participants, &participant)) {
    ConferenceEntry* entry = ConferenceEntryAdd(update, &participant, kConferenceAdded);
    if (entry != nullptr) QelRemoteParticipantGetSources(&participant, &entry->added);
  } else {
    QelVector_QelRemoteSource removed;
    QelVector_QelRemoteSourceConstructDefault(&removed, conference->allocator);
    QelRemoteParticipantRemoveAllSources(&participant, &removed);
    QelVector_QelRemoteSourceDestruct(&removed);
  }
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

void ConferenceUpdateOne(QelClientConference* conference, const QelRemoteParticipant* participant,
                         const QelConferenceMember* member, QelClientConferenceUpdate* update) {
  ConferenceEntry* entry = ConferenceEntryAdd(update, participant, kConferenceUpdated);
  QelVector_QelRemoteSource added, removed, updated;
  QelVector_QelRemoteSourceConstructDefault(&added, conference->allocator);
  QelVector_QelRemoteSourceConstructDefault(&removed, conference->allocator);
  QelVector_QelRemoteSourceConstructDefault(&updated, conference->allocator);
  QelVector_QelSourceDescription none;
  QelVector_QelSourceDescriptionConstructDefault(&none, conference->allocator);
  QelRemoteParticipantUpdateSources(
      participant, member->sources != nullptr ? member->sources : &none, entry != nullptr ? &entry->added : &added,
      entry != nullptr ? &entry->removed : &removed, entry != nullptr ? &entry->updated : &updated);
  QelVector_QelSourceDescriptionDestruct(&none);
  QelVector_QelRemoteSourceDestruct(&updated);
  QelVector_QelRemoteSourceDestruct(&removed);
  QelVector_QelRemoteSourceDestruct(&added);
  QelRemoteParticipantSetFlags(participant, member->recording, member->hidden, member->selectable);
}

// One update reaches the owner, unless the view was stopped for good.
void ConferenceDeliverOne(QelClientConference* conference, QelClientConferenceUpdate* update) {
  QelMutexLock(&conference->deliveryLock);
  QelMutexLock(&conference->lock);
  const QelBool stopped = conference->stopped;
  QelMutexUnlock(&conference->lock);
  const QelClientConferenceCallbacks& c = conference->callbacks;
  void* owner = conference->owner;
  if (!stopped) {
    if (update->changes > 0 && c.selectionChanged != nullptr) {
      c.selectionChanged(conference, update->changed, update->oldPositions, update->newPositions, update->changes,
                         update->selectionCount, owner);
    }
    for (const ConferenceEntry* e = update->first; e != nullptr; e = e->next) {
      if (e->kind == kConferenceAdded && c.participantAdded != nullptr) {
        c.participantAdded(conference, &e->participant, owner);
      }
      for (const QelRemoteSource* s = e->added.begin; s != e->added.end; ++s) {
        if (c.sourceAdded != nullptr) c.sourceAdded(conference, s, owner);
      }
      for (const QelRemoteSource* s = e->removed.begin; s != e->removed.end; ++s) {
        if (c.sourceRemoved != nullptr) c.sourceRemoved(conference, s, owner);
      }
      for (const QelRemoteSource* s = e->updated.begin; s != e->updated.end; ++s) {
        if (c.sourceUpdated != nullptr) c.sourceUpdated(conference, s, owner);
      }
      if (e->kind == kConferenceRemoved && c.participantRemoved != nullptr) {
        c.participantRemoved(conference, &e->participant, owner);
      }
      if (e->kind == kConferenceUpdated && c.participantUpdated != nullptr) {
        c.participantUpdated(conference, &e->participant, owner);
      }
    }
    if (update->event == kConferenceJoined && c.joinFinished != nullptr)
      c.joinFinished(conference, update->value, owner);
    if (update->event == kConferenceLeft && c.leftConference != nullptr) {
      c.leftConference(conference, update->value, owner);
    }
    if (update->event == kConferenceEnded && c.conferenceEnded != nullptr) {
      c.conferenceEnded(conference, update->value, owner);
    }
  }
  QelMutexUnlock(&conference->deliveryLock);
  ConferenceUpdateFree(update);
}

// Built updates go out in order: a thread that finds a delivery running
// queues its update, and the running deliverer takes it next.
void ConferenceDeliver(QelClientConference* conference, QelClientConferenceUpdate* update) {
  if (update == nullptr) return;
  QelMutexLock(&conference->lock);
  if (conference->delivering) {
    (conference->pendingLast != nullptr ? conference->pendingLast->next : conference->pendingFirst) = update;
    conference->pendingLast = update;
    QelMutexUnlock(&conference->lock);
    return;
  }
  conference->delivering = true;
  QelMutexUnlock(&conference->lock);
  while (update != nullptr) {
    ConferenceDeliverOne(conference, update);
    QelMutexLock(&conference->lock);
    update = conference->pendingFirst;
    if (update != nullptr) {
      conference->pendingFirst = update->next;
      if (conference->pendingFirst == nullptr) conference->pendingLast = nullptr;
      update->next = nullptr;
    } else {
      conference->delivering = false;
    }
    QelMutexUnlock(&conference->lock);
  }
}

// ---- Listener ----

void ConferenceJoinFinished(QelConferenceSessionListener* l, QelBool failed) {
  QelClientConference* conference = ConferenceFrom(l);
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_JoinRequested) {
    QelMutexUnlock(&conference->lock);
    return;
  }
  conference->state = failed ? QEL_CLIENTCONFERENCESTATE_Ended : QEL_CLIENTCONFERENCESTATE_Joined;
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  if (update != nullptr) {
    update->event = kConferenceJoined;
    update->value = failed ? 1 : 0;
  }
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
}

void ConferenceLeft(QelConferenceSessionListener* l, QelInt reason) {
  QelClientConference* conference = ConferenceFrom(l);
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_Leaving) {
    QelMutexUnlock(&conference->lock);
    return;
  }
  conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  if (update != nullptr) {
    update->event = kConferenceLeft;
    update->value = reason;
  }
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
}

void ConferenceEnded(QelConferenceSessionListener* l, QelInt reason) {
  QelClientConference* conference = ConferenceFrom(l);
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_Joined) {
    QelMutexUnlock(&conference->lock);
    return;
  }
  conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  ConferenceRemoveAll(conference, update);
  if (update != nullptr) {
    update->event = kConferenceEnded;
    update->value = reason;
  }
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
}

// Runs `change` on a new update while joined, then delivers it.
template <class Change>
void ConferenceWhileJoined(QelConferenceSessionListener* l, Change change) {
  QelClientConference* conference = ConferenceFrom(l);
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_Joined) {
    QelMutexUnlock(&conference->lock);
    return;
  }
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  change(conference, update);
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
}

void ConferenceParticipants(QelConferenceSessionListener* l, const QelConferenceMember* members, QelSizeT count) {
  ConferenceWhileJoined(l, [&](QelClientConference* conference, QelClientConferenceUpdate* update) {
    // Listed participants are kept (updated) or added; the rest leave.
    QelVector_QelRemoteParticipant listed;
    QelVector_QelRemoteParticipantConstructDefault(&listed, conference->allocator);
    for (QelSizeT i = 0; i < count; ++i) {
      QelRemoteParticipant* known = ConferenceFind(conference, members[i].id);
      if (known != nullptr) {
        ConferenceUpdateOne(conference, known, &members[i], update);
        QelVector_QelRemoteParticipantPushBack(&listed, known);
      } else {
        ConferenceAdd(conference, &members[i], update);
        QelRemoteParticipant* added = ConferenceFind(conference, members[i].id);
        if (added != nullptr) QelVector_QelRemoteParticipantPushBack(&listed, added);
      }
    }
    bool recompute = false;
    for (QelSizeT i = QelVector_QelRemoteParticipantSize(&conference->participants); i-- > 0;) {
      QelRemoteParticipant* p = conference->participants.begin + i;
      bool kept = false;
      for (const QelRemoteParticipant* k = listed.begin; k != listed.end && !kept; ++k) kept = k->object == p->object;
      if (!kept) recompute = ConferenceRemoveAt(conference, p, update) || recompute;
    }
    QelVector_QelRemoteParticipantDestruct(&listed);
    if (recompute) ConferenceRecompute(conference, update);
  });
}

void ConferenceChanges(QelConferenceSessionListener* l, const QelConferenceMember* added, QelSizeT addedCount,
                       const QelConferenceMember* updated, QelSizeT updatedCount, const QelString* removed,
                       QelSizeT removedCount) {
  ConferenceWhileJoined(l, [&](QelClientConference* conference, QelClientConferenceUpdate* update) {
    for (QelSizeT i = 0; i < addedCount; ++i) {
      if (ConferenceFind(conference, added[i].id) == nullptr) ConferenceAdd(conference, &added[i], update);
    }
    for (QelSizeT i = 0; i < updatedCount; ++i) {
      QelRemoteParticipant* known = ConferenceFind(conference, updated[i].id);
      if (known != nullptr) ConferenceUpdateOne(conference, known, &updated[i], update);
    }
    bool recompute = false;
    for (QelSizeT i = 0; i < removedCount; ++i) {
      QelRemoteParticipant* known = ConferenceFind(conference, QelStringCStr(&removed[i]));
      if (known != nullptr) recompute = ConferenceRemoveAt(conference, known, update) || recompute;
    }
    if (recompute) ConferenceRecompute(conference, update);
  });
}

void ConferenceOrder(QelConferenceSessionListener* l, const QelString* ids, QelUint count) {
  ConferenceWhileJoined(l, [&](QelClientConference* conference, QelClientConferenceUpdate* update) {
    QelVector_QelRemoteParticipantClear(&conference->order);
    for (QelUint i = 0; i < count && i < kQelClientConferenceMaxOrder; ++i) {
      QelRemoteParticipant* known = ConferenceFind(conference, QelStringCStr(&ids[i]));
      if (known != nullptr) QelVector_QelRemoteParticipantPushBack(&conference->order, known);
    }
    ConferenceRecompute(conference, update);
  });
}

void ConferenceNothing(QelConferenceSessionListener*) {}

void ConferenceNotice(QelConferenceSessionListener* l, QelInt v1, QelInt v2, QelInt v3, QelInt v4) {
  QelClientConference* conference = ConferenceFrom(l);
  QelMutexLock(&conference->lock);
  const QelBool current = conference->state == QEL_CLIENTCONFERENCESTATE_JoinRequested ||
                          conference->state == QEL_CLIENTCONFERENCESTATE_Joined;
  QelMutexUnlock(&conference->lock);
  if (!current || conference->callbacks.notice == nullptr) return;
  QelMutexLock(&conference->deliveryLock);
  conference->callbacks.notice(conference, v1, v2, v3, v4, conference->owner);
  QelMutexUnlock(&conference->deliveryLock);
}

constexpr QelConferenceSessionListenerFunctions kConferenceListener = {
    ConferenceJoinFinished, ConferenceLeft,    ConferenceEnded,   ConferenceParticipants, ConferenceChanges,
    ConferenceOrder,        ConferenceNothing, ConferenceNothing, ConferenceNotice,       ConferenceNothing,
};

// The session with a reference for the caller; null without one.
QelConferenceControlSession* ConferenceSession(QelClientConference* conference) {
  QelMutexLock(&conference->lock);
  QelConferenceControlSession* session = conference->session;
  if (session != nullptr) QelRefCountIncrement(session->refCount);
  QelMutexUnlock(&conference->lock);
  return session;
}

template <class Call>
QelBool ConferenceAsk(QelClientConference* conference, Call call) {
  QelConferenceControlSession* session = ConferenceSession(conference);
  if (session == nullptr) return false;
  const QelBool answer = call(session);
  QelRefCountDecrement(session->refCount);
  return answer;
}

}  // namespace

QelClientConference* QelClientConferenceConstruct(QelClientConference* conference, const char* name,
                                                  const QelClientConferenceCallbacks* callbacks, void* owner,
                                                  QelClientConferenceSessionProvider provider, void* providerContext,
                                                  QelConferenceMedia* media, QelRemoteSourceOwner* sourceOwner,
                                                  QelAllocator* allocator) {
  new (conference) QelClientConference{};
  if (QelStringConstructCStr(&conference->name, name != nullptr ? name : "", allocator) == nullptr) return nullptr;
  QelMutexConstruct(&conference->lock);
  QelMutexConstruct(&conference->deliveryLock);
  conference->listener.functions = &kConferenceListener;
  QelVector_QelRemoteParticipantConstructDefault(&conference->participants, allocator);
  QelVector_QelRemoteParticipantConstructDefault(&conference->order, allocator);
  QelVector_QelRemoteParticipantConstructDefault(&conference->selected, allocator);
  conference->selectionMode = 2;
  if (callbacks != nullptr) conference->callbacks = *callbacks;
  conference->owner = owner;
  conference->provider = provider;
  conference->providerContext = providerContext;
  conference->media = media;
  conference->sourceOwner = sourceOwner;
  conference->allocator = allocator;
  return conference;
}

void QelClientConferenceDestruct(QelClientConference* conference) {
  QelMutexLock(&conference->lock);
  QelClientConferenceUpdate* update = nullptr;
  if (conference->state != QEL_CLIENTCONFERENCESTATE_Ended) {
    conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
    update = ConferenceUpdateMake(conference);
  }
  ConferenceRemoveAll(conference, update);
  QelConferenceControlSession* session = conference->session;
  conference->session = nullptr;
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
  if (session != nullptr) {
    session->functions->close(session);
    QelRefCountDecrement(session->refCount);
  }
  QelMutexLock(&conference->lock);
  conference->stopped = true;
  QelClientConferenceUpdate* pending = conference->pendingFirst;
  conference->pendingFirst = conference->pendingLast = nullptr;
  QelMutexUnlock(&conference->lock);
  while (pending != nullptr) {
    QelClientConferenceUpdate* next = pending->next;
    ConferenceUpdateFree(pending);
    pending = next;
  }
  QelMutexDestruct(&conference->deliveryLock);
  QelVector_QelRemoteParticipantDestruct(&conference->selected);
  QelVector_QelRemoteParticipantDestruct(&conference->order);
  QelVector_QelRemoteParticipantDestruct(&conference->participants);
  QelStringDestruct(&conference->name);
  QelMutexDestruct(&conference->lock);
}

QelBool QelClientConferenceStart(QelClientConference* conference) {
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_Idle) {
    QelMutexUnlock(&conference->lock);
    return false;
  }
  conference->state = QEL_CLIENTCONFERENCESTATE_Starting;
  QelMutexUnlock(&conference->lock);
  QelConferenceControlSession* session =
      conference->provider != nullptr
          ? conference->provider(QelStringCStr(&conference->name), conference->providerContext)
          : nullptr;
  QelMutexLock(&conference->lock);
  const QelBool kept = session != nullptr && conference->state == QEL_CLIENTCONFERENCESTATE_Starting;
  if (kept) {
    conference->session = session;
    conference->state = QEL_CLIENTCONFERENCESTATE_JoinRequested;
    QelRefCountIncrement(session->refCount);
  } else {
    conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
  }
  QelMutexUnlock(&conference->lock);
  QelBool joined = false;
  if (kept) {
    joined = session->functions->join(session, &conference->listener);
    if (!joined) {
      QelMutexLock(&conference->lock);
      conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
      QelMutexUnlock(&conference->lock);
    }
  }
  if (session != nullptr) QelRefCountDecrement(session->refCount);
  return joined;
}

QelBool QelClientConferenceStop(QelClientConference* conference) {
  QelMutexLock(&conference->lock);
  if (conference->state != QEL_CLIENTCONFERENCESTATE_JoinRequested &&
      conference->state != QEL_CLIENTCONFERENCESTATE_Joined) {
    QelMutexUnlock(&conference->lock);
    return false;
  }
  conference->state = QEL_CLIENTCONFERENCESTATE_Leaving;
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  ConferenceRemoveAll(conference, update);
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
  const QelBool leaving =
      ConferenceAsk(conference, [](QelConferenceControlSession* s) { return s->functions->leave(s); });
  if (!leaving) {
    QelMutexLock(&conference->lock);
    conference->state = QEL_CLIENTCONFERENCESTATE_Ended;
    QelMutexUnlock(&conference->lock);
  }
  // A refused leave never reports its end: the owner must not wait for it.
  return leaving;
}

QelClientConferenceState QelClientConferenceGetState(QelClientConference* conference) {
  QelMutexLock(&conference->lock);
  const QelClientConferenceState state = conference->state;
  QelMutexUnlock(&conference->lock);
  return state;
}

QelBool QelClientConferenceGetParticipants(QelClientConference* conference,
                                           QelVector_QelRemoteParticipant* participants) {
  QelMutexLock(&conference->lock);
  const QelBool done = QelVector_QelRemoteParticipantInsertRange(
      participants, participants->end, conference->participants.begin, conference->participants.end);
  QelMutexUnlock(&conference->lock);
  return done;
}

QelRemoteParticipant* QelClientConferenceFindParticipant(QelClientConference* conference, const char* id,
                                                         QelRemoteParticipant* participant) {
  QelMutexLock(&conference->lock);
  const QelRemoteParticipant* known = ConferenceFind(conference, id);
  QelRemoteParticipant* found =
      known != nullptr ? QelSharedPtr_QelRemoteParticipantImplConstructCopy(participant, known) : nullptr;
  QelMutexUnlock(&conference->lock);
  return found;
}

void QelClientConferenceSetMaxSelected(QelClientConference* conference, QelUint count) {
  QelMutexLock(&conference->lock);
  const QelBool differs = count != QelVector_QelRemoteParticipantSize(&conference->selected);
  conference->maxSelected = count;
  QelClientConferenceUpdate* update = nullptr;
  if (differs) {
    update = ConferenceUpdateMake(conference);
    ConferenceRecompute(conference, update);
  }
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
}

void QelClientConferenceSetSelectionMode(QelClientConference* conference, QelInt mode) {
  QelMutexLock(&conference->lock);
  conference->selectionMode = mode;
  QelClientConferenceUpdate* update = ConferenceUpdateMake(conference);
  ConferenceRecompute(conference, update);
  QelMutexUnlock(&conference->lock);
  ConferenceDeliver(conference, update);
  ConferenceAsk(conference, [mode](QelConferenceControlSession* s) {
    s->functions->setSelectionMode(s, mode);
    return QelBool{true};
  });
}

QelBool QelClientConferenceShow(QelClientConference* conference, const QelRemoteSource* source,
                                const QelShowParameters* parameters) {
  return ConferenceAsk(conference, [&](QelConferenceControlSession* s) {
    return s->functions->show(s, QelRemoteSourceGetSourceDescription(source), parameters);
  });
}

QelBool QelClientConferenceShowAuto(QelClientConference* conference, const QelRemoteSource* source) {
  return ConferenceAsk(conference, [&](QelConferenceControlSession* s) {
    return s->functions->showAuto(s, QelRemoteSourceGetSourceDescription(source));
  });
}

QelBool QelClientConferenceHide(QelClientConference* conference, const QelRemoteSource* source) {
  return ConferenceAsk(conference, [&](QelConferenceControlSession* s) {
    return s->functions->hide(s, QelRemoteSourceGetSourceDescription(source));
  });
}

QelBool QelClientConferenceRequestWithResult(QelClientConference* conference, QelInt value) {
  return ConferenceAsk(conference,
                       [&](QelConferenceControlSession* s) { return s->functions->requestWithResult(s, value); });
}

QelBool QelClientConferenceControl(QelClientConference* conference, QelInt v1, QelInt v2, QelInt v3, QelInt v4,
                                   QelInt v5, QelInt v6) {
  return ConferenceAsk(
      conference, [&](QelConferenceControlSession* s) { return s->functions->control(s, v1, v2, v3, v4, v5, v6); });
}

void QelClientConferenceRequest(QelClientConference* conference, QelInt value) {
  ConferenceAsk(conference, [&](QelConferenceControlSession* s) {
    s->functions->request(s, value);
    return QelBool{true};
  });
}

QelBool QelClientConferenceSelect(QelClientConference* conference, const QelVector_QelString* add,
                                  const QelVector_QelString* remove) {
  return ConferenceAsk(conference,
                       [&](QelConferenceControlSession* s) { return s->functions->select(s, add, remove); });
}
