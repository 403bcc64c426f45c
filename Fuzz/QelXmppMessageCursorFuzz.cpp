// A room's message cursors.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMessageCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMessageCursor_query, data, size);
}
