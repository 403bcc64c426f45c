// A discovery update notice.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppUpdateDisco.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppUpdateDisco_UpdateDisco, data, size);
}
