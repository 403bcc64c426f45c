// The ICE-UDP transport of a Jingle content.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleTransport_transport, data, size);
}
