// QelRtpPacketCache: the packets a sender has sent, by 16-bit sequence
// number, so that a packet reported lost can be sent again and the sender can
// tell when each number was handed over, when it left the shaper, whether it
// waits in the shaper's queue, was NACKed or started a stream. A packet is
// cached (header and payload) or only tracked (header). The slot of a number
// is the number modulo the cache size; order is 16-bit wrap-aware. No lock:
// the owner serialises every call.
#pragma once

#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Rtp/QelMediaPayload.h"
#include "Rtp/QelRtpPacket.h"

enum QelRtpPacketCacheEntryState : QelUint {
  QEL_RTPPACKETCACHEENTRYSTATE_Empty = 0,
  QEL_RTPPACKETCACHEENTRYSTATE_Tracked = 1,
  QEL_RTPPACKETCACHEENTRYSTATE_Cached = 2,
};

struct QelRtpPacketCacheEntry {
  QelRtpPacketCacheEntryState state;
  QelRtpPacket packet;
  QelMediaPayload payload;  // empty for a tracked entry
  QelTime addedTime;        // QEL_TIME_INFINITE in an empty slot
  QelTime sentTime;         // QEL_TIME_INFINITE until the sender records it
  QelBool queued;
  QelBool nacked;
  QelBool start;
};
QEL_VECTOR_DECLARE(QelRtpPacketCacheEntry)

struct QelRtpPacketCache {
  QelVector_QelRtpPacketCacheEntry entries;
  QelUint16 first;  // oldest number the window may hold, or the latest stream start
  QelUint16 last;   // newest number added
  QelBool valid;    // false until an entry is added, and after a reset
  QelAllocator* allocator;
};

// Largest number of slots.
constexpr QelSizeT QEL_RTPPACKETCACHE_MAX_SIZE = 32767;

QelRtpPacketCache* QelRtpPacketCacheConstruct(QelRtpPacketCache* cache, QelSizeT size, QelAllocator* allocator);
void QelRtpPacketCacheDestruct(QelRtpPacketCache* cache);
QelSizeT QelRtpPacketCacheGetSize(const QelRtpPacketCache* cache);
// A valid cache keeps its newest entries that fit; first and last stay.
QelBool QelRtpPacketCacheSetSize(QelRtpPacketCache* cache, QelSizeT size);
// payload may be null when cachePayload is false.
QelBool QelRtpPacketCacheAddEntry(QelRtpPacketCache* cache, const QelRtpPacket* packet, const QelMediaPayload* payload,
                                  QelBool cachePayload, QelBool start);
// The entry holding seq, or null; its sentTime, queued and nacked may be changed in place.
QelRtpPacketCacheEntry* QelRtpPacketCacheGetEntry(QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheRemoveEntry(QelRtpPacketCache* cache, QelUint16 seq);
QelUint16 QelRtpPacketCacheGetFirstSeq(const QelRtpPacketCache* cache);
QelUint16 QelRtpPacketCacheGetLastSeq(const QelRtpPacketCache* cache);
QelBool QelRtpPacketCacheSetFirstSeq(QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheIsInWindow(const QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheCanAdd(const QelRtpPacketCache* cache, QelUint16 seq);
QelSizeT QelRtpPacketCacheGetSlotIndex(const QelRtpPacketCache* cache, QelUint16 seq);
// a precedes b: bit 15 of a - b is set.
QelBool QelRtpPacketCacheSeqBefore(QelUint16 a, QelUint16 b);

QelTime QelRtpPacketCacheGetAddedTime(QelRtpPacketCache* cache, QelUint16 seq);
QelTime QelRtpPacketCacheGetSentTime(QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheSetSentTime(QelRtpPacketCache* cache, QelUint16 seq, QelTime time);
QelBool QelRtpPacketCacheGetQueued(QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheSetQueued(QelRtpPacketCache* cache, QelUint16 seq, QelBool queued);
QelBool QelRtpPacketCacheGetNacked(QelRtpPacketCache* cache, QelUint16 seq);
QelBool QelRtpPacketCacheSetNacked(QelRtpPacketCache* cache, QelUint16 seq, QelBool nacked);

QelRtpPacketCacheEntry* QelRtpPacketCacheEntryConstruct(QelRtpPacketCacheEntry* entry, QelAllocator* allocator);
QelRtpPacketCacheEntry* QelRtpPacketCacheEntryConstructCopy(QelRtpPacketCacheEntry* entry,
                                                            const QelRtpPacketCacheEntry* other);
QelRtpPacketCacheEntry* QelRtpPacketCacheEntryAssign(QelRtpPacketCacheEntry* entry,
                                                     const QelRtpPacketCacheEntry* other);
void QelRtpPacketCacheEntryDestruct(QelRtpPacketCacheEntry* entry);
// Makes the entry empty again, in place.
void QelRtpPacketCacheEntryClear(QelRtpPacketCacheEntry* entry, QelAllocator* allocator);

// Use-counted; the first start registers "QelPacketCache" after the RTP
// module and the media tools.
QelBool QelPacketCacheInitialize(void);
void QelPacketCacheUninitialize(void);
