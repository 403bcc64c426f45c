// Payload records arrive inside signalling messages from peers and servers.
// The first byte picks the element the rest is read as. Show parameters that
// are read also go to their plain record and back: the element made of the
// record gives that same record again.
#include "Protocol/QelProtocol.h"
#include "QelXsdBindingFuzz.h"

namespace {

// The first byte picks the reader flags, as for the binding's own run.
void CheckShowParametersRoundTrip(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelProtocolShowParameters* read = QelProtocolShowParametersConstructFromXmlBuffer(
      reinterpret_cast<const char*>(data + 1), size - 1, data[0] & 0x0E, heap);
  if (read == nullptr) return;
  QelShowParameters parameters{};
  QelShowParametersConstructFromProtocol(&parameters, read);
  QelProtocolShowParametersDelete(read);
  QelXsdBindingFuzzCheck((parameters.presence & ~0x7FFu) == 0);
  QelProtocolShowParameters element;
  QelXsdBindingFuzzCheck(QelProtocolShowParametersConstructFromShowParameters(&element, &parameters, heap) != nullptr);
  QelShowParameters again{};
  QelProtocolShowParametersToGeneric(&again, &element);
  QelProtocolShowParametersDestruct(&element);
  QelXsdBindingFuzzCheck(QelShowParametersEqual(&again, &parameters));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QelXsdGenBinding& binding = QelXsdBinding_QelProtocol;
  const QelXsdGenElement* element = binding.elements[data[0] % binding.elementCount];
  const int result = QelXsdBindingFuzzRun(element, data + 1, size - 1);
  if (element == &QelXsdGenElement_QelProtocol_params) CheckShowParametersRoundTrip(data + 1, size - 1);
  return result;
}
