#include "Rtp/QelUlpFecReceiver.h"

#include "Os/QelDataBufferViews.h"
#include "Rtp/Private/QelRtpLog.h"

namespace {

using FecList = QelList_QelSharedPtr_QelUlpFecPacket;
using FecNode = QelListNode_QelSharedPtr_QelUlpFecPacket;

QelSizeT Size(const QelUlpFecReceiver* receiver) { return QelVector_QelUlpFecReceiverEntrySize(&receiver->entries); }

bool Before(QelUint16 a, QelUint16 b) { return (static_cast<QelUint16>(a - b) & 0x8000) != 0; }

unsigned long Ssrc(const QelUlpFecReceiver* receiver) { return receiver->mediaSsrc; }

bool Holds(const QelUlpFecReceiverEntry* entry, QelUint16 seq) {
  return entry->received && entry->packet.sequenceNumber == seq;
}

bool BuildWindow(QelVector_QelUlpFecReceiverEntry* entries, QelSizeT size, QelAllocator* allocator) {
  QelUlpFecReceiverEntry empty;
  QelUlpFecReceiverEntryConstruct(&empty, allocator);
  const bool built = QelVector_QelUlpFecReceiverEntryConstructN(entries, size, &empty, allocator) != nullptr;
  QelUlpFecReceiverEntryDestruct(&empty);
  return built;
}

void RemoveFromWaiting(FecList* waiting, const QelUlpFecPacket* fec) {
  FecNode* node = QelList_QelSharedPtr_QelUlpFecPacketBegin(waiting);
  while (node != QelList_QelSharedPtr_QelUlpFecPacketEnd(waiting)) {
    node = node->element.object == fec ? QelList_QelSharedPtr_QelUlpFecPacketErase(waiting, node)
                                       : QelList_QelSharedPtr_QelUlpFecPacketNext(node);
  }
}

// Rebuilds the one packet the FEC packet still protects, hands it to the
// owner and lets it count as received.
void ProcessRecoveredPacket(QelUlpFecReceiver* receiver, QelUlpFecPacket* fec) {
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, receiver->allocator);
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, receiver->allocator);
  if (!QelUlpFecPacketRecover(fec, receiver->mediaSsrc, &packet, &payload)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogFec,
                "Error recovering RTP packet %u from FEC packet in media receiver %p (mediaSsrc %lu)",
                QelUlpFecPacketGetFirstSeq(fec), static_cast<void*>(receiver), Ssrc(receiver));
  } else {
    const QelUint16 seq = packet.sequenceNumber;
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogFec,
                "Recovered packet %u from FEC packet in ULP FEC receiver %p (media ssrc %lu).", seq,
                static_cast<void*>(receiver), Ssrc(receiver));
    QelUlpFecReceiverEntry* entry = QelUlpFecReceiverGetEntry(receiver, seq);
    if (entry != nullptr) RemoveFromWaiting(&entry->waiting, fec);
    ++receiver->recoveredCount;
    if (receiver->callback != nullptr) receiver->callback(receiver, receiver->userData, &packet, &payload);
    QelUlpFecReceiverMediaPacketReceived(receiver, &packet, &payload);
  }
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&packet);
}

void LogIgnored(const QelUlpFecReceiver* receiver, QelUint16 first, QelUint16 last) {
  QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogFec,
              "Ignoring ULP FEC packet protecting seqs %u - %u.  ULP FEC receiver %p (media ssrc %lu) has earliest seq "
              "%u.",
              first, last, static_cast<const void*>(receiver), Ssrc(receiver),
              QelUlpFecReceiverGetEarliestSeq(receiver));
}

void LogSubtractFailure(const QelUlpFecReceiver* receiver, QelUint16 seq) {
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogFec,
              "Media receiver %p (mediaSsrc %lu): error subtracting media packet seq=%u from FEC packet",
              static_cast<const void*>(receiver), Ssrc(receiver), seq);
}

// Parks a shared copy of the FEC packet on the entries of the numbers it still lacks.
bool Park(QelUlpFecReceiver* receiver, QelUlpFecPacket* parsed) {
  auto* fec = static_cast<QelUlpFecPacket*>(QelAllocatorAllocate(receiver->allocator, sizeof(QelUlpFecPacket)));
  QelSharedPtr_QelUlpFecPacket shared{};
  if (fec != nullptr) {
    *fec = *parsed;                 // takes over the parsed packet's data reference
    QelMutexConstruct(&fec->lock);  // a lock of its own, not the copied bytes of the parsed one's
    QelDataBufferConstruct(&parsed->data, 0, receiver->allocator);
    fec->allocator = receiver->allocator;
    if (QelSharedPtr_QelUlpFecPacketConstruct(&shared, fec, QelUlpFecPacketDelete, receiver->allocator) == nullptr) {
      QelUlpFecPacketDelete(fec, receiver->allocator);
      fec = nullptr;
    }
  }
  if (fec == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogFec,
                "Error constructing shared pointer to ULP FEC packet for ULP FEC receiver %p (media ssrc %lu)",
                static_cast<void*>(receiver), Ssrc(receiver));
    return false;
  }
  bool parked = true;
  const QelUint16 first = QelUlpFecPacketGetFirstSeq(fec);
  const QelUint16 last = QelUlpFecPacketGetLastSeq(fec);
  for (QelUint16 seq = first;; ++seq) {
    if (QelUlpFecPacketIsProtected(fec, seq)) {
      QelUlpFecReceiverEntry* entry = QelUlpFecReceiverGetEntry(receiver, seq);
      FecList* waiting = &entry->waiting;
      if (QelList_QelSharedPtr_QelUlpFecPacketInsert(waiting, QelList_QelSharedPtr_QelUlpFecPacketEnd(waiting),
                                                     &shared) == nullptr) {
        parked = false;
        break;
      }
    }
    if (seq == last) break;
  }
  QelSharedPtr_QelUlpFecPacketDestruct(&shared);
  return parked;
}

}  // namespace

QelUlpFecReceiver* QelUlpFecReceiverConstruct(QelUlpFecReceiver* receiver, QelUint mediaSsrc, QelSizeT windowSize,
                                              QelUlpFecReceiverCallback callback, void* userData,
                                              QelAllocator* allocator) {
  if (!BuildWindow(&receiver->entries, windowSize, allocator)) return nullptr;
  receiver->sawSomething = false;
  receiver->latestSeqSeen = 0;
  receiver->mediaSsrc = mediaSsrc;
  receiver->callback = callback;
  receiver->userData = userData;
  receiver->recoveredCount = 0;
  receiver->allocator = allocator;
  return receiver;
}

void QelUlpFecReceiverDestruct(QelUlpFecReceiver* receiver) {
  QelVector_QelUlpFecReceiverEntryDestruct(&receiver->entries);
}

void QelUlpFecReceiverReset(QelUlpFecReceiver* receiver) {
  for (QelUlpFecReceiverEntry* entry = receiver->entries.begin; entry != receiver->entries.end; ++entry) {
    QelUlpFecReceiverEntryClear(entry, receiver->allocator);
  }
  receiver->sawSomething = false;
  receiver->recoveredCount = 0;
}

QelUint16 QelUlpFecReceiverGetEarliestSeq(const QelUlpFecReceiver* receiver) {
  return static_cast<QelUint16>(receiver->latestSeqSeen - Size(receiver) + 1);
}

QelUlpFecReceiverEntry* QelUlpFecReceiverGetEntry(QelUlpFecReceiver* receiver, QelUint16 seq) {
  const QelSizeT size = Size(receiver);
  if (size == 0) return nullptr;
  const bool after = Before(receiver->latestSeqSeen, seq);
  if (!receiver->sawSomething || after || Before(seq, QelUlpFecReceiverGetEarliestSeq(receiver))) {
    if (receiver->sawSomething && after) {
      const QelSizeT gap = static_cast<QelUint16>(seq - receiver->latestSeqSeen);
      const QelSizeT cleared = gap < size ? gap : size;
      for (QelSizeT i = 1; i <= cleared; ++i) {
        const auto s = static_cast<QelUint16>(receiver->latestSeqSeen + i + (gap - cleared));
        QelUlpFecReceiverEntryClear(receiver->entries.begin + s % size, receiver->allocator);
      }
    }
    receiver->latestSeqSeen = seq;
  }
  receiver->sawSomething = true;
  return receiver->entries.begin + seq % size;
}

QelBool QelUlpFecReceiverMediaPacketReceived(QelUlpFecReceiver* receiver, const QelRtpPacket* packet,
                                             const QelDataBuffer* payload) {
  const QelUint16 seq = packet->sequenceNumber;
  QelUlpFecReceiverEntry* entry = QelUlpFecReceiverGetEntry(receiver, seq);
  if (entry == nullptr) return true;
  if (packet->ssrc != receiver->mediaSsrc) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogFec,
                "Media receiver %p has mediaSsrc %lu, but media packet (seq %u) has ssrc %lu",
                static_cast<void*>(receiver), Ssrc(receiver), seq, static_cast<unsigned long>(packet->ssrc));
  }
  if (Holds(entry, seq)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogFec, "Media receiver %p (mediaSsrc %lu): received duplicate media packet seq=%u",
                static_cast<void*>(receiver), Ssrc(receiver), seq);
    return true;
  }
  // A slot that still holds an older number (the window moved back) is emptied first.
  if (entry->received) QelUlpFecReceiverEntryClear(entry, receiver->allocator);
  if (QelRtpPacketAssign(&entry->packet, packet) == nullptr) return false;
  QelDataBufferAssign(&entry->payload, payload);
  entry->received = true;

  FecList waiting;
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&waiting, receiver->allocator);
  QelList_QelSharedPtr_QelUlpFecPacketSwap(&waiting, &entry->waiting);
  for (FecNode* node = QelList_QelSharedPtr_QelUlpFecPacketBegin(&waiting);
       node != QelList_QelSharedPtr_QelUlpFecPacketEnd(&waiting);
       node = QelList_QelSharedPtr_QelUlpFecPacketNext(node)) {
    QelUlpFecPacket* fec = node->element.object;
    if (!QelUlpFecPacketRemoveMediaPacket(fec, packet, payload)) {
      LogSubtractFailure(receiver, seq);
      continue;
    }
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogFec,
                "Media receiver %p (mediaSsrc %lu): subtracted media packet seq=%u from FEC packet",
                static_cast<void*>(receiver), Ssrc(receiver), seq);
    if (QelUlpFecPacketIsRecoverable(fec)) ProcessRecoveredPacket(receiver, fec);
  }
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&waiting);
  return true;
}

QelBool QelUlpFecReceiverFecPacketReceived(QelUlpFecReceiver* receiver, const QelDataBuffer* fecPayload) {
  if (Size(receiver) == 0) return false;
  QelUlpFecPacket fec;
  if (QelUlpFecPacketConstructFromPayload(&fec, fecPayload) == nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogFec, "Error decoding ULP FEC packet for ULP FEC receiver %p (media ssrc %lu)",
                static_cast<void*>(receiver), Ssrc(receiver));
    return false;
  }
  fec.allocator = receiver->allocator;
  QelBool result = true;
  const QelUint16 first = QelUlpFecPacketGetFirstSeq(&fec);
  const QelUint16 last = QelUlpFecPacketGetLastSeq(&fec);
  bool allReceived = true;
  if (fec.mask == 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogFec,
                "ULP FEC packet for ULP FEC receiver %p (media ssrc %lu) protects no packets!",
                static_cast<void*>(receiver), Ssrc(receiver));
    result = false;
  } else if (receiver->sawSomething && Before(last, QelUlpFecReceiverGetEarliestSeq(receiver))) {
    LogIgnored(receiver, first, last);
  } else if (QelUlpFecReceiverGetEntry(receiver, last) != nullptr &&
             Before(first, QelUlpFecReceiverGetEarliestSeq(receiver))) {
    LogIgnored(receiver, first, last);
  } else {
    for (QelUint16 seq = first;; ++seq) {
      if (QelUlpFecPacketIsProtected(&fec, seq) && !Holds(QelUlpFecReceiverGetEntry(receiver, seq), seq)) {
        allReceived = false;
      }
      if (seq == last) break;
    }
    if (allReceived) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogFec,
                  "Ignoring ULP FEC packet protecting seqs %u - %u.  Already have all protected packets in ULP FEC "
                  "receiver %p (media ssrc %lu).",
                  first, last, static_cast<void*>(receiver), Ssrc(receiver));
    } else {
      for (QelUint16 seq = first; result; ++seq) {
        const QelUlpFecReceiverEntry* entry = QelUlpFecReceiverGetEntry(receiver, seq);
        if (QelUlpFecPacketIsProtected(&fec, seq) && Holds(entry, seq) &&
            !QelUlpFecPacketRemoveMediaPacket(&fec, &entry->packet, &entry->payload)) {
          LogSubtractFailure(receiver, seq);
          result = false;
        }
        if (seq == last) break;
      }
      if (result && QelUlpFecPacketIsRecoverable(&fec)) {
        ProcessRecoveredPacket(receiver, &fec);
      } else if (result) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogFec,
                    "Media receiver %p (mediaSsrc %lu): FEC packet protecting packets %d - %d could not recover any "
                    "media packets (multiple source packets lost)",
                    static_cast<void*>(receiver), Ssrc(receiver), first, last);
        result = Park(receiver, &fec);
      }
    }
  }
  QelUlpFecPacketDestruct(&fec);
  return result;
}

QelBool QelUlpFecReceiverSetFecWindow(QelUlpFecReceiver* receiver, QelSizeT size) {
  const QelSizeT old = Size(receiver);
  if (size == old) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogFec,
              "Resizing ULP FEC Receiver %p, old size = %lu, new size = %lu, sawSomething = %s, latestSeqSeen = %d",
              static_cast<void*>(receiver), static_cast<unsigned long>(old), static_cast<unsigned long>(size),
              receiver->sawSomething ? "true" : "false", receiver->latestSeqSeen);
  if (size != 0 && receiver->sawSomething) {
    QelVector_QelUlpFecReceiverEntry entries;
    if (!BuildWindow(&entries, size, receiver->allocator)) return false;
    const QelSizeT kept = old < size ? old : size;
    for (QelSizeT i = kept; i-- > 0;) {
      const auto seq = static_cast<QelUint16>(receiver->latestSeqSeen - i);
      if (old != 0 &&
          QelUlpFecReceiverEntryAssign(entries.begin + seq % size, receiver->entries.begin + seq % old) == nullptr) {
        QelVector_QelUlpFecReceiverEntryDestruct(&entries);
        return false;
      }
    }
    QelVector_QelUlpFecReceiverEntrySwap(&receiver->entries, &entries);
    QelVector_QelUlpFecReceiverEntryDestruct(&entries);
    return true;
  }
  QelUlpFecReceiverEntry empty;
  QelUlpFecReceiverEntryConstruct(&empty, receiver->allocator);
  const bool resized = QelVector_QelUlpFecReceiverEntryResize(&receiver->entries, size, &empty);
  QelUlpFecReceiverEntryDestruct(&empty);
  if (size == 0) receiver->sawSomething = false;
  return resized;
}
