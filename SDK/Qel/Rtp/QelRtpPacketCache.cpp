#include "Rtp/QelRtpPacketCache.h"

#include "Os/QelModule.h"
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtpLog.h"
#include "Rtp/QelRtpModule.h"

#include <iterator>

namespace {

QelInt logCategory = -1;
QelInt useCount = 0;

QelSizeT Size(const QelRtpPacketCache* cache) { return QelVector_QelRtpPacketCacheEntrySize(&cache->entries); }

QelSizeT CappedSize(QelRtpPacketCache* cache, QelSizeT size) {
  if (size <= QEL_RTPPACKETCACHE_MAX_SIZE) return size;
  QEL_LOG(QEL_LOGLEVEL_Warning, logCategory,
          "Requested packet cache size %lu too big, setting to %d for packet cache %p",
          static_cast<unsigned long>(size), static_cast<int>(QEL_RTPPACKETCACHE_MAX_SIZE), static_cast<void*>(cache));
  return QEL_RTPPACKETCACHE_MAX_SIZE;
}

// n empty entries in a new vector.
bool BuildSlots(QelVector_QelRtpPacketCacheEntry* slots, QelSizeT n, QelAllocator* allocator) {
  QelRtpPacketCacheEntry empty;
  if (QelRtpPacketCacheEntryConstruct(&empty, allocator) == nullptr) return false;
  const bool built = QelVector_QelRtpPacketCacheEntryConstructN(slots, n, &empty, allocator) != nullptr;
  QelRtpPacketCacheEntryDestruct(&empty);
  return built;
}

bool NotAfter(QelUint16 a, QelUint16 b) { return !QelRtpPacketCacheSeqBefore(b, a); }

QelRtpPacketCacheEntry* Slot(QelRtpPacketCache* cache, QelUint16 seq) {
  return cache->entries.begin + QelRtpPacketCacheGetSlotIndex(cache, seq);
}

void Reset(QelRtpPacketCache* cache) {
  for (QelRtpPacketCacheEntry* entry = cache->entries.begin; entry != cache->entries.end; ++entry) {
    QelRtpPacketCacheEntryClear(entry, cache->allocator);
  }
  cache->valid = false;
}

void Advance(QelRtpPacketCache* cache, QelUint16 seq) {
  if (cache->valid && NotAfter(seq, cache->last)) return;
  const auto newFirst = static_cast<QelUint16>(seq - Size(cache) + 1);
  if (!cache->valid || QelRtpPacketCacheSeqBefore(cache->first, newFirst)) cache->first = newFirst;
  cache->last = seq;
  cache->valid = true;
}

QelBool InitializeCategory() {
  logCategory = QelLogRegisterCategory("QelPacketCache", "Packet caching and tracking");
  return logCategory >= 0;
}

void ForgetCategory() { logCategory = -1; }

const QelModuleTableEntry kModules[] = {
    {QelMediaToolsInitialize, QelMediaToolsUninitialize},
    {InitializeCategory, ForgetCategory},
};

}  // namespace

QelBool QelPacketCacheInitialize(void) { return QelModuleInitialize(kModules, std::size(kModules), &useCount); }
void QelPacketCacheUninitialize(void) { QelModuleUninitialize(kModules, std::size(kModules), &useCount); }

QelBool QelRtpPacketCacheSeqBefore(QelUint16 a, QelUint16 b) { return (static_cast<QelUint16>(a - b) & 0x8000) != 0; }

QelRtpPacketCache* QelRtpPacketCacheConstruct(QelRtpPacketCache* cache, QelSizeT size, QelAllocator* allocator) {
  size = CappedSize(cache, size);
  cache->first = 0;
  cache->last = 0;
  cache->valid = false;
  cache->allocator = allocator;
  return BuildSlots(&cache->entries, size, allocator) ? cache : nullptr;
}

void QelRtpPacketCacheDestruct(QelRtpPacketCache* cache) { QelVector_QelRtpPacketCacheEntryDestruct(&cache->entries); }

QelSizeT QelRtpPacketCacheGetSize(const QelRtpPacketCache* cache) { return Size(cache); }

QelBool QelRtpPacketCacheSetSize(QelRtpPacketCache* cache, QelSizeT size) {
  if (size == Size(cache)) return true;
  size = CappedSize(cache, size);
  if (size == 0) cache->valid = false;
  if (!cache->valid) {
    QelRtpPacketCacheEntry empty;
    if (QelRtpPacketCacheEntryConstruct(&empty, cache->allocator) == nullptr) return false;
    const bool resized = QelVector_QelRtpPacketCacheEntryResize(&cache->entries, size, &empty);
    QelRtpPacketCacheEntryDestruct(&empty);
    return resized;
  }
  QelVector_QelRtpPacketCacheEntry slots;
  if (!BuildSlots(&slots, size, cache->allocator)) return false;
  const QelSizeT kept = Size(cache) < size ? Size(cache) : size;
  for (QelSizeT i = kept; i-- > 0;) {
    const auto seq = static_cast<QelUint16>(cache->last - i);
    const QelRtpPacketCacheEntry* held = QelRtpPacketCacheGetEntry(cache, seq);
    if (held != nullptr && QelRtpPacketCacheEntryAssign(slots.begin + seq % size, held) == nullptr) {
      QelVector_QelRtpPacketCacheEntryDestruct(&slots);
      return false;
    }
  }
  QelVector_QelRtpPacketCacheEntrySwap(&cache->entries, &slots);
  QelVector_QelRtpPacketCacheEntryDestruct(&slots);
  return true;
}

QelBool QelRtpPacketCacheAddEntry(QelRtpPacketCache* cache, const QelRtpPacket* packet, const QelMediaPayload* payload,
                                  QelBool cachePayload, QelBool start) {
  const QelUint16 seq = packet->sequenceNumber;
  if (Size(cache) == 0) {
    QEL_LOG(QEL_LOGLEVEL_Debug, logCategory, "Not adding entry, c=%p, seq=%d: cacheSize == %lu",
            static_cast<void*>(cache), seq, 0ul);
    return false;
  }
  if (cache->valid && NotAfter(seq, cache->last) && QelRtpPacketCacheSeqBefore(seq, cache->first)) {
    if (!start) {
      QEL_LOG(QEL_LOGLEVEL_Debug, logCategory, "Not adding entry, c=%p, seq=%d: not in range from seq=%d to seq=%d",
              static_cast<void*>(cache), seq, cache->first, cache->last);
      return false;
    }
    QEL_LOG(QEL_LOGLEVEL_Debug, logCategory,
            "Resetting cache: start entry c=%p, seq=%d not in range from seq=%d to seq=%d", static_cast<void*>(cache),
            seq, cache->first, cache->last);
    Reset(cache);
  }
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  if (entry != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Debug, logCategory, "Updating repeated entry, c=%p, seq=%d", static_cast<void*>(cache), seq);
  } else {
    Advance(cache, seq);
    entry = Slot(cache, seq);
    QEL_LOG(QEL_LOGLEVEL_Debug, logCategory, "Adding entry, c=%p, seq=%d", static_cast<void*>(cache), seq);
  }
  if (start) {
    if (!cache->valid || QelRtpPacketCacheSeqBefore(cache->first, seq)) cache->first = seq;
  }
  entry->start = start;
  if (QelRtpPacketAssign(&entry->packet, packet) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, logCategory, "Error adding RTP Header to cache entry, c=%p, seq=%d",
            static_cast<void*>(cache), seq);
    QelRtpPacketCacheEntryClear(entry, cache->allocator);
    return false;
  }
  if (cachePayload) {
    if (QelMediaPayloadAssign(&entry->payload, payload) == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, logCategory, "Error adding entry, c=%p, seq=%d", static_cast<void*>(cache), seq);
      QelRtpPacketCacheEntryClear(entry, cache->allocator);
      return false;
    }
    entry->state = QEL_RTPPACKETCACHEENTRYSTATE_Cached;
  } else {
    QelMediaPayloadClear(&entry->payload);
    entry->state = QEL_RTPPACKETCACHEENTRYSTATE_Tracked;
  }
  entry->addedTime = QelTimeGetCurrentMonotonicTime();
  entry->sentTime = QEL_TIME_INFINITE;
  entry->queued = false;
  entry->nacked = false;
  entry->packet.time = QEL_TIME_INFINITE;
  return true;
}

QelRtpPacketCacheEntry* QelRtpPacketCacheGetEntry(QelRtpPacketCache* cache, QelUint16 seq) {
  if (!QelRtpPacketCacheIsInWindow(cache, seq) || Size(cache) == 0) return nullptr;
  QelRtpPacketCacheEntry* entry = Slot(cache, seq);
  const bool holds = entry->state != QEL_RTPPACKETCACHEENTRYSTATE_Empty && entry->packet.sequenceNumber == seq;
  return holds ? entry : nullptr;
}

QelBool QelRtpPacketCacheRemoveEntry(QelRtpPacketCache* cache, QelUint16 seq) {
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  if (entry != nullptr) QelRtpPacketCacheEntryClear(entry, cache->allocator);
  return true;
}

QelUint16 QelRtpPacketCacheGetFirstSeq(const QelRtpPacketCache* cache) { return cache->first; }
QelUint16 QelRtpPacketCacheGetLastSeq(const QelRtpPacketCache* cache) { return cache->last; }

QelBool QelRtpPacketCacheSetFirstSeq(QelRtpPacketCache* cache, QelUint16 seq) {
  if (!cache->valid || QelRtpPacketCacheSeqBefore(cache->first, seq)) cache->first = seq;
  return true;
}

QelBool QelRtpPacketCacheIsInWindow(const QelRtpPacketCache* cache, QelUint16 seq) {
  return cache->valid && NotAfter(cache->first, seq) && NotAfter(seq, cache->last);
}

QelBool QelRtpPacketCacheCanAdd(const QelRtpPacketCache* cache, QelUint16 seq) {
  return Size(cache) != 0 &&
         (!cache->valid || QelRtpPacketCacheSeqBefore(cache->last, seq) || NotAfter(cache->first, seq));
}

QelSizeT QelRtpPacketCacheGetSlotIndex(const QelRtpPacketCache* cache, QelUint16 seq) { return seq % Size(cache); }

QelTime QelRtpPacketCacheGetAddedTime(QelRtpPacketCache* cache, QelUint16 seq) {
  const QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  return entry != nullptr ? entry->addedTime : QEL_TIME_INFINITE;
}

QelTime QelRtpPacketCacheGetSentTime(QelRtpPacketCache* cache, QelUint16 seq) {
  const QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  return entry != nullptr ? entry->sentTime : QEL_TIME_INFINITE;
}

QelBool QelRtpPacketCacheSetSentTime(QelRtpPacketCache* cache, QelUint16 seq, QelTime time) {
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  if (entry == nullptr) return false;
  entry->sentTime = time;
  return true;
}

QelBool QelRtpPacketCacheGetQueued(QelRtpPacketCache* cache, QelUint16 seq) {
  const QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  return entry != nullptr && entry->queued;
}

QelBool QelRtpPacketCacheSetQueued(QelRtpPacketCache* cache, QelUint16 seq, QelBool queued) {
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  if (entry == nullptr) return false;
  entry->queued = queued;
  return true;
}

QelBool QelRtpPacketCacheGetNacked(QelRtpPacketCache* cache, QelUint16 seq) {
  const QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  return entry != nullptr && entry->nacked;
}

QelBool QelRtpPacketCacheSetNacked(QelRtpPacketCache* cache, QelUint16 seq, QelBool nacked) {
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(cache, seq);
  if (entry == nullptr) return false;
  entry->nacked = nacked;
  return true;
}
