// Stream framers receive bytes from peers in whatever pieces the network
// makes. Fed in random splits, a framer must hand on exactly the messages
// (and refuse at exactly the point) that it does for the same bytes fed
// whole. The first input byte seeds the splits and chooses the message bound;
// the rest is the stream. Built once per framer and mode (QEL_FUZZ_FRAMER).
#include "Net/QelPacketStreamFramer.h"
#include "Net/QelRtpStreamFramer.h"
#include "Net/Tests/QelFramerTestSupport.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

static_assert(QEL_FUZZ_FRAMER >= 0 && QEL_FUZZ_FRAMER <= 3, "one of the four framer modes");
constexpr bool kPacketStream = QEL_FUZZ_FRAMER == 0 || QEL_FUZZ_FRAMER == 1;
constexpr bool kCompleteOnly = QEL_FUZZ_FRAMER == 1 || QEL_FUZZ_FRAMER == 3;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class Cut>
qel::test::FramerOutput Run(const std::string& stream, QelUint bound, Cut cut) {
  if constexpr (kPacketStream) {
    QelPacketStreamFramer framer;
    QelPacketStreamFramerConstruct(&framer, kCompleteOnly, QelFuzzHeap());
    QelPacketStreamFramerSetMaxMessageSize(&framer, bound);
    qel::test::FramerOutput output = qel::test::Feed(&framer.base, stream, cut);
    QelPacketStreamFramerDestruct(&framer);
    return output;
  } else {
    QelRtpStreamFramer framer;
    QelRtpStreamFramerConstruct(&framer, kCompleteOnly, QelFuzzHeap());
    QelRtpStreamFramerSetMaxMessageSize(&framer, bound);
    qel::test::FramerOutput output = qel::test::Feed(&framer.base, stream, cut);
    QelRtpStreamFramerDestruct(&framer);
    return output;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const QelUint bound = (data[0] & 1) != 0 ? 64 : 65535;
  const qel::test::FramerOutput whole = Run(stream, bound, [](std::size_t) { return std::size_t{0}; });
  std::minstd_rand random(data[0]);
  const qel::test::FramerOutput split =
      Run(stream, bound, [&](std::size_t left) { return 1 + random() % (left < 32 ? left : 32); });
  Check(split.messages == whole.messages);
  Check(split.failed == whole.failed);
  Check(split.partial == whole.partial);
  if (kCompleteOnly) Check(whole.partial.empty());
  return 0;
}
