// A peer's delivery receipt.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMessageReceipts_received, data, size);
}
