// A user search answer: fields, form or items, paged.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppSearch_query, data, size);
}
