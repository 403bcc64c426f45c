// The extended addresses a message carries.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppAddress_addresses, data, size);
}
