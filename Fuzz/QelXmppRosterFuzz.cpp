// A roster result or push from the server.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppRoster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppRoster_query, data, size);
}
