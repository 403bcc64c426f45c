// The scalable H.264 packet tracker fed a fuzzed stream of packets: each
// arrives as an RTP payload of its own, an aggregation packet with a PACSI
// NAL unit, which is taken apart as the decoder does before the tracker sees
// it, with or without a scalability SEI and a DQ table. The owner resets the
// tracker whenever it reports a contradiction. Throughout, the requests the
// owner holds must be exactly the ring's requested entries: nothing asked
// for twice, nothing withdrawn that was not asked for, and nothing left
// open once the tracker is gone.
#include "Media/QelH264Pacsi.h"
#include "Media/QelH264RtpPacket.h"
#include "Media/QelH264SvcPacketTracker.h"
#include "QelMediaFuzzSupport.h"

#include <set>

namespace {

struct Owner {
  std::set<QelUint16> requested;
};

void Needed(QelVideoPacketTracker* tracker, QelUint16 seq) {
  QelMediaFuzzCheck(static_cast<Owner*>(tracker->owner)->requested.insert(seq).second);
}

void NotNeeded(QelVideoPacketTracker* tracker, QelUint16 seq, QelVideoPacketTrackerReason reason) {
  QelMediaFuzzCheck(reason >= QEL_VIDEOPACKETTRACKERREASON_Received &&
                    reason <= QEL_VIDEOPACKETTRACKERREASON_Destructed);
  QelMediaFuzzCheck(static_cast<Owner*>(tracker->owner)->requested.erase(seq) == 1);
}

// The ring's requested entries are the owner's requests, by number.
void CheckRing(const QelH264SvcPacketTracker* tracker, const Owner& owner) {
  QelMediaFuzzCheck(tracker->head < tracker->size && tracker->lastCompleted < tracker->size);
  const QelVideoPacketTrackerEntry& head = tracker->entries[tracker->head];
  std::size_t requested = 0;
  for (QelUint index = 0; index < tracker->size; ++index) {
    const QelVideoPacketTrackerEntry& entry = tracker->entries[index];
    QelMediaFuzzCheck(entry.state <= QEL_VIDEOPACKETTRACKERSTATE_NotNeeded);
    QelMediaFuzzCheck(entry.startDq < 128 || entry.startDq == QEL_VIDEOPACKETTRACKER_NO_DQ_ID);
    QelMediaFuzzCheck(entry.endDq < 128 || entry.endDq == QEL_VIDEOPACKETTRACKER_NO_DQ_ID);
    if (!entry.requested) continue;
    QelMediaFuzzCheck(entry.state == QEL_VIDEOPACKETTRACKERSTATE_Missing ||
                      entry.state == QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing);
    const QelUint back = (tracker->head + tracker->size - index) % tracker->size;
    QelMediaFuzzCheck(owner.requested.count(static_cast<QelUint16>(head.seq - back)) == 1);
    ++requested;
  }
  QelMediaFuzzCheck(requested == owner.requested.size());
}

// The scalability SEIs a packet may carry: the base layer alone, two spatial
// layers in two temporal layers, and a quality layer over the base layer.
QelSsei MakeSsei(std::uint8_t kind) {
  static const QelSseiLayer kLayers[3][4] = {
      {{0, 0, 0, 0}},
      {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}},
      {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 1, 0, 0}, {3, 1, 0, 1}},
  };
  QelSsei ssei{};
  ssei.allocator = QelFuzzCheckedHeap();
  ssei.layerCount = kind == 0 ? 1 : 4;
  for (QelUint16 i = 0; i < ssei.layerCount; ++i) ssei.layers[i] = kLayers[kind % 3][i];
  return ssei;
}

// A DQ table naming up to 3 layers as absent.
QelDqTable MakeDqTable(std::uint8_t bits) {
  QelDqTable table{};
  for (QelUint16 layer = 0; layer < 4; ++layer) {
    if ((bits >> layer & 1) != 0 && table.count < 3) table.layerIds[table.count++] = layer;
  }
  return table;
}

// Shows one RTP payload to the tracker as the decoder would: only an
// aggregation packet opening with a PACSI that carries the TL0 and IDR
// numbers is tracked.
bool Track(QelH264SvcPacketTracker* tracker, QelUint16 seq, const QelDataBuffer* payload, std::uint8_t extras) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelVector_QelDataBuffer nals;
  QelVector_QelDataBufferConstructDefault(&nals, heap);
  bool result = true;
  QelH264Pacsi pacsi;
  if (QelH264RtpPacketParseStapA(payload, &nals) && !QelVector_QelDataBufferIsEmpty(&nals) &&
      QelH264RtpPacketGetType(nals.begin) == 30 && QelH264PacsiParse(&pacsi, nals.begin, heap) != nullptr) {
    if (pacsi.y) {
      const QelSsei ssei = MakeSsei(extras & 3);
      const QelDqTable table = MakeDqTable(extras >> 4);
      QelBool ignored = false;
      result = QelH264SvcPacketTrackerPacketReceived(tracker, seq, &pacsi, (extras & 4) != 0 ? &ssei : nullptr,
                                                     (extras & 8) != 0 ? &table : nullptr, &ignored);
    }
    QelH264PacsiDestruct(&pacsi);
  }
  QelVector_QelDataBufferDestruct(&nals);
  return result;
}

}  // namespace

// Input: one byte choosing the ring's size, then packets, each a 16-bit
// sequence number step, a byte of extras (SEI and DQ table), a length byte
// and that many payload bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelMediaFuzzStart();
  if (size < 1) return 0;
  const QelUint ringSize = (data[0] & 0x80) != 0 ? 1024 : (data[0] & 0x3F) + 1u;
  Owner owner;
  QelH264SvcPacketTracker tracker;
  QelMediaFuzzCheck(
      QelH264SvcPacketTrackerConstruct(&tracker, ringSize, Needed, NotNeeded, &owner, QelFuzzCheckedHeap()) != nullptr);
  QelUint16 seq = 0;
  std::size_t at = 1;
  while (at + 4 <= size) {
    seq = static_cast<QelUint16>(seq + (data[at] << 8 | data[at + 1]));
    const std::uint8_t extras = data[at + 2];
    const std::size_t length = data[at + 3];
    at += 4;
    if (at + length > size) break;
    QelDataBuffer payload = QelMediaFuzzBuffer(data + at, length);
    at += length;
    if (!Track(&tracker, seq, &payload, extras)) {
      QelH264SvcPacketTrackerReset(&tracker, true, false);
      QelMediaFuzzCheck(owner.requested.empty());
    }
    QelDataBufferDestruct(&payload);
    CheckRing(&tracker, owner);
  }
  QelH264SvcPacketTrackerDestruct(&tracker);
  QelMediaFuzzCheck(owner.requested.empty());
  return 0;
}
