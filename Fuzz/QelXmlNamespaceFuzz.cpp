// Body elements with their xml:lang come from peers.
#include "QelXsdBindingFuzz.h"
#include "Xml/Bindings/QelXmlNamespace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmlNamespace_body, data, size);
}
