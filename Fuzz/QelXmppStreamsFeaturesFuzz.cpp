// The stream features element, from the server.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppStreams_features, data, size);
}
