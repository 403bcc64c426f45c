// The engine's participant reports, the room's participants by id and the
// participant listener. Reports find the room through
// the engine room's user data and the participant by its id, and hold a
// strong handle to each while they run.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/Private/ZoketRoomParticipantsImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"

#include <new>
#include <vector>

QEL_VECTOR_DEFINE(ZoketParticipant)

namespace {

QelInt ZoketRoomParticipantsCategory() { return ZoketClientGetLogCategory(); }

// A participant the application hears of: neither the local one nor a
// hidden or recording one.
bool ZoketRoomParticipantsShown(ZoketParticipantImpl* participant) {
  return !ZoketParticipantIsLocal(participant) && !ZoketParticipantIsHidden(participant) &&
         !ZoketParticipantIsRecording(participant);
}

void ZoketRoomParticipantsAdded(QelClientUser*, const QelRoom* engineRoom, const QelRemoteParticipant* engine, void*) {
  ZoketRoom room{};
  if (engine == nullptr || !ZoketRoomFromEngine(engineRoom, &room)) return;
  ZoketRoomImpl* impl = room.object;
  ZoketRoomParticipantsRecord* record = &impl->participants;
  ZoketParticipant participant{};
  if (ZoketParticipantConstruct(&participant, engine, impl->allocator) == nullptr) {
    ZoketRoomDestruct(&room);
    return;
  }
  const char* id = ZoketParticipantGetId(participant.object);
  bool inserted = false;
  // Read with the insertion: a listener registered meanwhile either found
  // the participant in the map or is the one told here, never both.
  ZoketRoomOnParticipantJoined onJoined = nullptr;
  {
    qel::MutexLock hold(&record->lock);
    ZoketParticipant kept{};
    ZoketParticipantConstructCopy(&kept, &participant);
    inserted = record->byId->try_emplace(id, kept).second;
    if (!inserted) ZoketParticipantDestruct(&kept);
    onJoined = record->onJoined;
  }
  if (!inserted) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomParticipantsCategory(),
            "ZoketRoomAddParticipantCallback DUPLICATE %p %s > %s", static_cast<void*>(impl), ZoketRoomIdText(impl),
            ZoketParticipantGetName(participant.object));
  } else {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomParticipantsCategory(), "ZoketRoomAddParticipantCallback %p %s > %s",
            static_cast<void*>(impl), ZoketRoomIdText(impl), ZoketParticipantGetName(participant.object));
    // Inside the guard, so that unregistering the listener waits for it.
    if (ZoketRoomParticipantsShown(participant.object)) {
      ZoketRoomInGuard(&record->guard, [&] {
        if (onJoined != nullptr) onJoined(&room, &participant);
      });
    }
  }
  ZoketParticipantDestruct(&participant);
  ZoketRoomDestruct(&room);
}

void ZoketRoomParticipantsUpdated(QelClientUser*, const QelRoom* engineRoom, const QelRemoteParticipant* engine,
                                  void*) {
  ZoketRoom room{};
  if (engine == nullptr || !ZoketRoomFromEngine(engineRoom, &room)) return;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomParticipantsCategory(), "ZoketRoomUpdateParticipantCallback %p %s - %s",
          static_cast<void*>(room.object), QelRemoteParticipantGetId(engine), QelRemoteParticipantGetName(engine));
  ZoketRoomDestruct(&room);
}

void ZoketRoomParticipantsRemoved(QelClientUser*, const QelRoom* engineRoom, const QelRemoteParticipant* engine,
                                  void*) {
  ZoketRoom room{};
  if (engine == nullptr || !ZoketRoomFromEngine(engineRoom, &room)) return;
  ZoketRoomImpl* impl = room.object;
  ZoketRoomParticipantsRecord* record = &impl->participants;
  ZoketParticipant participant{};
  ZoketRoomOnParticipantLeft onLeft = nullptr;
  {
    qel::MutexLock hold(&record->lock);
    auto found = record->byId->find(QelRemoteParticipantGetId(engine));
    if (found != record->byId->end()) {
      participant = found->second;
      record->byId->erase(found);
    }
    onLeft = record->onLeft;
  }
  if (participant.ref == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketRoomParticipantsCategory(),
            "ZoketRoomRemoveParticipantCallback NOT FOUND %p %s < %s", static_cast<void*>(impl), ZoketRoomIdText(impl),
            QelRemoteParticipantGetName(engine));
  } else {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomParticipantsCategory(), "ZoketRoomRemoveParticipantCallback %p %s < %s",
            static_cast<void*>(impl), ZoketRoomIdText(impl), ZoketParticipantGetName(participant.object));
    if (ZoketRoomParticipantsShown(participant.object)) {
      ZoketRoomInGuard(&record->guard, [&] {
        if (onLeft != nullptr) onLeft(&room, &participant);
      });
    }
    ZoketParticipantDestruct(&participant);
  }
  ZoketRoomDestruct(&room);
}

// Strong handles of the participants, copied under the lock (held by the
// caller) so that no callback runs with it held.
std::vector<ZoketParticipant> ZoketRoomParticipantsCopyLocked(ZoketRoomParticipantsRecord* record) {
  std::vector<ZoketParticipant> copies;
  copies.reserve(record->byId->size());
  for (const auto& [id, participant] : *record->byId) {
    ZoketParticipant copy{};
    ZoketParticipantConstructCopy(&copy, &participant);
    copies.push_back(copy);
  }
  return copies;
}

}  // namespace

QelBool ZoketRoomParticipantsConstruct(ZoketRoomParticipantsRecord* record, QelAllocator* allocator) {
  if (QelCallbackGuardConstruct(&record->guard, allocator) == nullptr) return false;
  record->byId = new (std::nothrow) std::map<std::string, ZoketParticipant>();
  if (record->byId == nullptr) {
    QelCallbackGuardDestruct(&record->guard);
    return false;
  }
  QelMutexConstruct(&record->lock);
  record->onJoined = nullptr;
  record->onLeft = nullptr;
  return true;
}

void ZoketRoomParticipantsDestruct(ZoketRoomParticipantsRecord* record) {
  for (auto& [id, participant] : *record->byId) ZoketParticipantDestruct(&participant);
  delete record->byId;
  QelCallbackGuardDestruct(&record->guard);
  QelMutexDestruct(&record->lock);
}

QelBool ZoketRoomFindParticipant(ZoketRoomParticipantsRecord* record, const char* id, ZoketParticipant* participant) {
  participant->ref = nullptr;
  if (id == nullptr) return false;
  qel::MutexLock hold(&record->lock);
  const auto found = record->byId->find(id);
  if (found == record->byId->end()) return false;
  ZoketParticipantConstructCopy(participant, &found->second);
  return true;
}

void ZoketRoomInstallParticipantCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->participantAdded = ZoketRoomParticipantsAdded;
  callbacks->participantUpdated = ZoketRoomParticipantsUpdated;
  callbacks->participantRemoved = ZoketRoomParticipantsRemoved;
}

QelBool ZoketRoomRegisterParticipantEventListener(ZoketRoomImpl* room, ZoketRoomOnParticipantJoined onJoined,
                                                  ZoketRoomOnParticipantLeft onLeft) {
  ZoketRoomParticipantsRecord* record = &room->participants;
  std::vector<ZoketParticipant> present;
  ZoketRoomChangeListener(&record->guard, [&] {
    qel::MutexLock hold(&record->lock);
    record->onJoined = onJoined;
    record->onLeft = onLeft;
    if (onJoined != nullptr) present = ZoketRoomParticipantsCopyLocked(record);
  });
  ZoketRoom self{};
  if (ZoketRoomConstructFromWeakPtr(&self, &room->self) == nullptr || self.ref == nullptr) {
    for (ZoketParticipant& participant : present) ZoketParticipantDestruct(&participant);
    return true;
  }
  ZoketRoomInGuard(&record->guard, [&] {
    for (const ZoketParticipant& participant : present) {
      if (!ZoketParticipantIsLocal(participant.object)) onJoined(&self, &participant);
    }
  });
  for (ZoketParticipant& participant : present) ZoketParticipantDestruct(&participant);
  ZoketRoomDestruct(&self);
  return true;
}

QelBool ZoketRoomUnregisterParticipantEventListener(ZoketRoomImpl* room) {
  return ZoketRoomRegisterParticipantEventListener(room, nullptr, nullptr);
}

QelBool ZoketRoomGetParticipants(ZoketRoomImpl* room, QelVector_ZoketParticipant* participants) {
  std::vector<ZoketParticipant> present;
  {
    qel::MutexLock hold(&room->participants.lock);
    present = ZoketRoomParticipantsCopyLocked(&room->participants);
  }
  bool appended = true;
  for (ZoketParticipant& participant : present) {
    appended = appended && QelVector_ZoketParticipantPushBack(participants, &participant);
    ZoketParticipantDestruct(&participant);
  }
  return appended;
}
