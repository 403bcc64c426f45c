// Address texts in both directions, prefixes, and NAT64 synthesis against the
// examples of RFC 6052 section 2.4.
#include "Net/QelIpAddress.h"
#include "Net/QelSocketAddress.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Text(const QelIpAddress& address) {
  char text[QEL_IPADDRESS_STRING_SIZE];
  QelIpAddressToString(&address, text, sizeof text);
  return text;
}

QelIpAddress IpAddressIp(const char* text) {
  QelIpAddress address;
  EXPECT_NE(QelIpAddressConstructFromString(&address, text), nullptr) << text;
  return address;
}

bool Holds(QelBool (*test)(const QelIpAddress*), const char* text) {
  const QelIpAddress address = IpAddressIp(text);
  return test(&address);
}

struct IpCase {
  const char* text;
  QelUint family;       // 0: refused as a whole text
  const char* written;  // the text written back
};

TEST(IpAddressText, ParsesAndWritesBack) {
  const IpCase cases[] = {
      {"0.0.0.0", QEL_ADDRESSFAMILY_IPv4, "0.0.0.0"},
      {"192.0.2.1", QEL_ADDRESSFAMILY_IPv4, "192.0.2.1"},
      {"010.1.1.1", QEL_ADDRESSFAMILY_IPv4, "10.1.1.1"},
      {"::", QEL_ADDRESSFAMILY_IPv6, "::"},
      {"::1", QEL_ADDRESSFAMILY_IPv6, "::1"},
      {"2001:DB8::1", QEL_ADDRESSFAMILY_IPv6, "2001:db8::1"},
      {"fe80::a00:1", QEL_ADDRESSFAMILY_IPv6, "fe80::a00:1"},
      {"2001:db8:0:0:1:0:0:1", QEL_ADDRESSFAMILY_IPv6, "2001:db8::1:0:0:1"},
      {"1:2:3:4:5:6:7:8", QEL_ADDRESSFAMILY_IPv6, "1:2:3:4:5:6:7:8"},
      {"1::", QEL_ADDRESSFAMILY_IPv6, "1::"},
      {"::ffff:192.0.2.1", QEL_ADDRESSFAMILY_IPv6, "::ffff:192.0.2.1"},
      {"::192.0.2.1", QEL_ADDRESSFAMILY_IPv6, "::192.0.2.1"},
      {"1:2:3:4:5:6:192.0.2.1", QEL_ADDRESSFAMILY_IPv6, "1:2:3:4:5:6:c000:201"},
      {"64:ff9b::192.0.2.33", QEL_ADDRESSFAMILY_IPv6, "64:ff9b::c000:221"},
      {"1:2:3:4:5:6:7:8::", 0, nullptr},
      {"1::2::3", 0, nullptr},
      {"12345::", 0, nullptr},
      {"::1:", 0, nullptr},
      {"1:2:3:4:5:6:7", 0, nullptr},
      {"256.1.1.1", 0, nullptr},
      {"1.2.3", 0, nullptr},
      {"1.2.3.4.5", 0, nullptr},
      {"1.2.3.4x", 0, nullptr},
      {"1.2.3.1000", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const IpCase& c : cases) {
    QelIpAddress address;
    const QelIpAddress* parsed = QelIpAddressConstructFromString(&address, c.text);
    EXPECT_EQ(parsed != nullptr, c.family != 0) << c.text;
    EXPECT_EQ(address.family, c.family) << c.text;
    if (parsed != nullptr) {
      EXPECT_EQ(Text(address), c.written) << c.text;
    }
  }
}

TEST(IpAddressText, ParseStopsWhereTheAddressEnds) {
  QelIpAddress address;
  const char text[] = "1.2.3.4x";
  const char* end = nullptr;
  ASSERT_NE(QelIpAddressParse(&address, text, sizeof text - 1, &end), nullptr);
  EXPECT_EQ(end, text + 7);
  EXPECT_EQ(QelIpAddressConstructFromStringLen(&address, text, 7), &address);
  EXPECT_EQ(Text(address), "1.2.3.4");
}

class IpAddressWriting : public qel::test::NetTest {};

TEST_F(IpAddressWriting, IsBoundedAndReportsTheFullLength) {
  const QelIpAddress address = IpAddressIp("2001:db8::1");
  char buffer[5];
  EXPECT_EQ(QelIpAddressToString(&address, buffer, sizeof buffer), 11u);
  EXPECT_STREQ(buffer, "2001");
  QelString string;
  QelStringConstructCStr(&string, "at ", QelAllocatorGetDefault());
  EXPECT_TRUE(QelIpAddressAppendToString(&address, &string));
  EXPECT_STREQ(QelStringCStr(&string), "at 2001:db8::1");
  QelStringDestruct(&string);
}

TEST(IpAddressTests, ClassifiesAddresses) {
  EXPECT_TRUE(Holds(QelIpAddressIsUnspecified, "0.0.0.0"));
  EXPECT_TRUE(Holds(QelIpAddressIsUnspecified, "::"));
  EXPECT_TRUE(Holds(QelIpAddressIsLoopback, "::1"));
  EXPECT_TRUE(Holds(QelIpAddressIsLoopback, "127.255.0.1"));
  EXPECT_TRUE(Holds(QelIpAddressIsV4Mapped, "::ffff:192.0.2.1"));
  EXPECT_FALSE(Holds(QelIpAddressIsV4Mapped, "::192.0.2.1"));
}

TEST(IpAddressTests, PrefixMatchComparesLeadingBits) {
  const QelIpAddress a = IpAddressIp("192.0.2.1");
  const QelIpAddress b = IpAddressIp("192.0.3.1");
  EXPECT_TRUE(QelIpAddressPrefixMatch(&a, &b, 23));
  EXPECT_FALSE(QelIpAddressPrefixMatch(&a, &b, 24));
  EXPECT_FALSE(QelIpAddressPrefixMatch(&a, &b, 33));
  const QelIpAddress v6 = IpAddressIp("2001:db8::1");
  EXPECT_FALSE(QelIpAddressPrefixMatch(&a, &v6, 0));
  EXPECT_TRUE(QelIpAddressPrefixMatch(&v6, &v6, 128));
}

// RFC 6052 section 2.4: 192.0.2.33 under each prefix length.
TEST(Nat64, SynthesisFollowsTheRfcExamples) {
  const struct {
    const char* prefix;
    QelUint length;
    const char* expected;
  } cases[] = {
      {"2001:db8::", 32, "2001:db8:c000:221::"},
      {"2001:db8:100::", 40, "2001:db8:1c0:2:21::"},
      {"2001:db8:122::", 48, "2001:db8:122:c000:2:2100::"},
      {"2001:db8:122:300::", 56, "2001:db8:122:3c0:0:221::"},
      {"2001:db8:122:344::", 64, "2001:db8:122:344:c0:2:2100:0"},
      {"2001:db8:122:344::", 96, "2001:db8:122:344::192.0.2.33"},
      {"64:ff9b::", 96, "64:ff9b::c000:221"},
  };
  const QelIpAddress ipv4 = IpAddressIp("192.0.2.33");
  for (const auto& c : cases) {
    const QelNat64Prefix prefix{IpAddressIp(c.prefix), c.length};
    QelIpAddress result;
    ASSERT_EQ(QelIpAddressSynthesizeNat64(&result, &ipv4, &prefix), &result) << c.prefix << "/" << c.length;
    const QelIpAddress expected = IpAddressIp(c.expected);
    EXPECT_TRUE(QelIpAddressEqual(&result, &expected)) << Text(result);
  }
}

TEST(Nat64, RefusesPrefixesOutsideTheRules) {
  const QelIpAddress ipv4 = IpAddressIp("192.0.0.170");
  QelIpAddress result;
  const QelNat64Prefix length72{IpAddressIp("2001:db8::"), 72};
  EXPECT_EQ(QelIpAddressSynthesizeNat64(&result, &ipv4, &length72), nullptr);
  const QelNat64Prefix reservedByteSet{IpAddressIp("2001:db8:0:0:ff00::"), 64};
  EXPECT_EQ(QelIpAddressSynthesizeNat64(&result, &ipv4, &reservedByteSet), nullptr);
  const QelNat64Prefix bitsWhereTheAddressGoes{IpAddressIp("64:ff9b::1"), 96};
  EXPECT_EQ(QelIpAddressSynthesizeNat64(&result, &ipv4, &bitsWhereTheAddressGoes), nullptr);
  const QelNat64Prefix v6{IpAddressIp("64:ff9b::"), 96};
  const QelIpAddress notIpv4 = IpAddressIp("::1");
  EXPECT_EQ(QelIpAddressSynthesizeNat64(&result, &notIpv4, &v6), nullptr);
  const QelNat64Prefix slash32{IpAddressIp("2001:db8::"), 32};
  ASSERT_NE(QelIpAddressSynthesizeNat64(&result, &ipv4, &slash32), nullptr);
  EXPECT_EQ(Text(result), "2001:db8:c000:aa::");
}

struct EndpointCase {
  const char* text;
  bool valid;
  const char* written;
};

// The endpoint grammar: a port is required and may not exceed 65535.
TEST(SocketAddressText, EndpointTable) {
  const EndpointCase cases[] = {
      {"192.0.2.1:5060", true, "192.0.2.1:5060"},
      {"192.0.2.1 5060", true, "192.0.2.1:5060"},
      {"1.2.3.4:65535", true, "1.2.3.4:65535"},
      {"1.2.3.4:0", true, "1.2.3.4:0"},
      {"[2001:db8::1]:443", true, "[2001:db8::1]:443"},
      {"[::1]:0", true, "[::1]:0"},
      {"[fe80::1%12]:80", true, "[fe80::1%12]:80"},
      {"[fe80::1%eth0]:80", true, "[fe80::1]:80"},
      {"1.2.3.4:65536", false, nullptr},
      {"1.2.3.4:4294967376", false, nullptr},
      {"1.2.3.4:99999999999999999999", false, nullptr},
      {"192.0.2.1", false, nullptr},
      {"[::1]", false, nullptr},
      {"[::1:80", false, nullptr},
      {"[fe80::1%12:80", false, nullptr},
      {"[fe80::1%12345678901234567890123456789012]:80", false, nullptr},
      {"::1:80", false, nullptr},
      {"1.2.3.4:", false, nullptr},
      {"1.2.3.4:x", false, nullptr},
      {"1.2.3.4:80x", false, nullptr},
      {"", false, nullptr},
  };
  for (const EndpointCase& c : cases) {
    QelSocketAddress address;
    const bool parsed = QelSocketAddressConstructFromStringLen(&address, c.text, std::strlen(c.text)) != nullptr;
    EXPECT_EQ(parsed, c.valid) << c.text;
    if (!parsed) continue;
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    EXPECT_STREQ(QelSocketAddressToString(&address, text, sizeof text), c.written) << c.text;
  }
}

// The default address, and the text appended to a string that already holds
// some: the same as the bounded form writes.
class SocketAddressWriting : public qel::test::NetTest {};

TEST_F(SocketAddressWriting, DefaultAndAppendedTexts) {
  QelSocketAddress address;
  ASSERT_EQ(QelSocketAddressConstructDefault(&address), &address);
  EXPECT_EQ(address.address.family, QEL_ADDRESSFAMILY_IPv4);
  EXPECT_TRUE(QelIpAddressIsUnspecified(&address.address));
  EXPECT_EQ(address.port, 0);
  EXPECT_EQ(address.scopeId, 0u);
  QelString text;
  ASSERT_NE(QelStringConstructCStr(&text, "at ", QelAllocatorGetDefault()), nullptr);
  EXPECT_TRUE(QelSocketAddressAppendToString(&address, &text));
  EXPECT_STREQ(QelStringCStr(&text), "at 0.0.0.0:0");
  ASSERT_NE(QelSocketAddressConstructFromString(&address, "[fe80::1%3]:80", 14), 0);
  EXPECT_TRUE(QelSocketAddressAppendToString(&address, &text));
  EXPECT_STREQ(QelStringCStr(&text), "at 0.0.0.0:0[fe80::1%3]:80");
  QelStringDestruct(&text);
}

TEST(SocketAddressText, ParseLeavesTheEndAfterThePort) {
  QelSocketAddress address;
  const char text[] = "[::1]:80;transport=udp";
  const char* end = nullptr;
  ASSERT_NE(QelSocketAddressParse(&address, text, sizeof text - 1, &end), nullptr);
  EXPECT_STREQ(end, ";transport=udp");
  EXPECT_EQ(address.port, 80);
  EXPECT_EQ(address.address.family, QEL_ADDRESSFAMILY_IPv6);
}

}  // namespace
