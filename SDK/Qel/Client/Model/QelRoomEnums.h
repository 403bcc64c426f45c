// The kinds of room and the clearances a user can hold in a room, with their
// names for text conversion.
#pragma once

#include "Types/QelTypes.h"

enum QelRoomType : QelInt {
  QEL_ROOMTYPE_Default = 0,
  QEL_ROOMTYPE_Conversation = 1,
  QEL_ROOMTYPE_Topic = 2,
  QEL_ROOMTYPE_Scheduled = 3,
};

// A user without an entry in a room's member map is a non-member.
enum QelRoomClearance : QelInt {
  QEL_ROOMCLEARANCE_OUTCAST = 0,
  QEL_ROOMCLEARANCE_NONMEMBER = 1,
  QEL_ROOMCLEARANCE_MEMBER = 2,
  QEL_ROOMCLEARANCE_MODERATOR = 3,
  QEL_ROOMCLEARANCE_ADMIN = 4,
  QEL_ROOMCLEARANCE_OWNER = 5,
};

// "DEFAULT", "CONVERSATION", "TOPIC", "SCHEDULED"; "?" out of range.
const char* QelRoomTypeGetName(QelRoomType type);
// Case-insensitive; false when no name matches (out untouched).
QelBool QelRoomTypeFromName(const char* text, QelRoomType* out);
// "QEL_ROOMCLEARANCE_OUTCAST" ... "QEL_ROOMCLEARANCE_OWNER"; "?" out of range.
const char* QelRoomClearanceGetName(QelRoomClearance clearance);
QelBool QelRoomClearanceFromName(const char* text, QelRoomClearance* out);
