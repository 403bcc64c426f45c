// A room's user data, as rooms put it into presences and messages.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMucUser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMucUser_x, data, size);
}
