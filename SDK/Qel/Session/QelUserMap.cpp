// The contact map over the framework's ordered-tree algorithms: the node's
// entry is the contact itself and its key the contact's id.
#include "Session/QelUserMap.h"

#include "Os/QelOrderedT.h"
#include "Os/QelStringTraits.h"

namespace {

struct ContactTraits {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelContact* destination, const QelContact* source) {
    return QelContactConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelContact* destination, const QelContact* source) {
    return QelContactAssign(destination, source) != nullptr;
  }
  static void Destruct(QelContact* contact) { QelContactDestruct(contact); }
};

struct ContactEntry {
  using Key = QelString;
  using Value = QelContact;
  using Traits = ContactTraits;
  static Value* Of(QelUserMapNode* node) { return &node->contact; }
  static const Value* Of(const QelUserMapNode* node) { return &node->contact; }
  static const Key* KeyOfValue(const Value* contact) { return &contact->id; }
};

}  // namespace

template <>
struct qel::OrderedForm<QelUserMap> {
  using Entry = ContactEntry;
  static constexpr bool kUnique = true;
};

using Ops = qel::OrderedOps<QelUserMap>;

QelUserMap* QelUserMapConstruct(QelUserMap* map, QelAllocator* allocator) { return Ops::Construct(map, allocator); }

void QelUserMapDestruct(QelUserMap* map) { Ops::Destruct(map); }

QelUserMap* QelUserMapConstructCopy(QelUserMap* map, const QelUserMap* other) { return Ops::ConstructCopy(map, other); }

QelUserMap* QelUserMapAssign(QelUserMap* map, const QelUserMap* other) { return Ops::Assign(map, other); }

QelBool QelUserMapSwap(QelUserMap* map, QelUserMap* other) { return Ops::Swap(map, other); }

QelUserMapNode* QelUserMapBegin(QelUserMap* map) {
  return map->header.left != nullptr ? qel::OrderedLeftmost(map->header.left) : &map->header;
}

QelUserMapNode* QelUserMapEnd(QelUserMap* map) { return &map->header; }

QelContact* QelUserMapFront(QelUserMap* map) {
  return map->header.left != nullptr ? &qel::OrderedLeftmost(map->header.left)->contact : nullptr;
}

QelContact* QelUserMapBack(QelUserMap* map) {
  return map->header.left != nullptr ? &qel::OrderedRightmost(map->header.left)->contact : nullptr;
}

QelSizeT QelUserMapSize(const QelUserMap* map) { return map->count; }

QelBool QelUserMapEmpty(const QelUserMap* map) { return map->count == 0; }

QelSizeT QelUserMapMaxSize(const QelUserMap*) { return Ops::kMaxCount; }

QelAllocator* QelUserMapGetAllocator(const QelUserMap* map) { return map->allocator; }

QelContact* QelUserMapFind(QelUserMap* map, const QelString* id) {
  QelUserMapNode* node = Ops::Find(map, id);
  return node != &map->header ? &node->contact : nullptr;
}

QelUserMapNode* QelUserMapFindIterator(QelUserMap* map, const QelString* id) { return Ops::Find(map, id); }

QelSizeT QelUserMapCount(const QelUserMap* map, const QelString* id) { return Ops::Count(map, id); }

QelUserMapNode* QelUserMapLowerBound(QelUserMap* map, const QelString* id) { return Ops::LowerBound(map, id); }

QelUserMapNode* QelUserMapUpperBound(QelUserMap* map, const QelString* id) { return Ops::UpperBound(map, id); }

QelUserMapRange QelUserMapEqualRange(QelUserMap* map, const QelString* id) {
  const auto range = Ops::EqualRange(map, id);
  return {range.first, range.second};
}

QelUserMapInsertResult QelUserMapInsert(QelUserMap* map, const QelContact* contact) {
  const auto result = Ops::Insert(map, contact);
  return {result.first, result.second};
}

QelUserMapNode* QelUserMapErase(QelUserMap* map, QelUserMapNode* position) { return Ops::Erase(map, position); }

QelUserMapNode* QelUserMapEraseRange(QelUserMap* map, QelUserMapNode* first, QelUserMapNode* last) {
  return Ops::EraseRange(map, first, last);
}

QelSizeT QelUserMapEraseKey(QelUserMap* map, const QelString* id) { return Ops::EraseKey(map, id); }

void QelUserMapClear(QelUserMap* map) { Ops::Clear(map); }

QelUserMapNode** QelUserMapIteratorNext(QelUserMapNode** iterator) {
  *iterator = qel::OrderedNext(*iterator);
  return iterator;
}
