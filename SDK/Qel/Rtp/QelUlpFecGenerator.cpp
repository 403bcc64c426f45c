// The sender side: media packets accumulate into shared FEC packets.
#include "Os/QelListDefine.h"
#include "Os/QelSharedPtrTraits.h"
#include "Rtp/QelUlpFec.h"

QEL_SHAREDPTR_ELEMENT(QelUlpFecPacket)
QEL_LIST_DEFINE(QelSharedPtr_QelUlpFecPacket)

namespace {

bool Append(QelList_QelSharedPtr_QelUlpFecPacket* list, const QelSharedPtr_QelUlpFecPacket* fec) {
  return QelList_QelSharedPtr_QelUlpFecPacketInsert(list, QelList_QelSharedPtr_QelUlpFecPacketEnd(list), fec) !=
         nullptr;
}

// A new FEC packet behind a shared pointer; false when memory runs out.
bool Start(QelUlpFecGenerator* generator) {
  auto* fec = static_cast<QelUlpFecPacket*>(QelAllocatorAllocate(generator->allocator, sizeof(QelUlpFecPacket)));
  if (fec == nullptr) return false;
  if (QelUlpFecPacketConstruct(fec, generator->allocator) == nullptr) {
    QelAllocatorDeallocate(generator->allocator, fec, sizeof *fec);
    return false;
  }
  if (QelSharedPtr_QelUlpFecPacketConstruct(&generator->current, fec, QelUlpFecPacketDelete, generator->allocator) ==
      nullptr) {
    QelUlpFecPacketDelete(fec, generator->allocator);
    generator->current = QelSharedPtr_QelUlpFecPacket{};
    return false;
  }
  return true;
}

// Hands the current FEC packet over to `finished` and starts afresh.
bool Finish(QelUlpFecGenerator* generator, QelList_QelSharedPtr_QelUlpFecPacket* finished) {
  const bool appended = Append(finished, &generator->current);
  QelUlpFecGeneratorReset(generator);
  return appended;
}

}  // namespace

QelUlpFecGenerator* QelUlpFecGeneratorConstruct(QelUlpFecGenerator* generator, QelAllocator* allocator) {
  generator->current = QelSharedPtr_QelUlpFecPacket{};
  generator->allocator = allocator;
  return generator;
}

void QelUlpFecGeneratorDestruct(QelUlpFecGenerator* generator) { QelUlpFecGeneratorReset(generator); }

void QelUlpFecGeneratorReset(QelUlpFecGenerator* generator) {
  QelSharedPtr_QelUlpFecPacketDestruct(&generator->current);
  generator->current = QelSharedPtr_QelUlpFecPacket{};
}

QelBool QelUlpFecGeneratorAddPacket(QelUlpFecGenerator* generator, const QelRtpPacket* packet,
                                    const QelDataBuffer* payload, QelBool endOfGroup,
                                    QelList_QelSharedPtr_QelUlpFecPacket* protecting,
                                    QelList_QelSharedPtr_QelUlpFecPacket* finished) {
  QelUlpFecPacket* fec = generator->current.object;
  if (fec != nullptr && !QelUlpFecPacketCanProtect(fec, packet->sequenceNumber) && !Finish(generator, finished)) {
    return false;
  }
  if (generator->current.object == nullptr && !Start(generator)) return false;
  if (!QelUlpFecPacketAddMediaPacket(generator->current.object, packet, payload)) return false;
  if (protecting != nullptr && !Append(protecting, &generator->current)) return false;
  if (endOfGroup) return Finish(generator, finished);
  return true;
}
