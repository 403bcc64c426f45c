// Mapped addresses of check responses and the destinations of checks.
#include "Ice/Private/QelIceCheckMessages.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelTransportPlugIn.h"

#include <string>

namespace {

using qel::test::Packet;
using qel::test::Parsed;

QelSocketAddress Endpoint(const char* text) {
  QelSocketAddress address{};
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text, std::strlen(text))) << text;
  return address;
}

class IceCheckMessagesTest : public qel::test::StunTest {
 protected:
  // A response of the class with the attributes, serialised and parsed again.
  bool Parse(QelUint16 messageClass, const std::vector<QelStunAttribute*>& attributes, QelSocketAddress* mapped,
             QelUint16 method = QEL_STUN_METHOD_BINDING, const char* xorMapped = nullptr) {
    QelStunMessage message;
    EXPECT_NE(QelStunMessageConstruct(&message, method, messageClass, allocator), nullptr);
    if (xorMapped != nullptr) {
      QelStunAttribute x;
      const QelSocketAddress address = Endpoint(xorMapped);
      EXPECT_NE(QelStunAttributeConstructXorAddress(&x, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &address,
                                                    &message.transactionBuffer, allocator),
                nullptr);
      EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message.attributes, &x));
      QelStunAttributeDestruct(&x);
    }
    for (QelStunAttribute* a : attributes) {
      EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message.attributes, a));
      QelStunAttributeDestruct(a);
    }
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    EXPECT_TRUE(QelStunMessageSerialize(&message, &out, allocator));
    Packet packet(qel::test::Content(&out), allocator);
    QelDataBufferDestruct(&out);
    Parsed parsed(&packet, allocator);
    QelStunMessageDestruct(&message);
    EXPECT_NE(parsed.message, nullptr);
    return qel::ice::ParseBindingResponse(parsed.message, mapped);
  }
  QelStunAttribute* Address(QelUint16 type, const char* text) {
    QelStunAttribute* a = new QelStunAttribute;
    const QelSocketAddress address = Endpoint(text);
    EXPECT_NE(QelStunAttributeConstructAddress(a, type, &address, allocator), nullptr);
    owned_.emplace_back(a);
    return a;
  }
  QelStunAttribute* Raw(QelUint16 type) {
    QelStunAttribute* a = new QelStunAttribute;
    const QelUint8 four[4] = {0, 0, 0, 1};
    EXPECT_NE(QelStunAttributeConstruct(a, type, four, 4, allocator), nullptr);
    owned_.emplace_back(a);
    return a;
  }
  std::vector<std::unique_ptr<QelStunAttribute>> owned_;
};

TEST_F(IceCheckMessagesTest, XorMappedAddressWinsOverMappedAddress) {
  QelSocketAddress mapped{};
  ASSERT_TRUE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE, {Address(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, "10.0.0.1:1000")},
                    &mapped, QEL_STUN_METHOD_BINDING, "[2001:db8::7]:2000"));
  const QelSocketAddress expected = Endpoint("[2001:db8::7]:2000");
  EXPECT_TRUE(qel::ice::SameEndpoint(&mapped, &expected));
}

TEST_F(IceCheckMessagesTest, RefusedResponses) {
  QelSocketAddress mapped{};
  EXPECT_FALSE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE, {}, &mapped));
  EXPECT_FALSE(Parse(QEL_STUN_CLASS_ERROR_RESPONSE, {}, &mapped));
  QelStunAttribute* error = new QelStunAttribute;
  ASSERT_NE(QelStunAttributeConstructErrorCode(error, 487, nullptr, -1, allocator), nullptr);
  owned_.emplace_back(error);
  EXPECT_FALSE(Parse(QEL_STUN_CLASS_ERROR_RESPONSE, {error}, &mapped));
  EXPECT_FALSE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE, {Address(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, "10.0.0.1:1")},
                     &mapped, QEL_STUN_METHOD_ALLOCATE));
  EXPECT_FALSE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE,
                     {Address(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, "10.0.0.1:1"), Raw(0x0030)}, &mapped));
}

TEST_F(IceCheckMessagesTest, IgnoredAttributesAndTheLastMappedAddress) {
  QelSocketAddress mapped{};
  ASSERT_TRUE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE,
                    {Raw(0x0004), Address(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, "10.0.0.1:1"), Raw(0x8070),
                     Address(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, "10.0.0.2:2")},
                    &mapped));
  const QelSocketAddress expected = Endpoint("10.0.0.2:2");
  EXPECT_TRUE(qel::ice::SameEndpoint(&mapped, &expected));
}

// Standard agents echo USERNAME in their responses; a known attribute that
// the check does not read is no reason to fail it.
TEST_F(IceCheckMessagesTest, KnownAttributesTheCheckDoesNotReadAreIgnored) {
  for (const QelUint16 type :
       {QEL_STUN_ATTRIBUTE_USERNAME, QEL_STUN_ATTRIBUTE_PRIORITY, QEL_STUN_ATTRIBUTE_REALM, QEL_STUN_ATTRIBUTE_NONCE,
        QEL_STUN_ATTRIBUTE_DATA, QEL_STUN_ATTRIBUTE_LIFETIME, QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER}) {
    QelSocketAddress mapped{};
    EXPECT_TRUE(Parse(QEL_STUN_CLASS_SUCCESS_RESPONSE, {Raw(type)}, &mapped, QEL_STUN_METHOD_BINDING, "10.0.0.3:3"))
        << type;
    const QelSocketAddress expected = Endpoint("10.0.0.3:3");
    EXPECT_TRUE(qel::ice::SameEndpoint(&mapped, &expected)) << type;
  }
}

class IceCheckDestinationTest : public ::testing::Test {
 protected:
  QelTransportAddress Make(const char* text) {
    QelTransportAddress address;
    const QelSocketAddress socket = Endpoint(text);
    EXPECT_NE(QelTransportAddressConstructFromSocketAddress(&address, &transport_, &socket), nullptr);
    return address;
  }
  std::string Destination(const char* local, const char* remote, const QelNat64Prefix* prefix, bool* substituted) {
    QelTransportAddress l = Make(local), r = Make(remote), d;
    QelBool swapped = false;
    std::string text = "failed";
    if (qel::ice::GetCheckDestination(&l, &r, prefix, &d, &swapped)) {
      char buffer[QEL_SOCKETADDRESS_STRING_SIZE];
      text = QelSocketAddressToString(QelTransportAddressGetSocketAddress(&d), buffer, sizeof buffer);
      QelTransportAddressDestruct(&d);
    }
    *substituted = swapped;
    QelTransportAddressDestruct(&l);
    QelTransportAddressDestruct(&r);
    return text;
  }
  QelTransportPlugIn table_{};
  QelTransport transport_{&table_};
};

TEST_F(IceCheckDestinationTest, PlainRemoteAddress) {
  bool substituted = true;
  EXPECT_EQ(Destination("10.0.0.1:1", "10.0.0.2:2", nullptr, &substituted), "10.0.0.2:2");
  EXPECT_FALSE(substituted);
}

TEST_F(IceCheckDestinationTest, Nat64PrefixSynthesisesTheIpv6Destination) {
  QelNat64Prefix prefix{};
  ASSERT_NE(QelIpAddressConstructFromString(&prefix.prefix, "64:ff9b::"), nullptr);
  prefix.length = 96;
  bool substituted = false;
  EXPECT_EQ(Destination("[2001:db8::1]:1", "192.0.2.33:5000", &prefix, &substituted), "[64:ff9b::c000:221]:5000");
  EXPECT_TRUE(substituted);
  QelNat64Prefix none{};
  none.prefix.family = QEL_ADDRESSFAMILY_IPv6;
  EXPECT_EQ(Destination("[2001:db8::1]:1", "192.0.2.33:5000", &none, &substituted), "192.0.2.33:5000");
}

TEST_F(IceCheckDestinationTest, LinkLocalRemoteTakesTheLocalScope) {
  bool substituted = false;
  EXPECT_EQ(Destination("[fe80::1%5]:1", "[fe80::2]:2", nullptr, &substituted), "[fe80::2%5]:2");
  EXPECT_TRUE(substituted);
  EXPECT_EQ(Destination("[fe80::1%5]:1", "[fe80::2%7]:2", nullptr, &substituted), "[fe80::2%7]:2");
  EXPECT_EQ(Destination("[fe80::1]:1", "[fe80::2]:2", nullptr, &substituted), "[fe80::2]:2");
  EXPECT_EQ(Destination("[2001:db8::1%5]:1", "[fe80::2]:2", nullptr, &substituted), "[fe80::2]:2");
}

}  // namespace
