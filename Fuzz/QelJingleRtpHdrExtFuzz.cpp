// An RTP header extension of a Jingle description.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleRtpHdrExt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleRtpHdrExt_rtp_hdrext, data, size);
}
