// Packets arrive from conference servers over the signalling connection.
#include "QelXsdBindingFuzz.h"
#include "Scip/QelScip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelScip_packet, data, size);
}
