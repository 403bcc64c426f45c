// A server's stream reaches the client in reads of any size. The first
// bytes pick up to seven cuts; the rest is the stream, which goes to one
// reader whole and to another in the cut pieces. Oracle: both report the
// same events and faults in the same order (up to a TLS proceed, after which
// the rest of the same read is dropped by design), and nothing is reported
// after a fault.
#include "Os/QelOs.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"
#include "Xmpp/Private/QelXmppStreamReader.h"
#include "Xmpp/QelXmppModule.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct StreamReaderFuzzOwner {
  static void Event(void* owner, QelInt event, void*) {
    auto* self = static_cast<StreamReaderFuzzOwner*>(owner);
    Check(!self->faulted);
    self->seen.push_back(event);
  }
  static void Fault(void* owner, QelInt fault) {
    auto* self = static_cast<StreamReaderFuzzOwner*>(owner);
    Check(!self->faulted);
    self->faulted = true;
    self->seen.push_back(100 + fault);
  }
  static constexpr QelXmppStreamReaderOps kOps = {&Event, &Fault};
  std::vector<QelInt> seen;
  bool faulted = false;
};

std::vector<QelInt> StreamReaderFuzzRead(const char* bytes, std::size_t size, std::vector<std::size_t> cuts) {
  StreamReaderFuzzOwner owner;
  QelXmppStreamReader reader;
  Check(QelXmppStreamReaderConstruct(&reader, &StreamReaderFuzzOwner::kOps, &owner, QelFuzzHeap()) != nullptr);
  cuts.push_back(size);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    const bool accepted = QelXmppStreamReaderProcessData(&reader, bytes + at, cut - at);
    Check(accepted == !owner.faulted);
    at = cut;
  }
  QelXmppStreamReaderDestruct(&reader);
  // What follows a proceed depends on where the read ended.
  const auto proceed = std::find(owner.seen.begin(), owner.seen.end(), QEL_XMPPSTREAMEVENT_Proceed);
  if (proceed != owner.seen.end()) owner.seen.erase(proceed + 1, owner.seen.end());
  return owner.seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppInitialize();
  Check(started);
  QelFuzzBytes in{data, size};
  const int count = in.Next() % 8;
  std::vector<std::size_t> picks;
  for (int i = 0; i < count; ++i) picks.push_back(static_cast<std::uint16_t>(in.Next16()));
  const char* stream = reinterpret_cast<const char*>(in.data);
  const std::size_t length = in.size;
  std::vector<std::size_t> cuts;
  for (std::size_t pick : picks) cuts.push_back(length == 0 ? 0 : pick % (length + 1));
  std::sort(cuts.begin(), cuts.end());
  Check(StreamReaderFuzzRead(stream, length, {}) == StreamReaderFuzzRead(stream, length, cuts));
  return 0;
}
