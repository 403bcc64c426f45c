#include "Api/ZoketParticipant.h"

#include <atomic>
#include <new>

struct ZoketParticipantImpl {
  QelBool constructed;
  QelRemoteParticipant engine;
  QelString userId;  // "" when the engine names none
  std::atomic<QelVoidPtr> userData;
};

namespace {

void ZoketParticipantImplDestruct(ZoketParticipantImpl* participant) {
  QelStringDestruct(&participant->userId);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant->engine);
  participant->userData.~atomic();
}

}  // namespace

ZoketParticipant* ZoketParticipantConstruct(ZoketParticipant* participant, const QelRemoteParticipant* engine,
                                            QelAllocator* allocator) {
  if (engine == nullptr || engine->ref == nullptr) {
    participant->ref = nullptr;
    return nullptr;
  }
  return qel::api::MakeObject<ZoketParticipantImpl, ZoketParticipantImplDestruct>(
      participant, allocator, [&](ZoketParticipantImpl* impl, const ZoketParticipant*) {
        const QelString* userId = QelRemoteParticipantGetUserId(engine);
        if (QelStringConstructCStr(&impl->userId, userId != nullptr ? QelStringCStr(userId) : "", allocator) == nullptr)
          return false;
        QelSharedPtr_QelRemoteParticipantImplConstructCopy(&impl->engine, engine);
        new (&impl->userData) std::atomic<QelVoidPtr>(nullptr);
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

void ZoketParticipantSetUserData(ZoketParticipantImpl* participant, QelVoidPtr userData) {
  participant->userData.store(userData);
}

QelVoidPtr ZoketParticipantGetUserData(ZoketParticipantImpl* participant) { return participant->userData.load(); }
