// A peer's jingle element through the translation to a session description
// and back to contents, as a received offer is read and answered: keys,
// candidates, carried formats, names and sources of any shape.
#include "Jingle/QelJingleTranslation.h"
#include "Net/QelTransportPlugIn.h"
#include "QelFuzzCheckedHeap.h"

#include <cstddef>
#include <cstdint>

namespace {

// Transports that only name themselves: addresses parse as socket addresses.
struct JingleTranslationFuzzTransports {
  JingleTranslationFuzzTransports() {
    udpTable.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    tcpTable.GetAddressType = [](QelTransport*) -> const char* { return "TCP"; };
    udp.table = &udpTable;
    tcp.table = &tcpTable;
    QelTransportManagerConstruct(&manager, QelFuzzCheckedHeap());
    QelTransportManagerRegisterTransport(&manager, &udp);
    QelTransportManagerRegisterTransport(&manager, &tcp);
  }
  QelTransportPlugIn udpTable{};
  QelTransportPlugIn tcpTable{};
  QelTransport udp{};
  QelTransport tcp{};
  QelTransportManager manager{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static JingleTranslationFuzzTransports transports;
  // Blocks go back with the size they were taken with, or the run stops.
  QelAllocator* allocator = QelFuzzCheckedHeap();
  QelJingle* jingle = QelJingleCreateFromXmlBuffer(reinterpret_cast<const char*>(data), size, allocator);
  if (jingle == nullptr) return 0;
  const QelJingleSequence* sequence = QelJingleGetSequence(jingle);
  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, allocator);
  QelSessionDescription session;
  if (QelSessionDescriptionConstructFromJingle(&session,
                                               sequence != nullptr ? QelJingleSequenceGetContent(sequence) : nullptr,
                                               &names, &transports.manager, size % 2 == 1, allocator) != nullptr) {
    QelVector_QelJingleContent contents;
    if (QelVector_QelJingleContentConstructFromGeneric(&contents, &session, &names, allocator) != nullptr) {
      QelJingle answer;
      QelJingleConstructDefault(&answer, allocator);
      QelJingleSetContent(&answer, &contents);
      QelString written;
      QelStringConstructDefault(&written, allocator);
      QelJingleSerializeElement(&answer, 0, &written);
      QelStringDestruct(&written);
      QelJingleDestruct(&answer);
      QelVector_QelJingleContentDestruct(&contents);
    }
    QelSessionDescriptionDestruct(&session);
  }
  QelVector_QelStringDestruct(&names);
  QelJingleDelete(jingle);
  return 0;
}
