// Received RTCP compound packets, every kind of subpacket among them
// (reports, SDES, BYE, APP, RTPFB, PSFB and the application-layer messages):
// a parse into a reused packet must succeed or fail cleanly, and a parsed
// packet written out must write the same bytes once parsed again. (A
// payload-specific RPSI without bit string writes its padding count as it
// was read, which the reader may then refuse: only a re-read that succeeds
// is compared.)
#include "QelRtpFuzzSupport.h"

#include <cstdint>
#include <cstring>

namespace {

bool SameBytes(const QelString* a, const QelString* b) {
  return a->length == b->length && std::memcmp(QelStringCStr(a), QelStringCStr(b), a->length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelString input;
  QelStringConstructCStrLen(&input, reinterpret_cast<const char*>(data), size, heap);
  QelRtcpPacket packet;
  QelRtcpPacketConstruct(&packet, heap);
  // Twice into the same packet: the second parse refills the records of the first.
  QelRtcpPacketAssignFromNetworkPacket(&packet, &input);
  if (QelRtcpPacketAssignFromNetworkPacket(&packet, &input)) {
    QelString first, second;
    QelStringConstructDefault(&first, heap);
    QelStringConstructDefault(&second, heap);
    if (QelRtcpPacketGetNetworkPacket(&packet, &first)) {
      QelRtcpPacket again;
      QelRtcpPacketConstruct(&again, heap);
      if (QelRtcpPacketAssignFromNetworkPacket(&again, &first)) {
        QelRtpFuzzCheck(QelRtcpPacketGetNetworkPacket(&again, &second));
        QelRtpFuzzCheck(SameBytes(&first, &second));
      }
      QelRtcpPacket copy;
      QelRtpFuzzCheck(QelRtcpPacketConstructCopy(&copy, &packet) != nullptr);
      QelRtpFuzzCheck(QelRtcpPacketGetNetworkPacketLength(&copy) == first.length);
      QelRtcpPacketDestruct(&copy);
      QelRtcpPacketDestruct(&again);
    }
    QelStringDestruct(&second);
    QelStringDestruct(&first);
  }
  QelRtcpPacketDestruct(&packet);
  QelStringDestruct(&input);
  return 0;
}
