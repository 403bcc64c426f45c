// The framed XML stream reader receives bytes from peers in whatever pieces
// the network makes. Fed in random splits, it must complete exactly the
// packets, and give up at exactly the point, that it does for the same
// bytes fed whole, without a crash or a leak. The first input byte seeds the
// splits and chooses the packet budget; the rest is the stream.
#include "QelFuzzCheckedHeap.h"
#include "Signaling/QelSignaling.h"
#include "Signaling/Tests/QelSignalingTestMessages.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::string senders;  // every completed packet's sender, in order
  bool failed = false;
  bool operator==(const Outcome& other) const { return senders == other.senders && failed == other.failed; }
};

Outcome* current = nullptr;

const QelXsdGenElement* Packet() { return &QelXsdGenElement_QelSignalingTestMessages_packet; }

QelBool BuildEnvelope(QelZoketProtocol*, const QelString*, const QelString*, QelString*, QelString*) { return true; }
const QelXsdParticle* const* StreamRoot(QelZoketProtocol*) { return Packet()->root; }
void* ParsePacket(QelZoketProtocol*, const char*) { return nullptr; }
const char* SenderUri(QelZoketProtocol*, void* message) {
  const auto* packet = static_cast<const QelSignalingTestPacket*>(message);
  const char* sender = QelStringCStr(QelSignalingTestPacketAttrsGetSrcUri(QelSignalingTestPacketGetAttributes(packet)));
  current->senders += sender;
  current->senders += '\n';
  return sender;
}
void ProcessMessage(QelZoketProtocol*, QelRemoteEntity*, void*) {}
void DestroyMessage(QelZoketProtocol*, void*) {}

const QelZoketProtocolHandler kHandler = {BuildEnvelope, StreamRoot,     ParsePacket,
                                          SenderUri,     ProcessMessage, DestroyMessage};

struct Stack {
  QelTimerManager timers;
  QelZoketProtocol protocol;
  QelProtocolStack stack;
  Stack() {
    Check(QelSignalingInitialize());
    Check(QelTimerManagerConstruct(&timers, 16, 1, QelFuzzCheckedHeap()) != nullptr);
    QelZoketProtocolConstruct(&protocol, &kHandler, QelFuzzCheckedHeap());
    Check(QelProtocolStackConstruct(&stack, &protocol.base, &timers, nullptr, QelFuzzCheckedHeap()) != nullptr);
  }
};

// An accepted connection's stream: no listener owns it, so no entity is
// made and parsing alone is exercised.
template <class Cut>
Outcome Feed(Stack* stack, const std::string& bytes, Cut cut) {
  Outcome outcome;
  current = &outcome;
  QelStackConnection connection{};
  connection.state = QEL_STACKCONNECTIONSTATE_Unbound;
  connection.node.prev = connection.node.next = &connection.node;
  connection.stack = &stack->stack;
  QelStackStream* stream = QelZoketProtocolCreateStream(&stack->protocol.base, &connection, nullptr);
  Check(stream != nullptr);
  for (std::size_t at = 0; at < bytes.size() && !outcome.failed;) {
    std::size_t length = cut(bytes.size() - at);
    if (length == 0) length = bytes.size() - at;
    outcome.failed = !stream->ops->processData(stream, bytes.data() + at, length);
    at += length;
  }
  stream->ops->destroy(stream);
  current = nullptr;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stack stack;
  if (size == 0) return 0;
  QelZoketProtocolSetMaxPacketBytes(&stack.protocol,
                                    (data[0] & 1) != 0 ? 256 : QEL_ZOKETPROTOCOL_DEFAULT_MAX_PACKET_BYTES);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = Feed(&stack, bytes, [](std::size_t) { return std::size_t{0}; });
  std::minstd_rand random(data[0]);
  const Outcome split = Feed(&stack, bytes, [&](std::size_t left) { return 1 + random() % (left < 32 ? left : 32); });
  Check(split == whole);
  return 0;
}
