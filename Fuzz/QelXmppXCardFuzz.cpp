// A list of cards.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppVCard_xCard, data, size);
}
