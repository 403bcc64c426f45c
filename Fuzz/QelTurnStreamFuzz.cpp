// What a TURN client reads from its server over a stream: STUN messages and
// padded ChannelData back to back, cut by the TURN stream framer, then each
// message read as ChannelData or as a DATA indication. Fed in random splits,
// the framer must hand on exactly the messages (and refuse at exactly the
// point) it does for the same bytes fed whole; after the switch to
// pass-through (as a bound data connection does) the bytes must come through
// unchanged. The first input byte seeds the splits and chooses whether the
// framer switches to pass-through after its first message; the rest is the
// stream. Every message is also read as a datagram cut short at each length.
#include "Ice/QelIce.h"
#include "QelFuzzHeap.h"
#include "Turn/QelTurn.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadDatagram(const std::string& packet) {
  QelTurnChannelDataView view;
  if (QelTurnChannelDataParse(packet.data(), packet.size(), &view) == QEL_TURNCHANNELDATASTATUS_Ok) {
    Check(view.declaredLength + QEL_TURN_CHANNEL_DATA_HEADER_SIZE <= packet.size());
    Check(view.data == reinterpret_cast<const QelUint8*>(packet.data()) + QEL_TURN_CHANNEL_DATA_HEADER_SIZE);
  }
}

// A whole message from the framer.
void ReadMessage(const std::string& message) {
  const QelUint8 first = static_cast<QelUint8>(message[0]);
  if (first >= 0x40) {
    QelTurnChannelDataView view;
    Check(QelTurnChannelDataParse(message.data(), message.size(), &view) == QEL_TURNCHANNELDATASTATUS_Ok);
    Check(view.declaredLength + QEL_TURN_CHANNEL_DATA_HEADER_SIZE == message.size());
    return;
  }
  QelDataBuffer packet;
  QelDataBufferConstruct(&packet, message.size(), QelFuzzHeap());
  QelDataBufferWriteBytes(&packet, message.data(), message.size());
  QelStunMessage parsed;
  QelBool answer = false;
  if (QelStunMessageConstructFromBuffer(&parsed, &packet, true, &answer, QelFuzzHeap()) != nullptr) {
    QelTurnDataIndicationView view;
    if (QelTurnDataIndicationParse(&parsed, &view) == QEL_TURNDATAINDICATIONSTATUS_Ok) {
      Check(view.data->length == 0 ||
            (view.data->data >= packet.data && view.data->data + view.data->length <= packet.data + packet.length));
      Check(view.peer->address.family == QEL_ADDRESSFAMILY_IPv4 || view.peer->address.family == QEL_ADDRESSFAMILY_IPv6);
    }
    QelStunMessageDestruct(&parsed);
  }
  QelDataBufferDestruct(&packet);
}

struct Output {
  std::vector<std::string> messages;  // framed
  std::string passedThrough;
  bool failed = false;
};

struct Reader {
  QelTurnStreamFramer* framer;
  bool passThroughAfterFirst;
  Output output;
};

void Deliver(void*, const void* data, QelSizeT length, QelUint8, QelInt, void* userData) {
  Reader* reader = static_cast<Reader*>(userData);
  const std::string bytes(static_cast<const char*>(data), length);
  if (reader->framer->passThrough) {
    reader->output.passedThrough += bytes;
    return;
  }
  ReadMessage(bytes);
  reader->output.messages.push_back(bytes);
  if (reader->passThroughAfterFirst) reader->framer->passThrough = true;
}

template <class Cut>
Output Run(const std::string& stream, bool passThroughAfterFirst, Cut cut) {
  QelTurnStreamFramer framer;
  QelTurnStreamFramerConstruct(&framer, QelFuzzHeap());
  Reader reader{&framer, passThroughAfterFirst, {}};
  for (std::size_t at = 0; at < stream.size() && !reader.output.failed;) {
    const std::size_t left = stream.size() - at;
    const std::size_t piece = cut(left) == 0 ? left : cut(left);
    reader.output.failed =
        !framer.base.input(&framer.base, framer.base.framer, stream.data() + at, piece, nullptr, Deliver, &reader);
    at += piece;
  }
  QelTurnStreamFramerDestruct(&framer);
  return reader.output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelStunInitialize();
  Check(started);
  if (size == 0) return 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool passThrough = (data[0] & 1) != 0;
  const Output whole = Run(stream, passThrough, [](std::size_t) { return std::size_t{0}; });
  std::minstd_rand random(data[0]);
  const Output split =
      Run(stream, passThrough, [&](std::size_t left) { return 1 + random() % (left < 32 ? left : 32); });
  Check(split.messages == whole.messages);
  Check(split.failed == whole.failed);
  Check(split.passedThrough == whole.passedThrough);
  for (const std::string& message : whole.messages) {
    for (std::size_t length = 0; length <= message.size() && length < 64; ++length)
      ReadDatagram(message.substr(0, length));
  }
  return 0;
}
