// A room's media start request.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucMedia_start, data, size);
}
