// Received H.264 RTP payloads: every reader stays inside the packet, and what
// it takes apart, built again, gives back the same bytes (STAP-A, FU-A, SVC
// header) or the same fields and NAL units (PACSI, whose DONC is dropped).
#include "Media/QelH264Pacsi.h"
#include "Media/QelH264RtpPacket.h"
#include "Media/QelH264SvcRtpPacket.h"
#include "Os/QelDataBufferViews.h"
#include "QelMediaFuzzSupport.h"

namespace {

void CheckStapA(const QelDataBuffer* packet, QelAllocator* heap) {
  QelVector_QelDataBuffer nals;
  QelVector_QelDataBufferConstructDefault(&nals, heap);
  if (QelH264RtpPacketParseStapA(packet, &nals)) {
    QelSizeT total = 1;
    for (const QelDataBuffer* nal = nals.begin; nal != nals.end; ++nal) total += 2 + nal->length;
    QelMediaFuzzCheck(total == packet->length);
    QelDataBuffer rebuilt;
    QelDataBufferConstruct(&rebuilt, 0, heap);
    // Only single NAL units (and a leading PACSI) may be built into a STAP-A.
    if (QelH264RtpPacketBuildStapA(&nals, &rebuilt, heap)) {
      QelMediaFuzzCheck(rebuilt.length == packet->length);
      // The first byte's F and NRI bits are worked out from the NAL units.
      QelMediaFuzzCheck(std::memcmp(rebuilt.data + 1, packet->data + 1, packet->length - 1) == 0);
    }
    QelDataBufferDestruct(&rebuilt);
  } else {
    QelMediaFuzzCheck(QelVector_QelDataBufferIsEmpty(&nals));
  }
  QelVector_QelDataBufferDestruct(&nals);
}

void CheckFuA(const QelDataBuffer* packet, QelAllocator* heap) {
  QelDataBuffer fragment;
  QelDataBufferConstruct(&fragment, 0, heap);
  QelBool start = false, end = false;
  QelUint8 header = 0;
  if (QelH264RtpPacketParseFuA(packet, &fragment, &start, &end, &header) && fragment.length != 0 && !(start && end)) {
    // The fragment placed in a NAL of its own: the header byte, a byte before
    // a later fragment, and one after a fragment that does not end the NAL.
    const QelSizeT before = start ? 1 : 2;
    const QelSizeT after = end ? 0 : 1;
    const QelSizeT length = before + fragment.length + after;
    auto* nal = static_cast<QelUint8*>(QelAllocatorAllocate(heap, length));
    QelMediaFuzzCheck(nal != nullptr);
    std::memset(nal, 0, length);
    nal[0] = header;
    std::memcpy(nal + before, fragment.data, fragment.length);
    QelDataBuffer rebuilt;
    QelDataBufferConstruct(&rebuilt, 0, heap);
    QelMediaFuzzCheck(
        QelH264RtpPacketBuildFuA(nal, length, start ? 0 : before, before + fragment.length, &rebuilt, heap));
    QelMediaFuzzCheck(rebuilt.length == packet->length);
    QelMediaFuzzCheck(rebuilt.data[0] == packet->data[0]);
    QelMediaFuzzCheck(rebuilt.data[1] == (packet->data[1] & 0xDF));  // the reserved bit is not kept
    QelMediaFuzzCheck(std::memcmp(rebuilt.data + 2, packet->data + 2, packet->length - 2) == 0);
    QelDataBufferDestruct(&rebuilt);
    QelAllocatorDeallocate(heap, nal, length);
  }
  QelDataBufferDestruct(&fragment);
}

void CheckSvcHeader(const QelDataBuffer* packet, QelAllocator* heap) {
  QelH264SvcNalHeader header;
  if (QelH264SvcNalHeaderParse(&header, packet) == nullptr) return;
  QelDataBuffer written;
  QelDataBufferConstruct(&written, 0, heap);
  QelMediaFuzzCheck(QelH264SvcNalHeaderWrite(&header, &written, heap));
  QelMediaFuzzCheck(QelMediaFuzzSameBytes(&written, packet->data, 4));
  QelDataBufferDestruct(&written);
}

void CheckPacsi(const QelDataBuffer* packet, QelAllocator* heap) {
  QelH264Pacsi pacsi;
  if (QelH264PacsiParse(&pacsi, packet, heap) == nullptr) return;
  QelDataBuffer written;
  QelDataBufferConstruct(&written, 0, heap);
  QelMediaFuzzCheck(QelH264PacsiWrite(&pacsi, &written, heap));
  QelH264Pacsi again;
  QelMediaFuzzCheck(QelH264PacsiParse(&again, &written, heap) != nullptr);
  QelMediaFuzzCheck(again.y == pacsi.y && again.s == pacsi.s && again.e == pacsi.e &&
                    again.tl0PicIdx == pacsi.tl0PicIdx && again.idrPicId == pacsi.idrPicId &&
                    again.header.temporalId == pacsi.header.temporalId);
  QelMediaFuzzCheck(QelVector_QelDataBufferSize(&again.nals) == QelVector_QelDataBufferSize(&pacsi.nals));
  for (QelSizeT i = 0; i < QelVector_QelDataBufferSize(&pacsi.nals); ++i) {
    QelMediaFuzzCheck(QelDataBufferEqual(again.nals.begin + i, pacsi.nals.begin + i));
  }
  QelH264PacsiDestruct(&again);
  QelDataBufferDestruct(&written);
  QelH264PacsiDestruct(&pacsi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelMediaFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelDataBuffer packet = QelMediaFuzzBuffer(data, size);
  QelMediaFuzzCheck(QelH264RtpPacketGetTypeName(QelH264RtpPacketGetType(&packet)) != nullptr);
  QelH264RtpPacketContainsIntraOrParameterSet(&packet);
  QelUint8 temporal = 0, dependency = 0, quality = 0;
  if (QelH264SvcRtpPacketGetLayerInfo(&packet, &temporal, &dependency, &quality)) {
    QelMediaFuzzCheck(temporal <= 7 && dependency <= 7 && quality <= 15);
  }
  CheckStapA(&packet, heap);
  CheckFuA(&packet, heap);
  CheckSvcHeader(&packet, heap);
  CheckPacsi(&packet, heap);
  QelDataBufferDestruct(&packet);
  return 0;
}
