// The object table: entries that hold one use of each object the page holds,
// with the page's reference count.
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"

namespace {

using Entries = QelUnordered_QelUint__ZoketScriptBridgeObjectEntry;
using EntryNode = QelListNode_QelPair_QelUint__ZoketScriptBridgeObjectEntry;

ZoketScriptBridgeObjectHandle HandleOf(const void* handle) {
  ZoketScriptBridgeObjectHandle copy;
  std::memcpy(&copy, handle, sizeof copy);
  return copy;
}

QelUint HashId(const QelUint* id) { return *id; }

// The entry of the id under the type, or null. Under the table lock.
EntryNode* Lookup(ZoketScriptBridgeObjectTable* table, QelUint id) {
  EntryNode* node = QelUnordered_QelUint__ZoketScriptBridgeObjectEntryFind(&table->entries, &id);
  return node == QelUnordered_QelUint__ZoketScriptBridgeObjectEntryEnd(&table->entries) ? nullptr : node;
}

}  // namespace

// Entries are copied with one more use of their object; the map copies them
// only as placeholders without a handle (see ZoketScriptBridgeObjectTableAdd).
template <>
struct qel::ElementTraits<ZoketScriptBridgeObjectEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(ZoketScriptBridgeObjectEntry* destination, const ZoketScriptBridgeObjectEntry* source) {
    return ZoketScriptBridgeObjectConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(ZoketScriptBridgeObjectEntry* destination, const ZoketScriptBridgeObjectEntry* source) {
    return ZoketScriptBridgeObjectAssign(destination, source) != nullptr;
  }
  static void Destruct(ZoketScriptBridgeObjectEntry* entry) { ZoketScriptBridgeObjectDestruct(entry); }
};

QEL_UNORDERED_DEFINE(QelUint, ZoketScriptBridgeObjectEntry)

QelBool ZoketScriptBridgeObjectConstruct(ZoketScriptBridgeObjectEntry* entry, const void* handle,
                                         ZoketScriptBridgeObjectType type, ZoketScriptBridgeObjectTypeTable types) {
  if (type < 0 || type >= ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count || types[type] == nullptr) return false;
  entry->handle = HandleOf(handle);
  QelSharedPtrRefCountIncUseCount(entry->handle.ref);
  entry->type = type;
  entry->referenceCount = 1;
  entry->ops = types[type];
  entry->pageUserData = 0;
  entry->hasPageUserData = false;
  return true;
}

ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectConstructCopy(ZoketScriptBridgeObjectEntry* entry,
                                                                   const ZoketScriptBridgeObjectEntry* source) {
  *entry = *source;
  QelSharedPtrRefCountIncUseCount(entry->handle.ref);
  return entry;
}

ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectAssign(ZoketScriptBridgeObjectEntry* entry,
                                                            const ZoketScriptBridgeObjectEntry* source) {
  if (entry == source) return entry;
  ZoketScriptBridgeObjectEntry old = *entry;
  ZoketScriptBridgeObjectConstructCopy(entry, source);
  ZoketScriptBridgeObjectDestruct(&old);
  return entry;
}

void ZoketScriptBridgeObjectDestruct(ZoketScriptBridgeObjectEntry* entry) {
  if (entry->ops != nullptr && entry->handle.ref != nullptr) entry->ops->release(&entry->handle);
  entry->handle.ref = nullptr;
}

void ZoketScriptBridgeObjectClearUserData(const ZoketScriptBridgeObjectEntry* entry) {
  if (entry->ops != nullptr && entry->handle.ref != nullptr) entry->ops->setUserData(&entry->handle, nullptr);
}

const void* ZoketScriptBridgeObjectGetHandle(const ZoketScriptBridgeObjectEntry* entry) {
  return entry->ops != nullptr ? &entry->handle : nullptr;
}

QelBool ZoketScriptBridgeObjectTableConstruct(ZoketScriptBridgeObjectTable* table,
                                              ZoketScriptBridgeObjectTypeTable types, QelAllocator* allocator) {
  if (QelUnordered_QelUint__ZoketScriptBridgeObjectEntryConstruct(&table->entries, HashId, 2, allocator, allocator) ==
      nullptr) {
    return false;
  }
  if (QelMutexConstruct(&table->lock) == nullptr) {
    QelUnordered_QelUint__ZoketScriptBridgeObjectEntryDestruct(&table->entries);
    return false;
  }
  table->types = types;
  return true;
}

void ZoketScriptBridgeObjectTableDestruct(ZoketScriptBridgeObjectTable* table) {
  // Callbacks that arrive later find no bridge in these objects and drop
  // their events.
  for (EntryNode* node = QelUnordered_QelUint__ZoketScriptBridgeObjectEntryBegin(&table->entries);
       node != QelUnordered_QelUint__ZoketScriptBridgeObjectEntryEnd(&table->entries);
       node = QelUnordered_QelUint__ZoketScriptBridgeObjectEntryNext(node)) {
    ZoketScriptBridgeObjectClearUserData(&node->element.second);
  }
  QelUnordered_QelUint__ZoketScriptBridgeObjectEntryDestruct(&table->entries);
  QelMutexDestruct(&table->lock);
}

QelBool ZoketScriptBridgeObjectTableAdd(ZoketScriptBridge* bridge, QelUint id, const void* handle,
                                        ZoketScriptBridgeObjectType type) {
  ZoketScriptBridgeObjectTable* table = &bridge->object->objects;
  // The placeholder holds no handle, so the map's copy of it takes no use;
  // the new entry is filled in place under the lock.
  ZoketScriptBridgeObjectEntry filled;
  if (!ZoketScriptBridgeObjectConstruct(&filled, handle, type, table->types)) return false;
  const ZoketScriptBridgeObjectEntry placeholder{{}, type, 0, nullptr, 0, false};
  const QelPair_QelUint__ZoketScriptBridgeObjectEntry pair{id, placeholder};
  QelBool counted = false;
  {
    qel::MutexLock lock(&table->lock);
    const QelUnorderedInsertResult_QelUint__ZoketScriptBridgeObjectEntry placed =
        QelUnordered_QelUint__ZoketScriptBridgeObjectEntryInsert(&table->entries, &pair);
    ZoketScriptBridgeObjectEntry* entry = placed.first != nullptr ? &placed.first->element.second : nullptr;
    if (placed.second) {
      *entry = filled;
      filled.handle.ref = nullptr;  // moved into the table
      counted = true;
    } else if (entry != nullptr && entry->type == type) {
      ++entry->referenceCount;
      counted = true;
    }
  }
  // The use taken for an entry that was not needed is dropped outside the
  // lock; the caller's own handle keeps the object alive meanwhile.
  ZoketScriptBridgeObjectDestruct(&filled);
  return counted;
}

ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectTableFind(ZoketScriptBridge* bridge, QelUint id,
                                                               ZoketScriptBridgeObjectType type) {
  ZoketScriptBridgeObjectTable* table = &bridge->object->objects;
  qel::MutexLock lock(&table->lock);
  EntryNode* node = Lookup(table, id);
  return node != nullptr && node->element.second.type == type ? &node->element.second : nullptr;
}

QelBool ZoketScriptBridgeObjectTableSetPageUserData(ZoketScriptBridge* bridge, QelUint id,
                                                    ZoketScriptBridgeObjectType type, QelUint64 value) {
  ZoketScriptBridgeObjectTable* table = &bridge->object->objects;
  qel::MutexLock lock(&table->lock);
  EntryNode* node = Lookup(table, id);
  if (node == nullptr || node->element.second.type != type) return false;
  node->element.second.pageUserData = value;
  node->element.second.hasPageUserData = true;
  return true;
}

QelBool ZoketScriptBridgeObjectTableGetPageUserData(ZoketScriptBridge* bridge, QelUint id,
                                                    ZoketScriptBridgeObjectType type, QelUint64* value) {
  ZoketScriptBridgeObjectTable* table = &bridge->object->objects;
  qel::MutexLock lock(&table->lock);
  EntryNode* node = Lookup(table, id);
  if (node == nullptr || node->element.second.type != type || !node->element.second.hasPageUserData) return false;
  *value = node->element.second.pageUserData;
  return true;
}

const void* ZoketScriptBridgeObjectTableGet(ZoketScriptBridge* bridge, QelUint id, ZoketScriptBridgeObjectType type) {
  const ZoketScriptBridgeObjectEntry* entry = ZoketScriptBridgeObjectTableFind(bridge, id, type);
  return entry != nullptr ? ZoketScriptBridgeObjectGetHandle(entry) : nullptr;
}

QelBool ZoketScriptBridgeObjectTableRelease(ZoketScriptBridge* bridge, QelUint id, ZoketScriptBridgeObjectType type) {
  ZoketScriptBridgeObjectTable* table = &bridge->object->objects;
  ZoketScriptBridgeObjectEntry removed{};
  {
    qel::MutexLock lock(&table->lock);
    EntryNode* node = Lookup(table, id);
    if (node == nullptr || node->element.second.type != type) return false;
    ZoketScriptBridgeObjectEntry* entry = &node->element.second;
    if (--entry->referenceCount > 0) return false;
    // The entry's use moves out with it, so that the object cannot die
    // under the lock.
    removed = *entry;
    entry->handle.ref = nullptr;
    QelUnordered_QelUint__ZoketScriptBridgeObjectEntryErase(&table->entries, node);
  }
  ZoketScriptBridgeObjectDestruct(&removed);
  return true;
}
