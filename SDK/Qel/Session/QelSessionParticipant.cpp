#include "Session/QelSessionParticipant.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"
#include "Session/Private/QelSessionText.h"

template <>
struct qel::ElementTraits<QelSessionParticipant> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelSessionParticipant* destination, const QelSessionParticipant* source) {
    return QelSessionParticipantConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelSessionParticipant* destination, const QelSessionParticipant* source) {
    return QelSessionParticipantAssign(destination, source) != nullptr;
  }
  static void Destruct(QelSessionParticipant* participant) { QelSessionParticipantDestruct(participant); }
};

QEL_VECTOR_DEFINE(QelSessionParticipant)

QelSessionParticipant* QelSessionParticipantConstruct(QelSessionParticipant* participant, const char* id,
                                                      QelAllocator* allocator) {
  if (id == nullptr || *id == '\0') return nullptr;
  QelString* strings[] = {&participant->id, &participant->displayName};
  if (!qel::session::ConstructStrings(strings, {id, ""}, allocator)) return nullptr;
  participant->local = false;
  participant->userIdPresent = false;
  participant->contactPresent = false;
  return participant;
}

QelSessionParticipant* QelSessionParticipantConstructCopy(QelSessionParticipant* participant,
                                                          const QelSessionParticipant* other) {
  QelString* strings[] = {&participant->id, &participant->displayName};
  if (!qel::session::CopyStrings(strings, {&other->id, &other->displayName})) return nullptr;
  if (other->userIdPresent && QelStringConstructCopy(&participant->userId, &other->userId) == nullptr) {
    for (QelString* string : strings) QelStringDestruct(string);
    return nullptr;
  }
  if (other->contactPresent && QelContactConstructCopy(&participant->contact, &other->contact) == nullptr) {
    if (other->userIdPresent) QelStringDestruct(&participant->userId);
    for (QelString* string : strings) QelStringDestruct(string);
    return nullptr;
  }
  participant->local = other->local;
  participant->userIdPresent = other->userIdPresent;
  participant->contactPresent = other->contactPresent;
  return participant;
}

QelSessionParticipant* QelSessionParticipantAssign(QelSessionParticipant* participant,
                                                   const QelSessionParticipant* other) {
  if (participant == other) return participant;
  if (QelStringAssign(&participant->id, &other->id) == nullptr ||
      QelStringAssign(&participant->displayName, &other->displayName) == nullptr)
    return nullptr;
  // Each optional member is settled before the next so that the flags always
  // describe what the record holds.
  if (!other->userIdPresent) {
    if (participant->userIdPresent) QelStringDestruct(&participant->userId);
    participant->userIdPresent = false;
  } else if (participant->userIdPresent) {
    if (QelStringAssign(&participant->userId, &other->userId) == nullptr) return nullptr;
  } else {
    if (QelStringConstructCopy(&participant->userId, &other->userId) == nullptr) return nullptr;
    participant->userIdPresent = true;
  }
  if (!other->contactPresent) {
    if (participant->contactPresent) QelContactDestruct(&participant->contact);
    participant->contactPresent = false;
  } else if (participant->contactPresent) {
    if (QelContactAssign(&participant->contact, &other->contact) == nullptr) return nullptr;
  } else {
    if (QelContactConstructCopy(&participant->contact, &other->contact) == nullptr) return nullptr;
    participant->contactPresent = true;
  }
  participant->local = other->local;
  return participant;
}

void QelSessionParticipantDestruct(QelSessionParticipant* participant) {
  if (participant->contactPresent) QelContactDestruct(&participant->contact);
  if (participant->userIdPresent) QelStringDestruct(&participant->userId);
  QelStringDestruct(&participant->displayName);
  QelStringDestruct(&participant->id);
}
