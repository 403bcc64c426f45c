#include "Model/QelRoomEnums.h"

#include "Os/QelCStr.h"

namespace {

const char* const kTypeNames[] = {"DEFAULT", "CONVERSATION", "TOPIC", "SCHEDULED"};
const char* const kClearanceNames[] = {
    "QEL_ROOMCLEARANCE_OUTCAST",   "QEL_ROOMCLEARANCE_NONMEMBER", "QEL_ROOMCLEARANCE_MEMBER",
    "QEL_ROOMCLEARANCE_MODERATOR", "QEL_ROOMCLEARANCE_ADMIN",     "QEL_ROOMCLEARANCE_OWNER",
};

template <QelSizeT N>
const char* NameOf(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : "?";
}

template <QelSizeT N>
bool IndexOf(const char* const (&names)[N], const char* text, QelInt* index) {
  if (text == nullptr) return false;
  for (QelSizeT i = 0; i < N; ++i) {
    if (QelCStrCompareNoCase(names[i], text) == 0) {
      *index = static_cast<QelInt>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

const char* QelRoomTypeGetName(QelRoomType type) { return NameOf(kTypeNames, type); }

QelBool QelRoomTypeFromName(const char* text, QelRoomType* out) {
  QelInt index;
  if (!IndexOf(kTypeNames, text, &index)) return false;
  *out = static_cast<QelRoomType>(index);
  return true;
}

const char* QelRoomClearanceGetName(QelRoomClearance clearance) { return NameOf(kClearanceNames, clearance); }

QelBool QelRoomClearanceFromName(const char* text, QelRoomClearance* out) {
  QelInt index;
  if (!IndexOf(kClearanceNames, text, &index)) return false;
  *out = static_cast<QelRoomClearance>(index);
  return true;
}
