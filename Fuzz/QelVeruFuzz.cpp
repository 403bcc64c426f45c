// Media descriptions arrive inside session commands from peers and servers.
// The first byte picks the element the rest is read as.
#include "QelXsdBindingFuzz.h"
#include "Veru/QelVeru.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QelXsdGenBinding& binding = QelXsdBinding_QelVeru;
  return QelXsdBindingFuzzRun(binding.elements[data[0] % binding.elementCount], data + 1, size - 1);
}
