// A direct room invitation.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppConference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppConference_x, data, size);
}
