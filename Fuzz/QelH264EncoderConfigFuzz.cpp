// The H.264 encoder's configuration, with the codec common and pre-filter
// records it holds, as a server may send it.
#include "CodecConfig/QelH264EncoderConfigAuto.h"
#include "QelXsdBindingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelH264EncoderConfigAuto_Configuration, data, size);
}
