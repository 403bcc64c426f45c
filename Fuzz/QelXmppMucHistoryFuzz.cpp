// A room's history request and records.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucHistory_query, data, size);
}
