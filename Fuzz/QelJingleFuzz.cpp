// The jingle element of every Jingle iq, with all it holds.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingle_jingle, data, size);
}
