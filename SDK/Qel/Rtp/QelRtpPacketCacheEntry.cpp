// The cache's slot records and their vector.
#include "Os/QelVectorDefine.h"
#include "Rtp/QelRtpPacketCache.h"

template <>
struct qel::ElementTraits<QelRtpPacketCacheEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtpPacketCacheEntry* destination, const QelRtpPacketCacheEntry* source) {
    return QelRtpPacketCacheEntryConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtpPacketCacheEntry* destination, const QelRtpPacketCacheEntry* source) {
    return QelRtpPacketCacheEntryAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRtpPacketCacheEntry* entry) { QelRtpPacketCacheEntryDestruct(entry); }
};

QEL_VECTOR_DEFINE(QelRtpPacketCacheEntry)

namespace {

void CopyFlags(QelRtpPacketCacheEntry* entry, const QelRtpPacketCacheEntry* other) {
  entry->state = other->state;
  entry->addedTime = other->addedTime;
  entry->sentTime = other->sentTime;
  entry->queued = other->queued;
  entry->nacked = other->nacked;
  entry->start = other->start;
}

}  // namespace

QelRtpPacketCacheEntry* QelRtpPacketCacheEntryConstruct(QelRtpPacketCacheEntry* entry, QelAllocator* allocator) {
  if (QelMediaPayloadConstruct(&entry->payload, allocator) == nullptr) return nullptr;
  QelRtpPacketConstruct(&entry->packet, allocator);
  entry->state = QEL_RTPPACKETCACHEENTRYSTATE_Empty;
  entry->addedTime = QEL_TIME_INFINITE;
  entry->sentTime = QEL_TIME_INFINITE;
  entry->queued = false;
  entry->nacked = false;
  entry->start = false;
  return entry;
}

QelRtpPacketCacheEntry* QelRtpPacketCacheEntryConstructCopy(QelRtpPacketCacheEntry* entry,
                                                            const QelRtpPacketCacheEntry* other) {
  if (QelRtpPacketConstructCopy(&entry->packet, &other->packet) == nullptr) return nullptr;
  if (QelMediaPayloadConstructCopy(&entry->payload, &other->payload) == nullptr) {
    QelRtpPacketDestruct(&entry->packet);
    return nullptr;
  }
  CopyFlags(entry, other);
  return entry;
}

QelRtpPacketCacheEntry* QelRtpPacketCacheEntryAssign(QelRtpPacketCacheEntry* entry,
                                                     const QelRtpPacketCacheEntry* other) {
  if (QelRtpPacketAssign(&entry->packet, &other->packet) == nullptr ||
      QelMediaPayloadAssign(&entry->payload, &other->payload) == nullptr) {
    return nullptr;
  }
  CopyFlags(entry, other);
  return entry;
}

void QelRtpPacketCacheEntryDestruct(QelRtpPacketCacheEntry* entry) {
  QelRtpPacketDestruct(&entry->packet);
  QelMediaPayloadDestruct(&entry->payload);
}

// Empties the entry in place: a new empty header, the payload's entries
// dropped (its table kept), the times and flags reset. Cannot fail.
void QelRtpPacketCacheEntryClear(QelRtpPacketCacheEntry* entry, QelAllocator* allocator) {
  QelRtpPacketDestruct(&entry->packet);
  QelRtpPacketConstruct(&entry->packet, allocator);
  QelMediaPayloadClear(&entry->payload);
  entry->state = QEL_RTPPACKETCACHEENTRYSTATE_Empty;
  entry->addedTime = QEL_TIME_INFINITE;
  entry->sentTime = QEL_TIME_INFINITE;
  entry->queued = false;
  entry->nacked = false;
  entry->start = false;
}
