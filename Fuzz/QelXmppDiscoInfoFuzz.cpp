// A service discovery information answer.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppDiscoInfo_query, data, size);
}
