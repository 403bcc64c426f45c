// QelMediaPayload: what travels with one RTP packet between the network side
// and the media side, a small hash map from a four-character tag ("#PKT",
// "#ENG", ...) to a shared data buffer. The table owns no bytes: every entry
// holds a reference to the storage of whoever produced it.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelUnordered.h"

struct QelMediaPayloadEntry {
  QelUint tag;  // four ASCII characters, the first in the lowest byte
  QelDataBuffer data;
};

QEL_PAIR_DECLARE(QelUint, QelMediaPayloadEntry)
QEL_LIST_DECLARE(QelPair_QelUint__QelMediaPayloadEntry)
QEL_UNORDERED_DECLARE(QelUint, QelMediaPayloadEntry)

typedef QelUnordered_QelUint__QelMediaPayloadEntry QelMediaPayload;

// The tag of a four-character text, its first character in the lowest byte.
constexpr QelUint QelMediaPayloadTag(const char (&text)[5]) {
  return QelUint(QelUint8(text[0])) | QelUint(QelUint8(text[1])) << 8 | QelUint(QelUint8(text[2])) << 16 |
         QelUint(QelUint8(text[3])) << 24;
}

QelMediaPayload* QelMediaPayloadConstruct(QelMediaPayload* payload, QelAllocator* allocator);
QelMediaPayload* QelMediaPayloadConstructCopy(QelMediaPayload* payload, const QelMediaPayload* other);
QelMediaPayload* QelMediaPayloadAssign(QelMediaPayload* payload, const QelMediaPayload* other);
// Refused unless both use the same allocators.
QelBool QelMediaPayloadSwap(QelMediaPayload* payload, QelMediaPayload* other);
void QelMediaPayloadDestruct(QelMediaPayload* payload);
// The stored entry of the tag, or null (also for a null payload).
QelMediaPayloadEntry* QelMediaPayloadGetEntry(QelMediaPayload* payload, QelUint tag);
// Inserts a copy (one more reference to its buffer); false when the tag is
// present (the stored entry stays) or memory runs out.
QelBool QelMediaPayloadAddEntry(QelMediaPayload* payload, QelUint tag, const QelMediaPayloadEntry* entry);
// The entry under the tag shares the data's storage from now on; an entry
// already there is reused. False when memory runs out.
QelBool QelMediaPayloadSetEntryData(QelMediaPayload* payload, QelUint tag, const QelDataBuffer* data);
QelBool QelMediaPayloadRemoveEntry(QelMediaPayload* payload, QelUint tag);
// Refilling a kept table packet after packet without allocating: MarkStale
// marks every entry stale, SetEntryData and RefillEntry renew entries, and
// RemoveStale drops what was not renewed. A stale entry's node, and its block
// when nobody else holds it, serve the renewed entry.
void QelMediaPayloadMarkStale(QelMediaPayload* payload);
void QelMediaPayloadRemoveStale(QelMediaPayload* payload);
// n writable bytes of the entry under the tag, a new entry unless a stale one
// is there; null when a renewed or new entry is already under the tag (as
// AddEntry refuses a present tag) or memory runs out.
QelUint8* QelMediaPayloadRefillEntry(QelMediaPayload* payload, QelUint tag, QelSizeT n);
// Removes every entry; the bucket count stays.
void QelMediaPayloadClear(QelMediaPayload* payload);
// c0 + 2 c1 + 3 c2 + 4 c3 over the tag's characters in text order.
QelUint QelMediaPayloadTagHash(const QelUint* tag);

// An entry over new storage of n uninitialised bytes (none for 0); null when refused.
QelMediaPayloadEntry* QelMediaPayloadEntryConstructN(QelMediaPayloadEntry* entry, QelUint tag, QelSizeT n,
                                                     QelAllocator* allocator);
// Shares the buffer.
QelMediaPayloadEntry* QelMediaPayloadEntryConstruct(QelMediaPayloadEntry* entry, QelUint tag,
                                                    const QelDataBuffer* data);
QelMediaPayloadEntry* QelMediaPayloadEntryConstructBytes(QelMediaPayloadEntry* entry, QelUint tag, const void* bytes,
                                                         QelSizeT n, QelAllocator* allocator);
QelMediaPayloadEntry* QelMediaPayloadEntryConstructCStr(QelMediaPayloadEntry* entry, const char* tag, QelSizeT n,
                                                        QelAllocator* allocator);
QelMediaPayloadEntry* QelMediaPayloadEntryConstructCopy(QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other);
QelMediaPayloadEntry* QelMediaPayloadEntryAssign(QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other);
void QelMediaPayloadEntryDestruct(QelMediaPayloadEntry* entry);
QelBool QelMediaPayloadEntryEqual(const QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other);
QelBool QelMediaPayloadEntryLess(const QelMediaPayloadEntry* entry, const QelMediaPayloadEntry* other);
