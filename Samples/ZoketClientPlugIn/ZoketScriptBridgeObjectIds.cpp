// The process-wide registry of object ids. Pages match later events by the
// ids of the objects they carry, so an object keeps its id for its whole
// life, also while it is out of every page's table; handing out addresses
// instead would neither fit 32 bits nor keep the process's memory layout
// from the page.
//
// Each entry holds a weak unit of the object's count block. That tells
// whether the object still lives, and it keeps the block in place, so a new
// object at a dead one's address (with a block of its own) is told apart
// from it. Entries of dead objects go at the next sweep; sweeps run as the
// registry doubles and when a bridge goes away. The maps exist only while
// they hold entries.
#include "ZoketClientPlugIn/ZoketScriptBridgeObjectTable.h"

#include "Os/QelMallocAllocator.h"
#include "Os/QelPointerMap.h"

#include <cstdint>

namespace {

using Map = QelUnordered_QelVoidPtr__QelVoidPtr;
using ScriptBridgeObjectIdsNode = QelListNode_QelPair_QelVoidPtr__QelVoidPtr;

struct IdEntry {
  QelUint id;
  QelSharedPtrRefCount* ref;
  QelAllocator* allocator;  // of the count block
};

constexpr QelSizeT kFirstSweep = 64;

QelMutex lock = QEL_MUTEX_INITIALIZER;
bool mapsExist = false;
Map byObject;  // object address -> IdEntry
Map byId;      // id -> IdEntry
QelUint nextId = 1;
QelSizeT sweepAt = kFirstSweep;

QelUint HashAddress(const QelVoidPtr* key) {
  const auto bits = reinterpret_cast<std::uintptr_t>(*key);
  return static_cast<QelUint>(bits >> 4 ^ bits >> 32);
}

QelUint HashId(const QelVoidPtr* key) { return static_cast<QelUint>(reinterpret_cast<std::uintptr_t>(*key)); }

QelVoidPtr IdKey(QelUint id) { return reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(id)); }

ScriptBridgeObjectIdsNode* Find(Map* map, QelVoidPtr key) {
  ScriptBridgeObjectIdsNode* node = QelUnordered_QelVoidPtr__QelVoidPtrFind(map, &key);
  return node == QelUnordered_QelVoidPtr__QelVoidPtrEnd(map) ? nullptr : node;
}

bool MakeMaps() {
  if (mapsExist) return true;
  QelAllocator* heap = QelAllocatorGetDefault();
  if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&byObject, HashAddress, 2, heap, heap) == nullptr) return false;
  if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&byId, HashId, 2, heap, heap) == nullptr) {
    QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&byObject);
    return false;
  }
  mapsExist = true;
  return true;
}

void DropMapsWhenEmpty() {
  if (!mapsExist || QelUnordered_QelVoidPtr__QelVoidPtrSize(&byObject) != 0) return;
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&byObject);
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&byId);
  mapsExist = false;
}

void FreeEntry(IdEntry* entry) {
  if (QelSharedPtrRefCountDecWeakCount(entry->ref)) {
    QelAllocatorDeallocate(entry->allocator, entry->ref, sizeof(QelSharedPtrRefCount));
  }
  QelAllocatorDeallocate(QelAllocatorGetDefault(), entry, sizeof(IdEntry));
}

// Removes the entry found at `node` of byObject; returns the next node.
ScriptBridgeObjectIdsNode* Forget(ScriptBridgeObjectIdsNode* node) {
  auto* entry = static_cast<IdEntry*>(node->element.second);
  QelVoidPtr key = IdKey(entry->id);
  QelUnordered_QelVoidPtr__QelVoidPtrEraseKey(&byId, &key);
  ScriptBridgeObjectIdsNode* next = QelUnordered_QelVoidPtr__QelVoidPtrErase(&byObject, node);
  FreeEntry(entry);
  return next;
}

bool Dead(const ScriptBridgeObjectIdsNode* node) {
  return QelSharedPtrRefCountGetUseCount(static_cast<const IdEntry*>(node->element.second)->ref) == 0;
}

void SweepLocked() {
  if (!mapsExist) return;
  for (ScriptBridgeObjectIdsNode* node = QelUnordered_QelVoidPtr__QelVoidPtrBegin(&byObject);
       node != QelUnordered_QelVoidPtr__QelVoidPtrEnd(&byObject);) {
    node = Dead(node) ? Forget(node) : QelUnordered_QelVoidPtr__QelVoidPtrNext(node);
  }
  const QelSizeT live = QelUnordered_QelVoidPtr__QelVoidPtrSize(&byObject);
  sweepAt = live * 2 > kFirstSweep ? live * 2 : kFirstSweep;
  DropMapsWhenEmpty();
}

// The next id not held by a living object; 0 is never one.
QelUint NextFreeId() {
  for (;;) {
    const QelUint id = nextId;
    nextId = nextId == UINT32_MAX ? 1 : nextId + 1;
    if (Find(&byId, IdKey(id)) == nullptr) return id;
  }
}

QelUint Register(const ZoketScriptBridgeObjectHandle* handle) {
  auto* entry = static_cast<IdEntry*>(QelAllocatorAllocate(QelAllocatorGetDefault(), sizeof(IdEntry)));
  if (entry == nullptr) return 0;
  *entry = {NextFreeId(), handle->ref, handle->allocator};
  const QelPair_QelVoidPtr__QelVoidPtr objectPair{handle->object, entry};
  const QelPair_QelVoidPtr__QelVoidPtr idPair{IdKey(entry->id), entry};
  if (QelUnordered_QelVoidPtr__QelVoidPtrInsert(&byObject, &objectPair).first == nullptr) {
    QelAllocatorDeallocate(QelAllocatorGetDefault(), entry, sizeof(IdEntry));
    return 0;
  }
  if (QelUnordered_QelVoidPtr__QelVoidPtrInsert(&byId, &idPair).first == nullptr) {
    QelVoidPtr key = handle->object;
    QelUnordered_QelVoidPtr__QelVoidPtrEraseKey(&byObject, &key);
    QelAllocatorDeallocate(QelAllocatorGetDefault(), entry, sizeof(IdEntry));
    return 0;
  }
  QelSharedPtrRefCountIncWeakCount(entry->ref);
  return entry->id;
}

}  // namespace

QelUint ZoketScriptBridgeObjectIdGet(const void* handle) {
  if (handle == nullptr) return 0;
  ZoketScriptBridgeObjectHandle object;
  std::memcpy(&object, handle, sizeof object);
  if (object.ref == nullptr || object.object == nullptr) return 0;

  qel::MutexLock hold(&lock);
  if (!MakeMaps()) return 0;
  if (ScriptBridgeObjectIdsNode* node = Find(&byObject, object.object)) {
    if (static_cast<const IdEntry*>(node->element.second)->ref == object.ref) {
      return static_cast<const IdEntry*>(node->element.second)->id;
    }
    Forget(node);  // a dead object's entry: this is a new object at its address
  }
  if (QelUnordered_QelVoidPtr__QelVoidPtrSize(&byObject) >= sweepAt) SweepLocked();
  const QelUint id = mapsExist || MakeMaps() ? Register(&object) : 0;
  DropMapsWhenEmpty();
  return id;
}

void ZoketScriptBridgeObjectIdSweep(void) {
  qel::MutexLock hold(&lock);
  SweepLocked();
}
