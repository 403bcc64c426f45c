// Component properties come from other clients' presences and hellos.
#include "Protocol/QelProps.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelProps_props, data, size);
}
