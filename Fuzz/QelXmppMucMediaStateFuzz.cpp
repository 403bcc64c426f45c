// A room's media state.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucMedia_state, data, size);
}
