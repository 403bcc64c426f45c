#include "Api/ZoketParticipant.h"

#include "Api/ZoketRoom.h"

#include <atomic>

struct ZoketParticipantImpl {
  QelBool constructed;
  QelWeakPtr_ZoketParticipantImpl self;  // the engine participant's back-pointer points here
  QelWeakPtr_ZoketRoomImpl room;
  QelRemoteParticipant engine;
  QelString userId;  // "" when the engine names none
  std::atomic<QelVoidPtr> userData;
  QelAllocator* allocator;
};

namespace {

void ZoketParticipantImplDestruct(ZoketParticipantImpl* participant) {
  QelStringDestruct(&participant->userId);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant->engine);
  QelWeakPtr_ZoketRoomImplDestruct(&participant->room);
  QelWeakPtr_ZoketParticipantImplDestruct(&participant->self);
  participant->userData.~atomic();
}

}  // namespace

ZoketParticipant* ZoketParticipantConstruct(ZoketParticipant* participant, const QelRemoteParticipant* engine,
                                            const ZoketRoom* room, QelAllocator* allocator) {
  if (engine == nullptr || engine->ref == nullptr || room == nullptr) {
    participant->ref = nullptr;
    return nullptr;
  }
  return qel::api::MakeObject<ZoketParticipantImpl, ZoketParticipantImplDestruct>(
      participant, allocator, [&](ZoketParticipantImpl* impl, const ZoketParticipant* self) {
        QelWeakPtr_ZoketParticipantImplConstructFromSharedPtr(&impl->self, self);
        QelWeakPtr_ZoketRoomImplConstructFromSharedPtr(&impl->room, room);
        QelSharedPtr_QelRemoteParticipantImplConstructCopy(&impl->engine, engine);
        const QelString* userId = QelRemoteParticipantGetUserId(engine);
        QelStringConstructCStr(&impl->userId, userId != nullptr ? QelStringCStr(userId) : "", allocator);
        new (&impl->userData) std::atomic<QelVoidPtr>(nullptr);
        impl->allocator = allocator;
        impl->constructed = true;
        return true;
      });
}

const char* ZoketParticipantGetId(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantGetId(&participant->engine);
}

const char* ZoketParticipantGetName(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantGetName(&participant->engine);
}

const char* ZoketParticipantGetUserId(ZoketParticipantImpl* participant) { return QelStringCStr(&participant->userId); }

QelBool ZoketParticipantIsLocal(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantIsLocal(&participant->engine);
}

QelBool ZoketParticipantIsHidden(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantIsHidden(&participant->engine);
}

QelBool ZoketParticipantIsRecording(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantIsRecording(&participant->engine);
}

QelBool ZoketParticipantIsSelectable(ZoketParticipantImpl* participant) {
  return QelRemoteParticipantIsSelectable(&participant->engine);
}

ZoketRoom* ZoketParticipantGetRoom(ZoketParticipantImpl* participant, ZoketRoom* room) {
  if (ZoketRoomConstructFromWeakPtr(room, &participant->room) == nullptr || room->ref == nullptr) return nullptr;
  return room;
}

const QelRemoteParticipant* ZoketParticipantGetEngineParticipant(ZoketParticipantImpl* participant) {
  return &participant->engine;
}

const QelWeakPtr_ZoketParticipantImpl* ZoketParticipantGetWeakReference(ZoketParticipantImpl* participant) {
  return &participant->self;
}

void ZoketParticipantSetUserData(ZoketParticipantImpl* participant, QelVoidPtr userData) {
  participant->userData.store(userData);
}

QelVoidPtr ZoketParticipantGetUserData(ZoketParticipantImpl* participant) { return participant->userData.load(); }
