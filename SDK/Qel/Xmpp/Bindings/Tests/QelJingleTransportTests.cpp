// What the ICE-UDP transport binding does beyond the conformance test: the
// candidates or the remote candidate with their attributes in order, the
// fingerprint in its own namespace, candidate types (an unknown one reads as
// host, never as an empty attribute), and kept children.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleTransport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

struct JingleTransportRoundTrip {
  const char* what;
  const char* read;
  const char* written;
};

const JingleTransportRoundTrip kJingleTransportRoundTrips[] = {
    {"candidates with a fingerprint",
     "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
     "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>02:1A</fingerprint>"
     "<candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1' port='8998' "
     "priority='2130706431' protocol='udp' type='host'/>"
     "<candidate component='1' foundation='2' generation='0' id='y3s2b30v3r' ip='192.0.2.3' network='1' port='45664' "
     "priority='1694498815' protocol='udp' rel-addr='10.0.1.1' rel-port='8998' type='srflx'/></transport>",
     "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" pwd=\"asd88fgpdd777uzjYhagZg\" ufrag=\"8hhy\">"
     "<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" setup=\"actpass\">02:1A</fingerprint>"
     "<candidate component=\"1\" foundation=\"1\" generation=\"0\" id=\"el0747fg11\" ip=\"10.0.1.1\" network=\"1\" "
     "port=\"8998\" priority=\"2130706431\" protocol=\"udp\" type=\"host\"></candidate>"
     "<candidate component=\"1\" foundation=\"2\" generation=\"0\" id=\"y3s2b30v3r\" ip=\"192.0.2.3\" network=\"1\" "
     "port=\"45664\" priority=\"1694498815\" protocol=\"udp\" rel-addr=\"10.0.1.1\" rel-port=\"8998\" type=\"srflx\">"
     "</candidate></transport>"},
    {"the chosen remote candidate and a kept child",
     "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' usertcpmux='true'>"
     "<remote-candidate component='1' ip='10.0.1.2' port='9001'/><kept xmlns='urn:example'/></transport>",
     "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" usertcpmux=\"true\">"
     "<remote-candidate component=\"1\" ip=\"10.0.1.2\" port=\"9001\"></remote-candidate>"
     "<kept xmlns=\"urn:example\"></kept></transport>"},
    {"an unknown candidate type reads as host",
     "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1'><candidate component='2' foundation='f' generation='1' "
     "id='i' ip='::1' network='0' port='1' priority='1' protocol='udp' type='tunnel'/></transport>",
     "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\"><candidate component=\"2\" foundation=\"f\" "
     "generation=\"1\" id=\"i\" ip=\"::1\" network=\"0\" port=\"1\" priority=\"1\" protocol=\"udp\" type=\"host\">"
     "</candidate></transport>"},
};

TEST(QelJingleTransport, ReadTransportsAreWrittenBackInOrder) {
  CountingAllocator allocator;
  for (const JingleTransportRoundTrip& c : kJingleTransportRoundTrips) {
    SCOPED_TRACE(c.what);
    QelJingleTransport* transport = QelJingleTransportCreateFromXml(c.read, allocator);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(Written([&](QelString* o) { return QelJingleTransportSerializeElement(transport, 0, o); }, allocator),
              c.written);
    QelJingleTransportDelete(transport);
  }
}

TEST(QelJingleTransport, CandidateTypesHaveTheirTexts) {
  const char* const texts[] = {"host", "prflx", "relay", "srflx"};
  for (QelJingleCandidateAttrsType type = 0; type < 4; ++type) {
    EXPECT_STREQ(QelJingleCandidateAttrsTypeToCStr(&type), texts[type]);
  }
  const QelJingleCandidateAttrsType outside = 4;
  EXPECT_STREQ(QelJingleCandidateAttrsTypeToCStr(&outside), "ERROR!");
}

}  // namespace
