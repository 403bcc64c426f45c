// A component's hello, with properties.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppHello.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppHello_hello, data, size);
}
