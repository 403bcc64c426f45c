// The DTLS fingerprint of a Jingle transport.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleDtls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleDtls_fingerprint, data, size);
}
