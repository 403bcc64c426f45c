// The WebSocket framing's close element, from the server.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppFraming_close, data, size);
}
