// Candidates to and from transport addresses: the XEP-0176 forms (lower-case
// protocol, IPv6, related addresses) and the candidates that must be dropped.
#include "Jingle/QelJingleCandidates.h"
#include "Jingle/Tests/QelJingleTestTransports.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::JingleTestTransports;
using qel::test::Written;

std::string CandidateElement(const std::string& attributes) {
  const std::string priority = attributes.find("priority=") == std::string::npos ? "priority='2130706431' " : "";
  return "<candidate xmlns='urn:xmpp:jingle:transports:ice-udp:1' component='1' foundation='1' generation='0' "
         "id='el0747fg11' network='1' " +
         priority + attributes + "/>";
}

// Reads the candidate into `address`; true when an address was built.
bool CandidateRead(const std::string& attributes, bool iceTcp, QelTransportManager* manager,
                   QelTransportAddress* address, QelAllocator* allocator) {
  const std::string text =
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1'>" + CandidateElement(attributes) + "</transport>";
  QelJingleTransport* transport = QelJingleTransportCreateFromXml(text.c_str(), allocator);
  EXPECT_NE(transport, nullptr) << text;
  if (transport == nullptr) return false;
  const QelJingleTransportChoice* choice =
      QelJingleTransportSequenceGetChoice(QelJingleTransportGetSequence(transport));
  const QelVector_QelJingleCandidate* candidates =
      choice != nullptr ? QelJingleTransportCdtGetCandidate(QelJingleTransportChoiceGetCdt(choice)) : nullptr;
  EXPECT_NE(candidates, nullptr) << text;
  const bool read = candidates != nullptr &&
                    QelTransportAddressConstructFromJingle(address, candidates->begin, manager, iceTcp, allocator);
  QelJingleTransportDelete(transport);
  return read;
}

std::string CandidateWritten(const QelTransportAddress* address, QelInt componentId, QelAllocator* allocator) {
  QelJingleCandidate candidate;
  EXPECT_TRUE(QelJingleCandidateConstructFromGeneric(&candidate, componentId, address, allocator));
  QelVector_QelJingleCandidate list;
  QelVector_QelJingleCandidateConstructDefault(&list, allocator);
  QelVector_QelJingleCandidatePushBack(&list, &candidate);
  QelJingleTransportCdt cdt;
  QelJingleTransportCdtConstruct(&cdt, &list, allocator);
  QelJingleTransportChoice choice;
  QelJingleTransportChoiceConstructCdt(&choice, &cdt, allocator);
  QelJingleTransport transport;
  QelJingleTransportConstructDefault(&transport, allocator);
  QelJingleTransportSetChoice(&transport, &choice);
  const std::string text =
      Written([&](QelString* out) { return QelJingleTransportSerializeElement(&transport, 0, out); }, allocator);
  QelJingleTransportDestruct(&transport);
  QelJingleTransportChoiceDestruct(&choice);
  QelJingleTransportCdtDestruct(&cdt);
  QelVector_QelJingleCandidateDestruct(&list);
  QelJingleCandidateDestruct(&candidate);
  return text;
}

struct CandidateCase {
  const char* what;
  const char* attributes;
  bool iceTcp;
  bool read;
};

TEST(JingleCandidates, AcceptsUdpInAnyCaseAndTcpOnlyForIceTcp) {
  const CandidateCase cases[] = {
      {"udp", "ip='10.0.1.1' port='8998' protocol='udp' type='host'", false, true},
      {"UDP", "ip='10.0.1.1' port='8998' protocol='UDP' type='host'", false, true},
      {"tcp without ICE-TCP", "ip='10.0.1.1' port='8998' protocol='tcp' type='host'", false, false},
      {"tcp with ICE-TCP", "ip='10.0.1.1' port='8998' protocol='TCP' type='host'", true, true},
      {"a registered TLS", "ip='10.0.1.1' port='8998' protocol='TLS' type='host'", true, false},
      {"a host name", "ip='example.org' port='8998' protocol='udp' type='host'", false, false},
      {"priority beyond 32 bits", "ip='10.0.1.1' port='8998' protocol='udp' type='host' priority='4294967296'", false,
       false},
  };
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator allocator;
    JingleTestTransports transports(allocator);
    QelTransportAddress address;
    const bool read = CandidateRead(c.attributes, c.iceTcp, transports.manager(), &address, allocator);
    EXPECT_EQ(read, c.read);
    if (read) QelTransportAddressDestruct(&address);
  }
}

TEST(JingleCandidates, Ipv6AndRelatedAddressesRoundTrip) {
  CountingAllocator allocator;
  JingleTestTransports transports(allocator);
  QelTransportAddress address;
  ASSERT_TRUE(
      CandidateRead("ip='fe80::1' port='5000' protocol='udp' type='relay' rel-addr='192.0.2.3' rel-port='45664'", false,
                    transports.manager(), &address, allocator));
  EXPECT_EQ(*QelTransportAddressGetType(&address), static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay));
  ASSERT_NE(QelTransportAddressGetBaseAddress(&address), nullptr);
  EXPECT_EQ(QelTransportAddressGetBaseAddress(&address)->port, 45664);
  const std::string written = CandidateWritten(&address, QEL_MEDIACOMPONENTKIND_Rtcp, allocator);
  for (const char* expected : {"component=\"2\"", "ip=\"fe80::1\"", "port=\"5000\"", "protocol=\"udp\"",
                               "type=\"relay\"", "rel-addr=\"192.0.2.3\"", "rel-port=\"45664\"",
                               "priority=\"2130706431\"", "generation=\"0\"", "network=\"0\"", "id=\"1\""})
    EXPECT_NE(written.find(expected), std::string::npos) << expected << " in " << written;
  QelTransportAddressDestruct(&address);
}

TEST(JingleCandidates, ServerReflexiveWritesSrflx) {
  CountingAllocator allocator;
  JingleTestTransports transports(allocator);
  QelTransportAddress address;
  ASSERT_TRUE(CandidateRead("ip='192.0.2.3' port='45664' protocol='udp' type='srflx'", false, transports.manager(),
                            &address, allocator));
  EXPECT_EQ(*QelTransportAddressGetType(&address), static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Srflx));
  const std::string written = CandidateWritten(&address, QEL_MEDIACOMPONENTKIND_Rtp, allocator);
  EXPECT_NE(written.find("type=\"srflx\""), std::string::npos) << written;
  EXPECT_NE(written.find("component=\"1\""), std::string::npos) << written;
  EXPECT_EQ(written.find("rel-addr"), std::string::npos) << written;
  QelTransportAddressDestruct(&address);
}

}  // namespace
