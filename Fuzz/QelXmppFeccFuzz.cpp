// A peer's camera commands.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppFecc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppFecc_fecc, data, size);
}
