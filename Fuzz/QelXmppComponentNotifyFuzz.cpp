// A component's notification.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppComponentMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppComponentMessage_notify, data, size);
}
