// A service discovery items answer.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppDiscoItems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppDiscoItems_query, data, size);
}
