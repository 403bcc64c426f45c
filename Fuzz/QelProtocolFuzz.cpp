// Payload records arrive inside signalling messages from peers and servers.
// The first byte picks the element the rest is read as.
#include "Protocol/QelProtocol.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QelXsdGenBinding& binding = QelXsdBinding_QelProtocol;
  return QelXsdBindingFuzzRun(binding.elements[data[0] % binding.elementCount], data + 1, size - 1);
}
