#include "Model/QelMediaReflector.h"

namespace {

const char* const kSetResultNames[] = {
    "OK",
    "No response",
    "Conflict",
    "Unauthorized",
    "Not acceptable",
    "Not allowed",
    "Miscellaneous local error",
    "Miscellaneous remote error",
};
const char* const kGetResultNames[] = {
    "OK", "No response", "Unauthorized", "Miscellaneous local error", "Miscellaneous remote error",
};

template <QelSizeT N>
const char* NameOf(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : "?";
}

const char* MediaReflectorOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

QelMediaReflector* QelMediaReflectorConstruct(QelMediaReflector* reflector, QelAllocator* allocator) {
  return QelMediaReflectorConstructFromParts(reflector, "", "", allocator);
}

QelMediaReflector* QelMediaReflectorConstructFromParts(QelMediaReflector* reflector, const char* reflectorId,
                                                       const char* conferenceId, QelAllocator* allocator) {
  if (QelStringConstructCStr(&reflector->reflectorId, MediaReflectorOrEmpty(reflectorId), allocator) == nullptr)
    return nullptr;
  if (QelStringConstructCStr(&reflector->conferenceId, MediaReflectorOrEmpty(conferenceId), allocator) == nullptr) {
    QelStringDestruct(&reflector->reflectorId);
    return nullptr;
  }
  if (QelPropertiesConstruct(&reflector->properties, allocator) == nullptr) {
    QelStringDestruct(&reflector->conferenceId);
    QelStringDestruct(&reflector->reflectorId);
    return nullptr;
  }
  return reflector;
}

QelMediaReflector* QelMediaReflectorConstructCopy(QelMediaReflector* reflector, const QelMediaReflector* other) {
  if (QelStringConstructCopy(&reflector->reflectorId, &other->reflectorId) == nullptr) return nullptr;
  if (QelStringConstructCopy(&reflector->conferenceId, &other->conferenceId) == nullptr) {
    QelStringDestruct(&reflector->reflectorId);
    return nullptr;
  }
  if (QelPropertiesConstructCopy(&reflector->properties, &other->properties) == nullptr) {
    QelStringDestruct(&reflector->conferenceId);
    QelStringDestruct(&reflector->reflectorId);
    return nullptr;
  }
  return reflector;
}

QelMediaReflector* QelMediaReflectorAssign(QelMediaReflector* reflector, const QelMediaReflector* other) {
  if (reflector == other) return reflector;
  if (QelStringAssign(&reflector->reflectorId, &other->reflectorId) == nullptr ||
      QelStringAssign(&reflector->conferenceId, &other->conferenceId) == nullptr ||
      QelPropertiesAssign(&reflector->properties, &other->properties) == nullptr) {
    return nullptr;
  }
  return reflector;
}

void QelMediaReflectorDestruct(QelMediaReflector* reflector) {
  QelPropertiesDestruct(&reflector->properties);
  QelStringDestruct(&reflector->conferenceId);
  QelStringDestruct(&reflector->reflectorId);
}

const char* QelRoomSetPropertiesResultGetName(QelRoomSetPropertiesResult result) {
  return NameOf(kSetResultNames, result);
}

const char* QelRoomGetPropertiesResultGetName(QelRoomGetPropertiesResult result) {
  return NameOf(kGetResultNames, result);
}
