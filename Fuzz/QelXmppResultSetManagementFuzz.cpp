// A result set page.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppResultSetManagement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppResultSetManagement_set, data, size);
}
