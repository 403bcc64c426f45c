// The server's answer to resource binding.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppBind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppBind_bind, data, size);
}
