// The WebSocket framing's open element, from the server.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppFraming_open, data, size);
}
