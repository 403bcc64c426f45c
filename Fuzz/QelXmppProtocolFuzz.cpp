// A server's bytes reach the protocol stream in reads of any size, with the
// stream restarted (as after STARTTLS or SASL) between some of them. The
// first bytes pick up to seven cuts and which cuts restart; the rest is the
// server's text. Oracle: the handler hears at most one fault per stream and
// no event after it; a read is refused only once a fault was reported; the
// protocol writes to the transport only the stream error that answers a
// fault, one per fault.
#include "Os/QelOs.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void ProtocolFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// The transport connection below and the signalling connection above.
struct ProtocolFuzzPeer {
  QelTransportConnection transport;
  QelTransportConnectionPlugIn table{};
  std::string sent;
  int faults = 0;
  bool faulted = false;  // in the current stream

  static ProtocolFuzzPeer* Of(QelTransportConnection* connection) {
    return reinterpret_cast<ProtocolFuzzPeer*>(reinterpret_cast<char*>(connection) -
                                               offsetof(ProtocolFuzzPeer, transport));
  }
  static QelBool Send(QelTransportConnection* connection, const void* data, QelSizeT length) {
    Of(connection)->sent.append(static_cast<const char*>(data), length);
    return true;
  }
  static QelBool SetSecure(QelTransportConnection*, QelUint8 value) { return value != 0; }
  static void Event(void* handler, QelXmppProtocol*, QelInt, void*) {
    ProtocolFuzzCheck(!static_cast<ProtocolFuzzPeer*>(handler)->faulted);
  }
  static void Fault(void* handler, QelXmppProtocol*, QelInt) {
    auto* self = static_cast<ProtocolFuzzPeer*>(handler);
    ProtocolFuzzCheck(!self->faulted);
    self->faulted = true;
    ++self->faults;
  }
  static void Lost(void*, QelXmppProtocol*) {}
  static constexpr QelXmppProtocolHandlerOps kOps = {&Event, &Fault, &Lost};

  ProtocolFuzzPeer() {
    table.Send = &Send;
    table.SetSecure = &SetSecure;
    transport.table = &table;
  }
};

std::size_t ProtocolFuzzCount(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppInitialize();
  ProtocolFuzzCheck(started);
  QelFuzzBytes in{data, size};
  const int count = in.Next() % 8;
  const std::uint8_t restarts = in.Next();
  std::vector<std::size_t> picks;
  for (int i = 0; i < count; ++i) picks.push_back(static_cast<std::uint16_t>(in.Next16()));
  const char* bytes = reinterpret_cast<const char*>(in.data);
  const std::size_t length = in.size;
  std::vector<std::size_t> cuts;
  for (std::size_t pick : picks) cuts.push_back(length == 0 ? 0 : pick % (length + 1));
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(length);

  ProtocolFuzzPeer peer;
  QelXmppProtocolFactory factory;
  ProtocolFuzzCheck(QelXmppProtocolFactoryConstruct(&factory, &ProtocolFuzzPeer::kOps, &peer, false, QelFuzzHeap()) !=
                    nullptr);
  QelStackConnection connection{};
  connection.connection = &peer.transport;
  // A stand-in entity makes the stream; requests and answers then go
  // nowhere, so that only the stream's own handling is exercised.
  long entityStandIn = 0;
  QelStackStream* stream =
      factory.base.ops->createStream(&factory.base, &connection, reinterpret_cast<QelRemoteEntity*>(&entityStandIn));
  ProtocolFuzzCheck(stream != nullptr);
  connection.stream = stream;
  connection.entity = nullptr;
  auto* protocol = reinterpret_cast<QelXmppProtocol*>(stream);
  std::size_t at = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool accepted = QelXmppProtocolStreamProcessData(stream, bytes + at, cuts[i] - at);
    ProtocolFuzzCheck(accepted || peer.faulted);
    at = cuts[i];
    if ((restarts >> i) & 1U) {
      ProtocolFuzzCheck(QelXmppProtocolStreamReset(protocol));
      peer.faulted = false;
    }
  }
  stream->ops->destroy(stream);
  QelXmppProtocolFactoryDestruct(&factory);
  ProtocolFuzzCheck(ProtocolFuzzCount(peer.sent, "<stream:error") == static_cast<std::size_t>(peer.faults));
  ProtocolFuzzCheck(peer.faults > 0 || peer.sent.empty());
  return 0;
}
