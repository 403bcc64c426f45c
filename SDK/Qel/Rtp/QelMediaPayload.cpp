#include "Rtp/QelMediaPayload.h"

#include "Os/QelDataBufferViews.h"
#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelMediaPayloadEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaPayloadEntry* destination, const QelMediaPayloadEntry* source) {
    return QelMediaPayloadEntryConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaPayloadEntry* destination, const QelMediaPayloadEntry* source) {
    return QelMediaPayloadEntryAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaPayloadEntry* entry) { QelMediaPayloadEntryDestruct(entry); }
  static bool Equal(const QelMediaPayloadEntry* a, const QelMediaPayloadEntry* b) {
    return QelMediaPayloadEntryEqual(a, b);
  }
  static bool Less(const QelMediaPayloadEntry* a, const QelMediaPayloadEntry* b) {
    return QelMediaPayloadEntryLess(a, b);
  }
};

QEL_UNORDERED_DEFINE(QelUint, QelMediaPayloadEntry)

// A received packet carries its bytes and two or three extension entries:
// buckets for four spare every packet a rehash.
constexpr QelSizeT kMediaPayloadBuckets = 4;

QelMediaPayload* QelMediaPayloadConstruct(QelMediaPayload* payload, QelAllocator* allocator) {
  return QelUnordered_QelUint__QelMediaPayloadEntryConstruct(payload, QelMediaPayloadTagHash, kMediaPayloadBuckets,
                                                             allocator, allocator);
}

QelMediaPayload* QelMediaPayloadConstructCopy(QelMediaPayload* payload, const QelMediaPayload* other) {
  return QelUnordered_QelUint__QelMediaPayloadEntryConstructCopy(payload, other);
}

// Entries under tags both tables have are assigned where they are, so that a
// table refilled with the same kinds of entries (a cache slot) allocates nothing.
QelMediaPayload* QelMediaPayloadAssign(QelMediaPayload* payload, const QelMediaPayload* other) {
  if (payload == other) return payload;
  for (auto* node = QelUnordered_QelUint__QelMediaPayloadEntryBegin(payload);
       node != QelUnordered_QelUint__QelMediaPayloadEntryEnd(payload);) {
    const bool kept = QelUnordered_QelUint__QelMediaPayloadEntryFindConst(other, &node->element.first) !=
                      QelUnordered_QelUint__QelMediaPayloadEntryEndConst(other);
    node = kept ? QelUnordered_QelUint__QelMediaPayloadEntryNext(node)
                : QelUnordered_QelUint__QelMediaPayloadEntryErase(payload, node);
  }
  for (const auto* node = QelUnordered_QelUint__QelMediaPayloadEntryBeginConst(other);
       node != QelUnordered_QelUint__QelMediaPayloadEntryEndConst(other);
       node = QelUnordered_QelUint__QelMediaPayloadEntryNext(node)) {
    QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(payload, node->element.first);
    const bool assigned = entry != nullptr
                              ? QelMediaPayloadEntryAssign(entry, &node->element.second) != nullptr
                              : QelMediaPayloadAddEntry(payload, node->element.first, &node->element.second);
    if (!assigned) return nullptr;
  }
  return payload;
}

QelBool QelMediaPayloadSwap(QelMediaPayload* payload, QelMediaPayload* other) {
  return QelUnordered_QelUint__QelMediaPayloadEntrySwap(payload, other);
}

void QelMediaPayloadDestruct(QelMediaPayload* payload) { QelUnordered_QelUint__QelMediaPayloadEntryDestruct(payload); }

QelMediaPayloadEntry* QelMediaPayloadGetEntry(QelMediaPayload* payload, QelUint tag) {
  if (payload == nullptr) return nullptr;
  auto* node = QelUnordered_QelUint__QelMediaPayloadEntryFind(payload, &tag);
  return node == QelUnordered_QelUint__QelMediaPayloadEntryEnd(payload) ? nullptr : &node->element.second;
}

QelBool QelMediaPayloadAddEntry(QelMediaPayload* payload, QelUint tag, const QelMediaPayloadEntry* entry) {
  QelPair_QelUint__QelMediaPayloadEntry element;
  element.first = tag;
  element.second = *entry;  // borrowed: the map copies it through the entry's traits
  const auto result = QelUnordered_QelUint__QelMediaPayloadEntryInsert(payload, &element);
  return result.second;
}

QelBool QelMediaPayloadSetEntryData(QelMediaPayload* payload, QelUint tag, const QelDataBuffer* data) {
  QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(payload, tag);
  if (entry != nullptr) {
    entry->tag = tag;
    return QelDataBufferAssign(&entry->data, data);
  }
  QelMediaPayloadEntry added;
  QelMediaPayloadEntryConstruct(&added, tag, data);
  const bool inserted = QelMediaPayloadAddEntry(payload, tag, &added);
  QelMediaPayloadEntryDestruct(&added);
  return inserted;
}

QelBool QelMediaPayloadRemoveEntry(QelMediaPayload* payload, QelUint tag) {
  return QelUnordered_QelUint__QelMediaPayloadEntryEraseKey(payload, &tag) != 0;
}

// A stale entry carries tag 0 inside (its key keeps the real tag): no
// four-character tag is 0, and the mark never leaves the refilling owner.
constexpr QelUint kMediaPayloadStaleTag = 0;

void QelMediaPayloadMarkStale(QelMediaPayload* payload) {
  for (auto* node = QelUnordered_QelUint__QelMediaPayloadEntryBegin(payload);
       node != QelUnordered_QelUint__QelMediaPayloadEntryEnd(payload);
       node = QelUnordered_QelUint__QelMediaPayloadEntryNext(node)) {
    node->element.second.tag = kMediaPayloadStaleTag;
  }
}

void QelMediaPayloadRemoveStale(QelMediaPayload* payload) {
  for (auto* node = QelUnordered_QelUint__QelMediaPayloadEntryBegin(payload);
       node != QelUnordered_QelUint__QelMediaPayloadEntryEnd(payload);) {
    node = node->element.second.tag == kMediaPayloadStaleTag
               ? QelUnordered_QelUint__QelMediaPayloadEntryErase(payload, node)
               : QelUnordered_QelUint__QelMediaPayloadEntryNext(node);
  }
}

QelUint8* QelMediaPayloadRefillEntry(QelMediaPayload* payload, QelUint tag, QelSizeT n) {
  QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(payload, tag);
  if (entry == nullptr) {
    QelMediaPayloadEntry added;
    if (QelMediaPayloadEntryConstructN(&added, tag, n, payload->nodes.allocator) == nullptr) return nullptr;
    const bool inserted = QelMediaPayloadAddEntry(payload, tag, &added);
    QelMediaPayloadEntryDestruct(&added);
    entry = inserted ? QelMediaPayloadGetEntry(payload, tag) : nullptr;
    return entry != nullptr ? entry->data.data : nullptr;
  }
  if (entry->tag != kMediaPayloadStaleTag) return nullptr;
  // A block someone still holds (a cached packet) is left to them.
  if (!QelDataBufferReserveEmpty(&entry->data, n, payload->nodes.allocator)) return nullptr;
  entry->tag = tag;
  entry->data.length = static_cast<QelUint>(n);
  entry->data.bitPosition = 0;
  return entry->data.data;
}

void QelMediaPayloadClear(QelMediaPayload* payload) { QelUnordered_QelUint__QelMediaPayloadEntryClear(payload); }

QelUint QelMediaPayloadTagHash(const QelUint* tag) {
  const QelUint t = *tag;
  return (t & 0xFF) + 2 * ((t >> 8) & 0xFF) + 3 * ((t >> 16) & 0xFF) + 4 * (t >> 24);
}

QelMediaPayloadEntry* QelMediaPayloadEntryConstructN(QelMediaPayloadEntry* entry, QelUint tag, QelSizeT n,
                                                     QelAllocator* allocator) {
  entry->tag = tag;
  if (QelDataBufferConstruct(&entry->data, n, allocator) == nullptr) return nullptr;
  entry->data.length = static_cast<QelUint>(n);
  return entry;
}

QelMediaPayloadEntry* QelMediaPayloadEntryConstruct(QelMediaPayloadEntry* entry, QelUint tag,
                                                    const QelDataBuffer* data) {
  entry->tag = tag;
  QelDataBufferConstructCopy(&entry->data, data);
  return entry;
}

QelMediaPayloadEntry* QelMediaPayloadEntryConstructBytes(QelMediaPayloadEntry* entry, QelUint tag, const void* bytes,
                                                         QelSizeT n, QelAllocator* allocator) {
  if (QelMediaPayloadEntryConstructN(entry, tag, n, allocator) == nullptr) return nullptr;
  if (n != 0) std::memcpy(entry->data.data, bytes, n);
  return entry;
}

QelMediaPayloadEntry* QelMediaPayloadEntryConstructCStr(QelMediaPayloadEntry* entry, const char* tag, QelSizeT n,
                                                        QelAllocator* allocator) {
  QelUint packed = 0;
  for (int i = 0; i < 4 && tag[i] != '\0'; ++i) packed |= QelUint(QelUint8(tag[i])) << (8 * i);
  return QelMediaPayloadEntryConstructN(entry, packed, n, allocator);
}

QelMediaPayloadEntry* QelMediaPayloadEntryConstructCopy(QelMediaPayloadEntry* entry,
                                                        const QelMediaPayloadEntry* other) {
  return QelMediaPayloadEntryConstruct(entry, other->tag, &other->data);
}

QelMediaPayloadEntry* QelMediaPayloadEntryAssign(QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other) {
  entry->tag = other->tag;
  QelDataBufferAssign(&entry->data, &other->data);
  return entry;
}

void QelMediaPayloadEntryDestruct(QelMediaPayloadEntry* entry) { QelDataBufferDestruct(&entry->data); }

QelBool QelMediaPayloadEntryEqual(const QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other) {
  return entry->tag == other->tag && QelDataBufferEqual(&entry->data, &other->data);
}

QelBool QelMediaPayloadEntryLess(const QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other) {
  if (entry->tag != other->tag) return entry->tag < other->tag;
  return QelDataBufferLess(&entry->data, &other->data);
}
