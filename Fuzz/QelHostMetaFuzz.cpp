// Host-meta documents come from web servers.
#include "Xml/Bindings/QelHostMeta.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelHostMeta_XRD, data, size);
}
