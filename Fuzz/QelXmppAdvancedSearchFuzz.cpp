// An advanced search message.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppAdvancedSearch_query, data, size);
}
