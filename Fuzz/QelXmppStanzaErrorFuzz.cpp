// A stanza error, as an error reply carries it.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppStanza_error, data, size);
}
