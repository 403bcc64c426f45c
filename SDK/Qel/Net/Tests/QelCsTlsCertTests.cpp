#include "Net/QelCsTlsCert.h"

#include "Net/Tests/QelCsTlsTestPki.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

struct NameCase {
  const char* pattern;
  const char* host;
  bool matches;
};

// A wildcard stands for exactly one whole, non-empty left-most label.
const NameCase kNameCases[] = {
    {"*.b.c", "a.b.c", true},
    {"*.b.c", "A.B.C", true},
    {"*.b.c", ".b.c", false},
    {"*.b.c", "a.x.b.c", false},
    {"*.b.c", "b.c", false},
    {"A.B.C", "a.b.c", true},
    {"a.b.c", "a.b.cd", false},
    {"a.b.cd", "a.b.c", false},
    {"f*.b.c", "foo.b.c", false},
    {"a.*.c", "a.b.c", false},
    {"*.*.c", "a.b.c", false},
    {"*", "localhost", false},
    {"*.0.0.1", "127.0.0.1", false},
    {"127.0.0.1", "127.0.0.1", true},
    {"", "a.b.c", false},
    {"server.test", "server.test", true},
    {"server.test", "server.tes", false},
};

TEST(CsTlsCertCompareHostName, Table) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(QelCsTlsCertCompareHostName(c.host, c.pattern, std::strlen(c.pattern)), c.matches)
        << c.pattern << " vs " << c.host;
  }
}

TEST(CsTlsCertCompareHostName, NamesAreLengthBoundedAndEmbeddedZerosNeverMatch) {
  EXPECT_TRUE(QelCsTlsCertCompareHostName("a.b.c", "a.b.c.evil", 5));
  EXPECT_FALSE(QelCsTlsCertCompareHostName("a.b.c", "a.b.c\0.evil", 11));
  EXPECT_FALSE(QelCsTlsCertCompareHostName("a.b.c", nullptr, 5));
}

struct CertificateCase {
  const char* name;
  std::vector<std::string> altNames;
  std::vector<std::string> commonNames;
  const char* host;
  bool matches;
};

class CsTlsCertVerifyHostName : public ::testing::TestWithParam<CertificateCase> {
 protected:
  static void SetUpTestSuite() {
    pki_ = new TestPki;
    root_ = new TestCredential(pki_->MakeAuthority("names-root", nullptr));
  }
  static void TearDownTestSuite() {
    delete root_;
    delete pki_;
  }
  static TestPki* pki_;
  static TestCredential* root_;
};

TestPki* CsTlsCertVerifyHostName::pki_ = nullptr;
TestCredential* CsTlsCertVerifyHostName::root_ = nullptr;

TEST_P(CsTlsCertVerifyHostName, Table) {
  const CertificateCase& c = GetParam();
  const TestCredential leaf = pki_->MakeLeaf(c.name, *root_, {c.altNames, c.commonNames, false});
  CountingAllocator allocator;
  QelString host;
  ASSERT_NE(QelStringConstructCStr(&host, c.host, allocator), nullptr);
  EXPECT_EQ(QelCsTlsCertVerifyHostName(leaf.certificate.get(), &host), c.matches);
  QelStringDestruct(&host);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CsTlsCertVerifyHostName,
    ::testing::Values(
        CertificateCase{"DnsName", {"DNS:other.test", "DNS:server.test"}, {"cn.test"}, "server.test", true},
        CertificateCase{"WildcardDnsName", {"DNS:*.conference.test"}, {"cn.test"}, "eu.conference.test", true},
        CertificateCase{"WildcardTwoLabelsDeep", {"DNS:*.conference.test"}, {"cn.test"}, "a.eu.conference.test", false},
        CertificateCase{"CommonNameWhenDnsNamesDiffer", {"DNS:other.test"}, {"server.test"}, "server.test", true},
        CertificateCase{"CommonNameWithoutAltNames", {}, {"first.test", "server.test"}, "server.test", true},
        CertificateCase{"NothingMatches", {"DNS:other.test"}, {"cn.test"}, "server.test", false},
        CertificateCase{"IpAddressEntry", {"DNS:server.test", "IP:127.0.0.1"}, {"cn.test"}, "127.0.0.1", true},
        CertificateCase{"IpAddressComparedAsAddress", {"IP:::1"}, {"cn.test"}, "0:0:0:0:0:0:0:1", true},
        CertificateCase{"BracketedIpv6", {"IP:2001:db8::5"}, {"cn.test"}, "[2001:db8::5]", true},
        CertificateCase{"IpNeverMatchesDnsName", {"DNS:127.0.0.1"}, {"cn.test"}, "127.0.0.1", false},
        CertificateCase{"IpNeverMatchesWildcard", {"DNS:*.0.0.1"}, {"*.0.0.1"}, "127.0.0.1", false},
        CertificateCase{"IpInCommonName", {}, {"127.0.0.1"}, "127.0.0.1", true},
        CertificateCase{"OtherIp", {"IP:127.0.0.2"}, {"cn.test"}, "127.0.0.1", false},
        CertificateCase{"EmptyHost", {"DNS:server.test"}, {"server.test"}, "", false}),
    [](const ::testing::TestParamInfo<CertificateCase>& info) { return std::string(info.param.name); });

TEST(CsTlsCertVerifyHostNameArguments, MissingCertificateOrHostIsRefused) {
  CountingAllocator allocator;
  QelString host;
  ASSERT_NE(QelStringConstructCStr(&host, "server.test", allocator), nullptr);
  EXPECT_FALSE(QelCsTlsCertVerifyHostName(nullptr, &host));
  QelStringDestruct(&host);
}

}  // namespace
}  // namespace qel::test
