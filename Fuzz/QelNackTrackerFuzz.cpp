// A NACK tracker driven by a fuzzed stream of arrivals, requests,
// withdrawals, resizes and feedback opportunities. After every event the
// counts must match the ring, and every NACK written must name exactly the
// numbers still requested, each once.
#include "QelRtpFuzzSupport.h"

#include <cstdint>

namespace {

void CheckCounts(const QelNackTracker* tracker) {
  QelUint needed = 0, received = 0;
  for (const QelUint* state = tracker->states.begin; state != tracker->states.end; ++state) {
    QelRtpFuzzCheck(*state <= QEL_NACKTRACKERSTATE_Nacked);
    if (*state == QEL_NACKTRACKERSTATE_Received) ++received;
    if (*state >= QEL_NACKTRACKERSTATE_Wanted) ++needed;
  }
  QelRtpFuzzCheck(needed == tracker->needed && received == tracker->received);
}

void CheckNacks(QelNackTracker* tracker) {
  QelRtcpPacket packet;
  QelRtcpPacketConstruct(&packet, QelFuzzCheckedHeap());
  QelRtpFuzzCheck(QelNackTrackerAppendNackPackets(tracker, 1, 2, &packet));
  QelUint named = 0;
  for (const QelRtcpSubpacket* sub = packet.subpackets.begin; sub != packet.subpackets.end; ++sub) {
    const QelRtcpRtpfbNack& nack = sub->rtpfb.nack;
    QelRtpFuzzCheck(QelNackTrackerIsNacked(tracker, nack.pid));
    ++named;
    for (QelUint bit = 0; bit < 16; ++bit) {
      if ((nack.blp >> bit & 1) == 0) continue;
      QelRtpFuzzCheck(QelNackTrackerIsNacked(tracker, static_cast<QelUint16>(nack.pid + bit + 1)));
      ++named;
    }
  }
  QelRtpFuzzCheck(named == tracker->needed);
  QelRtcpPacketDestruct(&packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  if (size < 1) return 0;
  QelNackTracker tracker;
  QelRtpFuzzCheck(QelNackTrackerConstruct(&tracker, data[0] + 1u, QelFuzzCheckedHeap()) != nullptr);
  for (std::size_t at = 1; at + 3 <= size; at += 3) {
    const QelUint16 sequence = static_cast<QelUint16>(data[at + 1] << 8 | data[at + 2]);
    switch (data[at] % 7) {
      case 0: QelNackTrackerPacketReceived(&tracker, sequence); break;
      case 1: QelNackTrackerSendNack(&tracker, sequence); break;
      case 2: QelNackTrackerClearNack(&tracker, sequence); break;
      case 3: QelNackTrackerClearNacks(&tracker, sequence, static_cast<QelUint16>(sequence + data[at] / 7)); break;
      case 4: QelNackTrackerClearNacksBefore(&tracker, sequence); break;
      case 5: QelRtpFuzzCheck(QelNackTrackerResize(&tracker, data[at + 2] + 1u)); break;
      default: CheckNacks(&tracker); break;
    }
    CheckCounts(&tracker);
    QelNackTrackerGetLossFraction(&tracker);
  }
  CheckNacks(&tracker);
  QelNackTrackerDestruct(&tracker);
  return 0;
}
