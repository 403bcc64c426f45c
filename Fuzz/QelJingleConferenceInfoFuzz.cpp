// The conference focus of a Jingle session.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleConferenceInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleConferenceInfo_conference_info, data, size);
}
