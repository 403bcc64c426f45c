// The RTP description of a Jingle content.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleRtp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleRtp_description, data, size);
}
