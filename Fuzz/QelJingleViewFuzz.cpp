// A view command of a Jingle session-info.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelJingleView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelJingleView_view, data, size);
}
