// The shared records of the XMPP client's built-in room service: an occupant,
// a join request and a room message. Each is a counted handle over a body
// that is never changed once created (the message's flag aside), so handles
// travel freely to the service's listener.
#pragma once

#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Protocol/QelPropsRecords.h"

struct QelRoomServiceOccupantImpl {
  QelString nickname;        // the occupant's resource inside the room
  QelString roomAddress;     // the room's bare address
  QelString furtherAddress;  // kept with the record
  QelString userAddress;     // where the service's stanzas to the occupant go
  QelString label;           // what the room's presence items and the log name
  QelComponentProperties properties;
  QelAllocator* allocator;
};
QEL_SHAREDPTR_DECLARE(QelRoomServiceOccupantImpl)
typedef QelSharedPtr_QelRoomServiceOccupantImpl QelRoomServiceOccupant;
QEL_VECTOR_DECLARE(QelRoomServiceOccupant)

// Null texts are empty; null properties are the default record. Null without
// memory, nothing left allocated. The handle owns one reference.
QelRoomServiceOccupant* QelRoomServiceOccupantCreate(QelRoomServiceOccupant* occupant, const char* nickname,
                                                     const char* roomAddress, const char* furtherAddress,
                                                     const char* userAddress, const char* label,
                                                     const QelComponentProperties* properties, QelAllocator* allocator);
const QelString* QelRoomServiceOccupantGetNickname(const QelRoomServiceOccupant* occupant);
const QelString* QelRoomServiceOccupantGetRoomAddress(const QelRoomServiceOccupant* occupant);
const QelString* QelRoomServiceOccupantGetFurtherAddress(const QelRoomServiceOccupant* occupant);
const QelString* QelRoomServiceOccupantGetUserAddress(const QelRoomServiceOccupant* occupant);
const QelString* QelRoomServiceOccupantGetLabel(const QelRoomServiceOccupant* occupant);
const QelComponentProperties* QelRoomServiceOccupantGetProperties(const QelRoomServiceOccupant* occupant);

struct QelRoomServiceJoinRequestImpl {
  QelRoomServiceOccupant occupant;  // one reference
  QelInt level;                     // becomes the occupant's affiliation and role
  QelInt kind;
  QelString text;
  QelAllocator* allocator;
};
QEL_SHAREDPTR_DECLARE(QelRoomServiceJoinRequestImpl)
typedef QelSharedPtr_QelRoomServiceJoinRequestImpl QelRoomServiceJoinRequest;
QEL_VECTOR_DECLARE(QelRoomServiceJoinRequest)

// Takes a reference on the occupant; a null text is empty.
QelRoomServiceJoinRequest* QelRoomServiceJoinRequestCreate(QelRoomServiceJoinRequest* request,
                                                           const QelRoomServiceOccupant* occupant, QelInt level,
                                                           QelInt kind, const char* text, QelAllocator* allocator);
const QelRoomServiceOccupant* QelRoomServiceJoinRequestGetOccupant(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetNickname(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetRoomAddress(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetFurtherAddress(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetUserAddress(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetLabel(const QelRoomServiceJoinRequest* request);
const QelComponentProperties* QelRoomServiceJoinRequestGetProperties(const QelRoomServiceJoinRequest* request);
QelInt QelRoomServiceJoinRequestGetLevel(const QelRoomServiceJoinRequest* request);
QelInt QelRoomServiceJoinRequestGetKind(const QelRoomServiceJoinRequest* request);
const QelString* QelRoomServiceJoinRequestGetText(const QelRoomServiceJoinRequest* request);

struct QelRoomServiceMessageImpl {
  QelUint64 id;
  QelString senderNickname;  // sent from the room address, "/" and this nickname
  QelString furtherAddress;  // added to the message as an extended address
  QelString body;
  QelInt type;
  QelTime time;   // wall-clock
  QelUint8 flag;  // the service adds a second payload element
  QelAllocator* allocator;
};
QEL_SHAREDPTR_DECLARE(QelRoomServiceMessageImpl)
typedef QelSharedPtr_QelRoomServiceMessageImpl QelRoomServiceMessage;
QEL_VECTOR_DECLARE(QelRoomServiceMessage)

// Null texts are empty; a null time is the current wall-clock time.
QelRoomServiceMessage* QelRoomServiceMessageCreate(QelRoomServiceMessage* message, QelUint64 id,
                                                   const char* senderNickname, const char* furtherAddress,
                                                   const char* body, QelInt type, const QelTime* time,
                                                   QelAllocator* allocator);
QelUint64 QelRoomServiceMessageGetId(const QelRoomServiceMessage* message);
// Null when empty.
const QelString* QelRoomServiceMessageGetSender(const QelRoomServiceMessage* message);
const QelString* QelRoomServiceMessageGetFurtherAddress(const QelRoomServiceMessage* message);
const QelString* QelRoomServiceMessageGetBody(const QelRoomServiceMessage* message);
QelInt QelRoomServiceMessageGetType(const QelRoomServiceMessage* message);
QelTime QelRoomServiceMessageGetTime(const QelRoomServiceMessage* message);
QelUint8 QelRoomServiceMessageGetFlag(const QelRoomServiceMessage* message);
void QelRoomServiceMessageSetFlag(QelRoomServiceMessage* message, QelUint8 flag);
