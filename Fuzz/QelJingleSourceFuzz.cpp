// A source description of a Jingle description.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleSource_source, data, size);
}
