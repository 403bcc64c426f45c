// A server's SASL failure with its condition and text.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppSasl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppSasl_failure, data, size);
}
