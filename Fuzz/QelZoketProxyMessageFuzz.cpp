// The proxy tunnel's messages arrive from a server as a framed stream, in
// whatever pieces the network makes. Fed in random splits, the stream must
// give the same messages (and the same refusal) as fed whole, bounded by the
// tunnel's largest message; every message must parse without reading outside
// itself, and a datagram message must split into an address and at least one
// datagram byte that together lie within its body. The first input byte seeds
// the splits; the rest is the stream.
#include "Net/QelPacketStreamFramer.h"
#include "Net/Tests/QelFramerTestSupport.h"
#include "QelFuzzCheckedHeap.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class Cut>
qel::test::FramerOutput Reassemble(const std::string& stream, Cut cut) {
  QelPacketStreamFramer framer;
  Check(QelPacketStreamFramerConstruct(&framer, true, QelFuzzCheckedHeap()) != nullptr);
  QelPacketStreamFramerSetMaxMessageSize(&framer, QEL_CSZOKETPROXY_MAX_UDP_MESSAGE_SIZE);
  qel::test::FramerOutput output = qel::test::Feed(&framer.base, stream, cut);
  QelPacketStreamFramerDestruct(&framer);
  return output;
}

void CheckMessage(const std::string& bytes) {
  Check(bytes.size() <= QEL_CSZOKETPROXY_MAX_UDP_MESSAGE_SIZE);
  QelCsZoketProxyMessage message;
  QelCsZoketProxyMessageParse(&message, bytes.data(), bytes.size());
  if (bytes.size() < QEL_CSZOKETPROXY_HEADER_SIZE) {
    Check(message.type == QEL_CSZOKETPROXY_MESSAGE_None && message.bodyLength == 0);
    return;
  }
  const auto* start = reinterpret_cast<const QelUint8*>(bytes.data());
  Check(message.body == start + QEL_CSZOKETPROXY_HEADER_SIZE &&
        message.bodyLength == bytes.size() - QEL_CSZOKETPROXY_HEADER_SIZE);
  QelCsZoketProxyUdpData data;
  if (!QelCsZoketProxyMessageParseUdpData(&message, &data)) return;
  const auto* address = reinterpret_cast<const QelUint8*>(data.address);
  Check(address == message.body && data.addressLength > 0 && data.addressLength <= message.value &&
        data.addressLength <= QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT);
  Check(std::memchr(data.address, ' ', data.addressLength) == nullptr);
  Check(data.datagram == message.body + message.value && data.datagramLength > 0 &&
        message.value + data.datagramLength == message.bodyLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const qel::test::FramerOutput whole = Reassemble(stream, [](std::size_t) { return std::size_t{0}; });
  std::minstd_rand random(data[0]);
  const qel::test::FramerOutput split =
      Reassemble(stream, [&](std::size_t left) { return 1 + random() % (left < 24 ? left : 24); });
  Check(split.messages == whole.messages && split.failed == whole.failed);
  for (const std::string& message : whole.messages) CheckMessage(message);
  return 0;
}
