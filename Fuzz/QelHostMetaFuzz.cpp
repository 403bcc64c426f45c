// Host-meta documents come from web servers.
#include "QelXsdBindingFuzz.h"
#include "Xml/Bindings/QelHostMeta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelHostMeta_XRD, data, size);
}
