// Codec common settings come from servers: a dependency layer holds every
// record of the schema below it.
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelVideoCodecCommonConfigAuto_dependencyLayer, data, size);
}
