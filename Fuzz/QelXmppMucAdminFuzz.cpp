// A room's item lists.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucAdmin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucAdmin_query, data, size);
}
