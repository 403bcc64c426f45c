// A contact's card as a server serves it (photos included).
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppVCard_vCard, data, size);
}
