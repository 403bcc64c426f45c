// The SASL mechanisms a server offers in its stream features.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppSasl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppSasl_mechanisms, data, size);
}
