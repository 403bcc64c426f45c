// The per-resource presence list of a contact: at most one entry per
// resource, ordered by state (highest first), then by time (latest first),
// entries of equal state and time in order of arrival.
#include "Model/QelContact.h"

namespace {

using Node = QelListNode_QelContactResourcePresence;

void RemoveResource(QelList_QelContactResourcePresence* list, const QelString* resource) {
  const Node* end = QelList_QelContactResourcePresenceEnd(list);
  for (Node* node = QelList_QelContactResourcePresenceBegin(list); node != end;
       node = QelList_QelContactResourcePresenceNext(node)) {
    if (QelStringEqual(&node->element.resource, resource)) {
      QelList_QelContactResourcePresenceErase(list, node);
      return;
    }
  }
}

// The first entry that the new one ranks before; an entry of the same state
// and time does not stop the walk, so arrivals keep their order.
Node* InsertionPoint(QelList_QelContactResourcePresence* list, const QelContactResourcePresence* entry) {
  Node* end = QelList_QelContactResourcePresenceEnd(list);
  for (Node* node = QelList_QelContactResourcePresenceBegin(list); node != end;
       node = QelList_QelContactResourcePresenceNext(node)) {
    if (QelContactResourcePresenceLess(entry, &node->element)) return node;
  }
  return end;
}

bool InsertEntry(QelList_QelContactResourcePresence* list, const QelContactResourcePresence* entry) {
  RemoveResource(list, &entry->resource);
  return QelList_QelContactResourcePresenceInsert(list, InsertionPoint(list, entry), entry) != nullptr;
}

}  // namespace

QelBool QelContactSetResourcePresence(QelContact* contact, const QelString* resource,
                                      const QelContactPresence* presence, const QelTime* time) {
  QelContactResourcePresence entry;
  const QelTime when = time != nullptr ? *time : QelTimeGetCurrentWallClockTime();
  if (QelContactResourcePresenceConstruct(&entry, resource, presence, when) == nullptr) return false;
  const bool inserted = InsertEntry(&contact->presences, &entry);
  QelContactResourcePresenceDestruct(&entry);
  return inserted;
}

QelBool QelContactMergePresences(QelContact* target, QelContact* source) {
  if (target == source) return true;
  bool merged = true;
  const Node* end = QelList_QelContactResourcePresenceEndConst(&source->presences);
  for (const Node* node = QelList_QelContactResourcePresenceBeginConst(&source->presences); node != end;
       node = QelList_QelContactResourcePresenceNext(node)) {
    merged = InsertEntry(&target->presences, &node->element) && merged;
  }
  return QelList_QelContactResourcePresenceAssign(&source->presences, &target->presences) != nullptr && merged;
}

const QelContactPresence* QelContactGetPresence(const QelContact* contact) {
  const Node* first = QelList_QelContactResourcePresenceBeginConst(&contact->presences);
  if (first == QelList_QelContactResourcePresenceEndConst(&contact->presences)) return &contact->presence;
  return &first->element.presence;
}

const QelString* QelContactGetPresenceResource(const QelContact* contact) {
  const Node* first = QelList_QelContactResourcePresenceBeginConst(&contact->presences);
  if (first == QelList_QelContactResourcePresenceEndConst(&contact->presences)) return nullptr;
  return &first->element.resource;
}

QelTime QelContactGetPresenceTime(const QelContact* contact) {
  const Node* first = QelList_QelContactResourcePresenceBeginConst(&contact->presences);
  if (first == QelList_QelContactResourcePresenceEndConst(&contact->presences)) return QEL_TIME_INFINITE;
  return first->element.time;
}
