// Parsing received packets: what is refused outright, what a malformed
// request is answered with, and that no value is read past its length.
#include "Ice/Tests/QelStunTestSupport.h"

namespace {

using qel::test::Bytes;
using qel::test::Packet;
using qel::test::Parsed;

class StunParseTest : public qel::test::StunTest {};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kTransaction = {0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// A header of the given type announcing exactly the attribute bytes, then those bytes.
Bytes Message(QelUint16 type, const Bytes& attributes) {
  Bytes bytes = {static_cast<QelUint8>(type >> 8), static_cast<QelUint8>(type),
                 static_cast<QelUint8>(attributes.size() >> 8), static_cast<QelUint8>(attributes.size())};
  bytes.insert(bytes.end(), kTransaction.begin(), kTransaction.end());
  bytes.insert(bytes.end(), attributes.begin(), attributes.end());
  return bytes;
}

Bytes Attribute(QelUint16 type, const Bytes& value, bool pad = true) {
  Bytes bytes = {static_cast<QelUint8>(type >> 8), static_cast<QelUint8>(type),
                 static_cast<QelUint8>(value.size() >> 8), static_cast<QelUint8>(value.size())};
  bytes.insert(bytes.end(), value.begin(), value.end());
  while (pad && bytes.size() % 4 != 0) bytes.push_back(0);
  return bytes;
}

constexpr QelUint16 kBindingRequest = QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_REQUEST;
constexpr QelUint16 kBindingSuccess = QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE;

TEST_F(StunParseTest, HeaderOnlyMessageHasNoAttributes) {
  Packet packet(Message(kBindingRequest, {}), allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_TRUE(QelVector_QelStunAttributeIsEmpty(&parsed.message->attributes));
  EXPECT_TRUE(QelStunMessageHasMagicCookie(parsed.message));
  EXPECT_EQ(parsed.message->transactionBuffer.storage, packet.buffer.storage) << "shared, not copied";
}

TEST_F(StunParseTest, TrailingBytesAreCutOff) {
  Bytes bytes = Message(kBindingRequest, Attribute(QEL_STUN_ATTRIBUTE_PRIORITY, {0, 0, 0, 7}));
  bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE});
  Packet packet(bytes, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  ASSERT_EQ(QelVector_QelStunAttributeSize(&parsed.message->attributes), 1u);
  EXPECT_EQ(*QelStunAttributeGetUint32(parsed.message->attributes.begin), 7u);
}

TEST_F(StunParseTest, NonStunPacketsGiveNothing) {
  Bytes firstByte = Message(kBindingRequest, {});
  firstByte[0] = 0x40;
  Bytes shortened = Message(kBindingRequest, Attribute(QEL_STUN_ATTRIBUTE_PRIORITY, {0, 0, 0, 7}));
  shortened.pop_back();
  Bytes noCookie = Message(kBindingRequest, {});
  noCookie[4] = 0;
  for (const Bytes& bytes : {firstByte, shortened, noCookie, Bytes(19, 0)}) {
    Packet packet(bytes, allocator);
    Parsed parsed(&packet, allocator);
    EXPECT_EQ(parsed.message, nullptr);
    EXPECT_FALSE(parsed.sendErrorResponse);
  }
  Packet packet(noCookie, allocator);
  Parsed parsed(&packet, allocator, false);
  EXPECT_NE(parsed.message, nullptr) << "the cookie is checked only when required";
}

TEST_F(StunParseTest, LastAttributeMayLackPadding) {
  Bytes attributes = Attribute(QEL_STUN_ATTRIBUTE_PRIORITY, {0, 0, 0, 1});
  const Bytes last = Attribute(QEL_STUN_ATTRIBUTE_SOFTWARE, {'a', 'b', 'c', 'd', 'e'}, false);
  attributes.insert(attributes.end(), last.begin(), last.end());
  Packet packet(Message(kBindingRequest, attributes), allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  ASSERT_EQ(QelVector_QelStunAttributeSize(&parsed.message->attributes), 2u);
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_SOFTWARE)->value), "abcde");
}

struct MalformedCase {
  const char* name;
  Bytes attributes;
  QelUint16 code;
  const char* reason;
};

// Each malformed attribute in a request: the error response with the reason.
TEST_F(StunParseTest, MalformedRequestsBecomeTheirErrorResponses) {
  const Bytes ipv6Head = {0, 2, 0x12, 0x34};
  Bytes oversizedIpv6 = ipv6Head;
  oversizedIpv6.resize(4 + 36, 0xAB);
  const MalformedCase cases[] = {
      {"header cut", {0x00, 0x24, 0x00}, 400, "Packet too short"},
      {"value beyond message",
       {0x00, 0x06, 0x00, 0x08, 'a', 'b', 'c', 'd'},
       400,
       "Packet too short for message length"},
      {"address too short", Attribute(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, {0, 1, 0}), 400,
       "Address attribute too short"},
      {"family 3", Attribute(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, {0, 3, 0, 1, 1, 2, 3, 4}), 400,
       "Unknown address family"},
      {"IPv4 with 16 bytes", Attribute(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, Bytes{0, 1, 0, 1} + Bytes(16, 0)), 400,
       "Wrong length for IPv4 address"},
      {"IPv6 with 36 bytes", Attribute(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, oversizedIpv6), 400,
       "Wrong length for IPv6 address"},
      {"error class 7", Attribute(QEL_STUN_ATTRIBUTE_ERROR_CODE, {0, 0, 7, 0}), 400, "Error code class out of range"},
      {"error number 100", Attribute(QEL_STUN_ATTRIBUTE_ERROR_CODE, {0, 0, 4, 100}), 400,
       "Error code number out of range"},
      {"error too short", Attribute(QEL_STUN_ATTRIBUTE_ERROR_CODE, {0, 4}), 400, "Error-code attribute too short"},
      {"odd type list", Attribute(QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES, {0, 1, 0}), 400, "Bad attribute type list"},
      {"even port", Attribute(QEL_STUN_ATTRIBUTE_EVEN_PORT, {0x80, 0}), 400, "Boolean attribute has wrong length"},
      {"transport", Attribute(QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT, {17}), 400,
       "Unsigned 8-bit integer attribute has wrong length"},
      {"channel", Attribute(QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER, {0x40, 0}), 400,
       "Unsigned 16-bit integer attribute has wrong length"},
      {"priority", Attribute(QEL_STUN_ATTRIBUTE_PRIORITY, {1, 2, 3, 4, 5}), 400,
       "Unsigned 32-bit integer attribute has wrong length"},
      {"tie-breaker", Attribute(QEL_STUN_ATTRIBUTE_ICE_CONTROLLING, {1, 2, 3, 4}), 400,
       "Unsigned 64-bit integer attribute has wrong length"},
      {"use-candidate", Attribute(QEL_STUN_ATTRIBUTE_USE_CANDIDATE, {1}), 400, "Contentless attribute has content"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Packet packet(Message(kBindingRequest, Attribute(QEL_STUN_ATTRIBUTE_SOFTWARE, {'x'}) + c.attributes), allocator);
    Parsed parsed(&packet, allocator);
    ASSERT_NE(parsed.message, nullptr);
    EXPECT_TRUE(parsed.sendErrorResponse);
    EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
    ASSERT_EQ(QelVector_QelStunAttributeSize(&parsed.message->attributes), 1u) << "only ERROR-CODE is left";
    EXPECT_EQ(parsed.ErrorCode(), c.code);
    EXPECT_EQ(parsed.ErrorReason(), c.reason);
    EXPECT_EQ(qel::test::Content(&parsed.message->transactionBuffer), kTransaction);

    Packet response(Message(kBindingSuccess, c.attributes), allocator);
    Parsed dropped(&response, allocator);
    EXPECT_EQ(dropped.message, nullptr) << "a malformed response is not answered";
    EXPECT_FALSE(dropped.sendErrorResponse);
  }
}

TEST_F(StunParseTest, ErrorCodeReadsClassNumberAndReason) {
  Packet packet(
      Message(kBindingSuccess | 0x10, Attribute(QEL_STUN_ATTRIBUTE_ERROR_CODE, {0xFF, 0xFF, 0xFC, 99, 'N', 'o'})),
      allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(parsed.ErrorCode(), 499) << "reserved bits are ignored";
  EXPECT_EQ(parsed.ErrorReason(), "No");
  EXPECT_STREQ(QelStunErrorCodeGetReasonPhrase(499), "Bad Request");
}

TEST_F(StunParseTest, TypedValuesAreRead) {
  const Bytes attributes = Attribute(QEL_STUN_ATTRIBUTE_EVEN_PORT, {0x80}) +
                           Attribute(QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT, {17, 0, 0, 0}) +
                           Attribute(QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER, {0x40, 0x01, 0, 0}) +
                           Attribute(QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN, {1, 2, 3, 4, 5, 6, 7, 8}) +
                           Attribute(QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES, {0x80, 0x55, 0x00, 0x31}) +
                           Attribute(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, {0xFF, 1, 0x12, 0x34, 10, 0, 0, 1}) +
                           Attribute(QEL_STUN_ATTRIBUTE_DONT_FRAGMENT, {});
  Packet packet(Message(kBindingRequest, attributes), allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_TRUE(*QelStunAttributeGetBool(parsed.Find(QEL_STUN_ATTRIBUTE_EVEN_PORT)));
  EXPECT_EQ(*QelStunAttributeGetUint8(parsed.Find(QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT)), 17);
  EXPECT_EQ(*QelStunAttributeGetUint16(parsed.Find(QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER)), 0x4001);
  EXPECT_EQ(*QelStunAttributeGetUint64(parsed.Find(QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN)), 0x0102030405060708u);
  const QelVector_QelUint16* types =
      QelStunAttributeGetUnknownAttributes(parsed.Find(QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES));
  ASSERT_EQ(QelVector_QelUint16Size(types), 2u);
  EXPECT_EQ(types->begin[0], 0x8055);
  EXPECT_EQ(types->begin[1], 0x0031);
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  EXPECT_STREQ(QelSocketAddressToString(QelStunAttributeGetAddress(parsed.Find(QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS)),
                                        text, sizeof text),
               "10.0.0.1:4660");
  EXPECT_EQ(QelStunAttributeGetUint32(parsed.Find(QEL_STUN_ATTRIBUTE_EVEN_PORT)), nullptr);
  EXPECT_EQ(QelStunAttributeGetAddress(parsed.Find(QEL_STUN_ATTRIBUTE_DONT_FRAGMENT)), nullptr);
}

// Out of memory at any step gives null or the 500 answer, and leaks nothing.
TEST_F(StunParseTest, RefusedAllocationsLeakNothing) {
  const Bytes bytes = Message(kBindingRequest, Attribute(QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES, {0, 1, 0, 2}) +
                                                   Attribute(QEL_STUN_ATTRIBUTE_PRIORITY, {0, 0, 0, 1}));
  qel::test::CountingAllocator packetAllocator;
  Packet packet(bytes, packetAllocator);
  const std::size_t runs = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& refusing) {
    Parsed parsed(&packet, refusing);
    if (parsed.message != nullptr && parsed.sendErrorResponse) {
      EXPECT_EQ(parsed.ErrorCode(), 500);
    }
  });
  EXPECT_GT(runs, 0u);
}

}  // namespace
