// A message stanza of a client stream, from the server or any contact.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppClient_message, data, size);
}
