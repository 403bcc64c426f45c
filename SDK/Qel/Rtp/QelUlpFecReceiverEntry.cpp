// The receiver's window entries and their vector.
#include "Os/QelDataBufferViews.h"
#include "Os/QelVectorDefine.h"
#include "Rtp/QelUlpFecReceiver.h"

template <>
struct qel::ElementTraits<QelUlpFecReceiverEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelUlpFecReceiverEntry* destination, const QelUlpFecReceiverEntry* source) {
    return QelUlpFecReceiverEntryConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelUlpFecReceiverEntry* destination, const QelUlpFecReceiverEntry* source) {
    return QelUlpFecReceiverEntryAssign(destination, source) != nullptr;
  }
  static void Destruct(QelUlpFecReceiverEntry* entry) { QelUlpFecReceiverEntryDestruct(entry); }
};

QEL_VECTOR_DEFINE(QelUlpFecReceiverEntry)

QelUlpFecReceiverEntry* QelUlpFecReceiverEntryConstruct(QelUlpFecReceiverEntry* entry, QelAllocator* allocator) {
  entry->received = false;
  QelRtpPacketConstruct(&entry->packet, allocator);
  QelDataBufferConstruct(&entry->payload, 0, allocator);
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&entry->waiting, allocator);
  return entry;
}

QelUlpFecReceiverEntry* QelUlpFecReceiverEntryConstructCopy(QelUlpFecReceiverEntry* entry,
                                                            const QelUlpFecReceiverEntry* other) {
  if (QelRtpPacketConstructCopy(&entry->packet, &other->packet) == nullptr) return nullptr;
  if (QelList_QelSharedPtr_QelUlpFecPacketConstructCopy(&entry->waiting, &other->waiting) == nullptr) {
    QelRtpPacketDestruct(&entry->packet);
    return nullptr;
  }
  QelDataBufferConstructCopy(&entry->payload, &other->payload);
  entry->received = other->received;
  return entry;
}

QelUlpFecReceiverEntry* QelUlpFecReceiverEntryAssign(QelUlpFecReceiverEntry* entry,
                                                     const QelUlpFecReceiverEntry* other) {
  if (QelRtpPacketAssign(&entry->packet, &other->packet) == nullptr ||
      QelList_QelSharedPtr_QelUlpFecPacketAssign(&entry->waiting, &other->waiting) == nullptr) {
    return nullptr;
  }
  QelDataBufferAssign(&entry->payload, &other->payload);
  entry->received = other->received;
  return entry;
}

void QelUlpFecReceiverEntryDestruct(QelUlpFecReceiverEntry* entry) {
  QelRtpPacketDestruct(&entry->packet);
  QelDataBufferDestruct(&entry->payload);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&entry->waiting);
}

// The header keeps its CSRC block, so that a window that moves on does not
// allocate again for the next packet with CSRCs.
void QelUlpFecReceiverEntryClear(QelUlpFecReceiverEntry* entry, QelAllocator*) {
  entry->received = false;
  entry->packet.csrcCount = 0;
  entry->packet.extension = false;
  QelDataBufferDestruct(&entry->packet.extensionData);
  entry->packet.extensionData.length = 0;
  QelDataBufferDestruct(&entry->payload);
  entry->payload.length = 0;
  QelList_QelSharedPtr_QelUlpFecPacketClear(&entry->waiting);
}
