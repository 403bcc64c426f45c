// The tokens a server answers with.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppTokenAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppTokenAuth_items, data, size);
}
