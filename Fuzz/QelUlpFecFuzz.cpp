// ULP FEC from peers, parsed alone and fed to a receiver with its state: the
// input is a series of records, each a kind byte (even: media packet, odd:
// FEC payload), a length byte and that many bytes. Parsed FEC payloads
// written again must parse to the same packet; the receiver must take any
// series without reading outside its inputs and give back what it holds.
#include "QelRtpFuzzSupport.h"

#include <cstdint>

namespace {

void CheckFecRoundTrip(const QelDataBuffer* payload, QelAllocator* heap) {
  QelUlpFecPacket fec;
  if (QelUlpFecPacketConstructFromPayload(&fec, payload) == nullptr) return;
  QelDataBuffer out;
  QelDataBufferConstruct(&out, 0, heap);
  QelRtpFuzzCheck(QelUlpFecPacketWritePayload(&fec, &out, heap));
  QelUlpFecPacket again;
  QelRtpFuzzCheck(QelUlpFecPacketConstructFromPayload(&again, &out) != nullptr);
  QelRtpFuzzCheck(again.mask == fec.mask && again.snBase == fec.snBase && again.tsRecovery == fec.tsRecovery &&
                  again.lengthRecovery == fec.lengthRecovery && QelDataBufferEqual(&again.data, &fec.data));
  QelUlpFecPacketDestruct(&again);
  QelDataBufferDestruct(&out);
  QelUlpFecPacketDestruct(&fec);
}

void Recovered(QelUlpFecReceiver*, void*, const QelRtpPacket* packet, const QelDataBuffer* payload) {
  QelRtpFuzzCheck(packet->csrcCount <= 15);
  if (payload->length != 0) QelRtpFuzzCheck(payload->data != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelUlpFecReceiver receiver;
  QelRtpFuzzCheck(QelUlpFecReceiverConstruct(&receiver, 0x1234, 64, Recovered, nullptr, heap) != nullptr);
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, heap);
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, heap);
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::uint8_t kind = data[at];
    const std::size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
    QelDataBuffer record = QelRtpFuzzBuffer(data + at + 2, length);
    at += 2 + length;
    if (kind % 2 == 1) {
      CheckFecRoundTrip(&record, heap);
      QelUlpFecReceiverFecPacketReceived(&receiver, &record);
    } else if (QelRtpPacketParse(&packet, &record, 0, &payload)) {
      QelUlpFecReceiverMediaPacketReceived(&receiver, &packet, &payload);
    }
    if (kind == 0xFE) QelUlpFecReceiverSetFecWindow(&receiver, record.length);
    QelDataBufferDestruct(&record);
  }
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&packet);
  QelUlpFecReceiverDestruct(&receiver);
  return 0;
}
