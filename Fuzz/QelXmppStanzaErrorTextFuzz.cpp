// The text of a peer's stanza error, with its xml:lang.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppStanzaError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppStanzaError_text, data, size);
}
