// RTCP feedback of a Jingle description or payload type.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleRtpFeedback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleRtpFeedback_rtcp_fb, data, size);
}
