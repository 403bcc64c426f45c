#include "Session/QelRoomService.h"

#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"
#include "Protocol/QelProps.h"
#include "Session/Private/QelSessionText.h"
#include "Session/Private/QelSharedBody.h"

QEL_SHAREDPTR_ELEMENT(QelRoomServiceOccupantImpl)
QEL_SHAREDPTR_ELEMENT(QelRoomServiceJoinRequestImpl)
QEL_SHAREDPTR_ELEMENT(QelRoomServiceMessageImpl)

QEL_VECTOR_DEFINE(QelRoomServiceOccupant)
QEL_VECTOR_DEFINE(QelRoomServiceJoinRequest)
QEL_VECTOR_DEFINE(QelRoomServiceMessage)

using qel::session::ConstructStrings;
using qel::session::CreateShared;

namespace {

void DestructOccupant(QelRoomServiceOccupantImpl* body) {
  QelComponentPropertiesDestruct(&body->properties);
  QelStringDestruct(&body->label);
  QelStringDestruct(&body->userAddress);
  QelStringDestruct(&body->furtherAddress);
  QelStringDestruct(&body->roomAddress);
  QelStringDestruct(&body->nickname);
}

void DestructJoinRequest(QelRoomServiceJoinRequestImpl* body) {
  QelStringDestruct(&body->text);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&body->occupant);
}

void DestructMessage(QelRoomServiceMessageImpl* body) {
  QelStringDestruct(&body->body);
  QelStringDestruct(&body->furtherAddress);
  QelStringDestruct(&body->senderNickname);
}

const QelString* NullWhenEmpty(const QelString* text) { return QelStringIsEmpty(text) ? nullptr : text; }

}  // namespace

QelRoomServiceOccupant* QelRoomServiceOccupantCreate(QelRoomServiceOccupant* occupant, const char* nickname,
                                                     const char* roomAddress, const char* furtherAddress,
                                                     const char* userAddress, const char* label,
                                                     const QelComponentProperties* properties,
                                                     QelAllocator* allocator) {
  auto construct = [&](QelRoomServiceOccupantImpl* body) {
    QelString* strings[] = {&body->nickname, &body->roomAddress, &body->furtherAddress, &body->userAddress,
                            &body->label};
    if (!ConstructStrings(strings, {nickname, roomAddress, furtherAddress, userAddress, label}, allocator))
      return false;
    const bool copied = properties != nullptr
                            ? QelComponentPropertiesConstructCopy(&body->properties, properties) != nullptr
                            : QelComponentPropertiesConstruct(&body->properties, allocator) != nullptr;
    if (!copied) {
      for (QelString* string : strings) QelStringDestruct(string);
      return false;
    }
    body->allocator = allocator;
    return true;
  };
  return CreateShared<QelRoomServiceOccupantImpl, DestructOccupant>(occupant, allocator, construct,
                                                                    QelSharedPtr_QelRoomServiceOccupantImplConstruct);
}

const QelString* QelRoomServiceOccupantGetNickname(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->nickname;
}

const QelString* QelRoomServiceOccupantGetRoomAddress(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->roomAddress;
}

const QelString* QelRoomServiceOccupantGetFurtherAddress(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->furtherAddress;
}

const QelString* QelRoomServiceOccupantGetUserAddress(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->userAddress;
}

const QelString* QelRoomServiceOccupantGetLabel(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->label;
}

const QelComponentProperties* QelRoomServiceOccupantGetProperties(const QelRoomServiceOccupant* occupant) {
  return &occupant->object->properties;
}

QelRoomServiceJoinRequest* QelRoomServiceJoinRequestCreate(QelRoomServiceJoinRequest* request,
                                                           const QelRoomServiceOccupant* occupant, QelInt level,
                                                           QelInt kind, const char* text, QelAllocator* allocator) {
  auto construct = [&](QelRoomServiceJoinRequestImpl* body) {
    QelString* strings[] = {&body->text};
    if (!ConstructStrings(strings, {text}, allocator)) return false;
    QelSharedPtr_QelRoomServiceOccupantImplConstructCopy(&body->occupant, occupant);
    body->level = level;
    body->kind = kind;
    body->allocator = allocator;
    return true;
  };
  return CreateShared<QelRoomServiceJoinRequestImpl, DestructJoinRequest>(
      request, allocator, construct, QelSharedPtr_QelRoomServiceJoinRequestImplConstruct);
}

const QelRoomServiceOccupant* QelRoomServiceJoinRequestGetOccupant(const QelRoomServiceJoinRequest* request) {
  return &request->object->occupant;
}

const QelString* QelRoomServiceJoinRequestGetNickname(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetNickname(&request->object->occupant);
}

const QelString* QelRoomServiceJoinRequestGetRoomAddress(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetRoomAddress(&request->object->occupant);
}

const QelString* QelRoomServiceJoinRequestGetFurtherAddress(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetFurtherAddress(&request->object->occupant);
}

const QelString* QelRoomServiceJoinRequestGetUserAddress(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetUserAddress(&request->object->occupant);
}

const QelString* QelRoomServiceJoinRequestGetLabel(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetLabel(&request->object->occupant);
}

const QelComponentProperties* QelRoomServiceJoinRequestGetProperties(const QelRoomServiceJoinRequest* request) {
  return QelRoomServiceOccupantGetProperties(&request->object->occupant);
}

QelInt QelRoomServiceJoinRequestGetLevel(const QelRoomServiceJoinRequest* request) { return request->object->level; }

QelInt QelRoomServiceJoinRequestGetKind(const QelRoomServiceJoinRequest* request) { return request->object->kind; }

const QelString* QelRoomServiceJoinRequestGetText(const QelRoomServiceJoinRequest* request) {
  return &request->object->text;
}

QelRoomServiceMessage* QelRoomServiceMessageCreate(QelRoomServiceMessage* message, QelUint64 id,
                                                   const char* senderNickname, const char* furtherAddress,
                                                   const char* body, QelInt type, const QelTime* time,
                                                   QelAllocator* allocator) {
  auto construct = [&](QelRoomServiceMessageImpl* record) {
    QelString* strings[] = {&record->senderNickname, &record->furtherAddress, &record->body};
    if (!ConstructStrings(strings, {senderNickname, furtherAddress, body}, allocator)) return false;
    record->id = id;
    record->type = type;
    record->time = time != nullptr ? *time : QelTimeGetCurrentWallClockTime();
    record->flag = 0;
    record->allocator = allocator;
    return true;
  };
  return CreateShared<QelRoomServiceMessageImpl, DestructMessage>(message, allocator, construct,
                                                                  QelSharedPtr_QelRoomServiceMessageImplConstruct);
}

QelUint64 QelRoomServiceMessageGetId(const QelRoomServiceMessage* message) { return message->object->id; }

const QelString* QelRoomServiceMessageGetSender(const QelRoomServiceMessage* message) {
  return NullWhenEmpty(&message->object->senderNickname);
}

const QelString* QelRoomServiceMessageGetFurtherAddress(const QelRoomServiceMessage* message) {
  return NullWhenEmpty(&message->object->furtherAddress);
}

const QelString* QelRoomServiceMessageGetBody(const QelRoomServiceMessage* message) { return &message->object->body; }

QelInt QelRoomServiceMessageGetType(const QelRoomServiceMessage* message) { return message->object->type; }

QelTime QelRoomServiceMessageGetTime(const QelRoomServiceMessage* message) { return message->object->time; }

QelUint8 QelRoomServiceMessageGetFlag(const QelRoomServiceMessage* message) { return message->object->flag; }

void QelRoomServiceMessageSetFlag(QelRoomServiceMessage* message, QelUint8 flag) { message->object->flag = flag; }
