// A data form: configuration, submission or result.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppData_x, data, size);
}
