// The delay a message or presence carries from its sender.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppDelay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppDelay_delay, data, size);
}
