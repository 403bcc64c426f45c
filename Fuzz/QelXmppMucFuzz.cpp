// The join element a room service may echo.
#include "QelXsdBindingFuzz.h"
#include "Xmpp/Bindings/QelXmppMuc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QelXsdBindingFuzzRun(&QelXsdGenElement_QelXmppMuc_x, data, size);
}
