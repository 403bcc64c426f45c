// The tokenizer reads bytes from peers as they arrive, in pieces of any
// size. Any input must give the same events, result, error text and
// position whether it comes whole, byte by byte, or cut into pieces whose
// sizes the input's first bytes choose; the first byte's top bit has
// elements beyond the depth limit skipped instead of refused.
#include "QelFuzzCheckedHeap.h"
#include "Xml/Tests/QelXmlTokenizerTrace.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckSame(const qel::test::TokenizerRun& a, const qel::test::TokenizerRun& b) {
  Check(a.ok == b.ok);
  Check(a.events == b.events);
  Check(a.error == b.error);
  Check(a.line == b.line && a.column == b.column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qel::test::Feeding;
  if (size < 4) return 0;
  Feeding pieces{Feeding::kChunks, {}};
  for (int i = 0; i < 4; ++i) pieces.chunks.push_back(data[i] % 64);
  const bool skipTooDeep = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const auto whole = qel::test::Tokenize(text, {}, QelFuzzCheckedHeap(), skipTooDeep);
  CheckSame(whole, qel::test::Tokenize(text, pieces, QelFuzzCheckedHeap(), skipTooDeep));
  CheckSame(whole, qel::test::Tokenize(text, {Feeding::kBytes, {}}, QelFuzzCheckedHeap(), skipTooDeep));
  Check(whole.ok || whole.error.rfind("XML: ", 0) == 0);
  for (const std::string& event : whole.events) {
    // Character data comes in chunks of at most 1024 bytes, names of 64.
    if (event[0] == 'T') Check(event.size() <= 2 + 1024 + 3);
    if (event[0] == 'S' || event[0] == 'E') Check(event.size() <= 2 + 64);
  }
  return 0;
}
