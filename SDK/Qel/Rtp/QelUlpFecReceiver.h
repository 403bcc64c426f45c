// QelUlpFecReceiver: rebuilds lost media packets of one received stream from
// its ULP FEC packets. It keeps a window of the latest media packets by
// sequence number; an FEC packet that lacks exactly one of its packets
// recovers it at once (and the recovered packet counts as received, which
// may complete other FEC packets); one that lacks more waits on the entries
// of the missing packets. No lock: the owner serialises every call.
#pragma once

#include "Rtp/QelUlpFec.h"

struct QelUlpFecReceiverEntry {
  QelBool received;
  QelRtpPacket packet;    // a copy of the received or recovered header
  QelDataBuffer payload;  // shares the packet's payload storage
  QelList_QelSharedPtr_QelUlpFecPacket waiting;  // FEC packets still missing this one and another
};
QEL_VECTOR_DECLARE(QelUlpFecReceiverEntry)

struct QelUlpFecReceiver;

// Called for every recovered packet.
typedef void (*QelUlpFecReceiverCallback)(QelUlpFecReceiver* receiver, void* userData, const QelRtpPacket* packet,
                                          const QelDataBuffer* payload);

struct QelUlpFecReceiver {
  QelVector_QelUlpFecReceiverEntry entries;  // the entry of s is s modulo the window size
  QelBool sawSomething;
  QelUint16 latestSeqSeen;
  QelUint mediaSsrc;
  QelUlpFecReceiverCallback callback;
  void* userData;
  QelUint recoveredCount;
  QelAllocator* allocator;
};

QelUlpFecReceiver* QelUlpFecReceiverConstruct(QelUlpFecReceiver* receiver, QelUint mediaSsrc, QelSizeT windowSize,
                                              QelUlpFecReceiverCallback callback, void* userData,
                                              QelAllocator* allocator);
void QelUlpFecReceiverDestruct(QelUlpFecReceiver* receiver);
void QelUlpFecReceiverReset(QelUlpFecReceiver* receiver);
QelBool QelUlpFecReceiverMediaPacketReceived(QelUlpFecReceiver* receiver, const QelRtpPacket* packet,
                                             const QelDataBuffer* payload);
// True when the FEC packet was used, ignored or parked; false on errors.
QelBool QelUlpFecReceiverFecPacketReceived(QelUlpFecReceiver* receiver, const QelDataBuffer* fecPayload);
QelBool QelUlpFecReceiverSetFecWindow(QelUlpFecReceiver* receiver, QelSizeT size);
// The entry of s, moving the window to take it in; null for an empty window.
QelUlpFecReceiverEntry* QelUlpFecReceiverGetEntry(QelUlpFecReceiver* receiver, QelUint16 seq);
QelUint16 QelUlpFecReceiverGetEarliestSeq(const QelUlpFecReceiver* receiver);

QelUlpFecReceiverEntry* QelUlpFecReceiverEntryConstruct(QelUlpFecReceiverEntry* entry, QelAllocator* allocator);
QelUlpFecReceiverEntry* QelUlpFecReceiverEntryConstructCopy(QelUlpFecReceiverEntry* entry,
                                                            const QelUlpFecReceiverEntry* other);
QelUlpFecReceiverEntry* QelUlpFecReceiverEntryAssign(QelUlpFecReceiverEntry* entry,
                                                     const QelUlpFecReceiverEntry* other);
void QelUlpFecReceiverEntryDestruct(QelUlpFecReceiverEntry* entry);
// Empties the entry in place (its parked FEC packets released).
void QelUlpFecReceiverEntryClear(QelUlpFecReceiverEntry* entry, QelAllocator* allocator);
