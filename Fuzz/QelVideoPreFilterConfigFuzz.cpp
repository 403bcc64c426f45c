// The pre-filter's temporal filter, as a server may send it.
#include "CodecConfig/QelVideoCommonConfigAuto.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelVideoCommonConfigAuto_temporalFilter, data, size);
}
