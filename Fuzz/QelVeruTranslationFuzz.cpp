// Offers and answers arrive from peers as capabilities documents and are
// translated into session descriptions. Any document the reader accepts
// translates or is refused, without a crash, a leak or a block given back
// with a wrong size; a description that results writes a document that
// reads and translates again, and from there on the documents stay the same
// (the first writing may still normalise the sources, whose own conversion
// settles after one round). The first byte picks the reader flags; the rest
// is the document.
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"
#include "Xml/QelXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Transports that parse and print addresses as socket addresses, under the
// names candidates use.
QelTransportManager* Transports() {
  static QelTransportPlugIn udpTable{};
  static QelTransportPlugIn tcpTable{};
  static QelTransport udp{&udpTable};
  static QelTransport tcp{&tcpTable};
  static QelTransportManager manager;
  static const bool ready = [] {
    udpTable.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    tcpTable.GetAddressType = [](QelTransport*) -> const char* { return "TCP"; };
    return QelTransportManagerConstruct(&manager, QelAllocatorGetDefault()) != nullptr &&
           QelTransportManagerRegisterTransport(&manager, &udp) && QelTransportManagerRegisterTransport(&manager, &tcp);
  }();
  Check(ready);
  return &manager;
}

std::string Written(const QelSessionDescription* description) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelVeruCapabilities capabilities;
  Check(QelVeruCapabilitiesConstructFromGeneric(&capabilities, description, heap) != nullptr);
  QelString output;
  QelStringConstructDefault(&output, heap);
  Check(QelVeruCapabilitiesEncodeRoot(&capabilities, 0, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  QelVeruCapabilitiesDestruct(&capabilities);
  return text;
}

// The description of a document, or false when the reader refuses it.
bool Translated(const char* text, std::size_t length, QelUint parserFlags, QelSessionDescription* description) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelVeruCapabilities* capabilities = QelVeruCapabilitiesConstructFromXmlBuffer(text, length, parserFlags, heap);
  if (capabilities == nullptr) return false;
  const bool translated =
      QelSessionDescriptionConstructFromVeru(description, capabilities, Transports(), heap) != nullptr;
  QelVeruCapabilitiesDelete(capabilities);
  Check(translated);  // only memory can refuse a whole document
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize() && QelVeruTranslationInitialize();
  Check(started);
  if (size == 0) return 0;
  QelSessionDescription description;
  if (!Translated(reinterpret_cast<const char*>(data + 1), size - 1, data[0] & 0x0E, &description)) return 0;
  std::string written = Written(&description);
  QelSessionDescriptionDestruct(&description);
  for (int round = 0; round < 2; ++round) {
    QelSessionDescription again;
    Check(Translated(written.data(), written.size(), 0, &again));
    std::string next = Written(&again);
    QelSessionDescriptionDestruct(&again);
    Check(round == 0 || next == written);
    written = next;
  }
  return 0;
}
