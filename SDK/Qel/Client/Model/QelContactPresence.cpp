#include "Model/QelContactPresence.h"

#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

QelContactPresence* QelContactPresenceConstruct(QelContactPresence* presence, QelContactPresenceState state,
                                                const char* status, QelAllocator* allocator) {
  presence->state = state;
  return QelStringConstructCStr(&presence->status, status != nullptr ? status : "", allocator) != nullptr ? presence
                                                                                                          : nullptr;
}

QelContactPresence* QelContactPresenceConstructCopy(QelContactPresence* presence, const QelContactPresence* other) {
  presence->state = other->state;
  return QelStringConstructCopy(&presence->status, &other->status) != nullptr ? presence : nullptr;
}

QelContactPresence* QelContactPresenceAssign(QelContactPresence* presence, const QelContactPresence* other) {
  presence->state = other->state;
  return QelStringAssign(&presence->status, &other->status) != nullptr ? presence : nullptr;
}

void QelContactPresenceDestruct(QelContactPresence* presence) { QelStringDestruct(&presence->status); }

QelContactResourcePresence* QelContactResourcePresenceConstruct(QelContactResourcePresence* entry,
                                                                const QelString* resource,
                                                                const QelContactPresence* presence, QelTime time) {
  if (QelStringConstructCopy(&entry->resource, resource) == nullptr) return nullptr;
  if (QelContactPresenceConstructCopy(&entry->presence, presence) == nullptr) {
    QelStringDestruct(&entry->resource);
    return nullptr;
  }
  entry->time = time;
  return entry;
}

QelContactResourcePresence* QelContactResourcePresenceConstructCopy(QelContactResourcePresence* entry,
                                                                    const QelContactResourcePresence* other) {
  return QelContactResourcePresenceConstruct(entry, &other->resource, &other->presence, other->time);
}

QelContactResourcePresence* QelContactResourcePresenceAssign(QelContactResourcePresence* entry,
                                                             const QelContactResourcePresence* other) {
  if (QelStringAssign(&entry->resource, &other->resource) == nullptr) return nullptr;
  if (QelContactPresenceAssign(&entry->presence, &other->presence) == nullptr) return nullptr;
  entry->time = other->time;
  return entry;
}

void QelContactResourcePresenceDestruct(QelContactResourcePresence* entry) {
  QelContactPresenceDestruct(&entry->presence);
  QelStringDestruct(&entry->resource);
}

QelTime QelContactResourcePresenceGetTime(const QelContactResourcePresence* entry) { return entry->time; }

QelBool QelContactResourcePresenceLess(const QelContactResourcePresence* a, const QelContactResourcePresence* b) {
  if (a->presence.state != b->presence.state) return a->presence.state > b->presence.state;
  return a->time > b->time;
}

QEL_RECORD_ELEMENT(QelContactResourcePresence)
QEL_LIST_DEFINE(QelContactResourcePresence)
