// A room's configuration form or destruction.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucOwner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucOwner_query, data, size);
}
