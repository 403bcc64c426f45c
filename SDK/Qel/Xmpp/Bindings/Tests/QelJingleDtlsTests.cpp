// What the DTLS fingerprint binding does beyond the conformance test: a
// setup role that is missing or unknown reads as a defined role, never as an
// empty attribute.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleDtls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelJingleDtls, SetupRolesAreWrittenBackAndUnknownOnesAreActive) {
  CountingAllocator allocator;
  struct Case {
    const char* attribute;
    const char* setup;
  };
  for (const Case c : {Case{" setup='actpass'", "actpass"}, Case{" setup='holdconn'", "holdconn"},
                       Case{" setup='passive'", "passive"}, Case{" setup='sideways'", "active"}, Case{"", "active"}}) {
    SCOPED_TRACE(c.attribute);
    const std::string text = std::string("<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256'") +
                             c.attribute + ">02:1A:CC</fingerprint>";
    QelJingleDtlsFingerprint* fingerprint = QelJingleDtlsFingerprintCreateFromXml(text.c_str(), allocator);
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_EQ(
        Written([&](QelString* o) { return QelJingleDtlsFingerprintSerializeElement(fingerprint, 0, o); }, allocator),
        std::string("<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" setup=\"") + c.setup +
            "\">02:1A:CC</fingerprint>");
    QelJingleDtlsFingerprintDelete(fingerprint);
  }
  QelJingleDtlsFingerprint built;
  ASSERT_NE(QelJingleDtlsFingerprintConstructDefault(&built, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelJingleDtlsFingerprintSerializeElement(&built, 0, o); }, allocator),
            "<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"\" setup=\"active\"></fingerprint>");
  QelJingleDtlsFingerprintDestruct(&built);
}

}  // namespace
