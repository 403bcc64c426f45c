// The sample messages of RFC 5769: every one parses to the values it was
// made from and passes the integrity check under its key, and a message
// rebuilt from those values carries the same MESSAGE-INTEGRITY.
#include "Crypto/QelMd5.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Ice/Tests/QelStunVectors.h"

namespace {

using qel::test::Bytes;
using qel::test::Packet;
using qel::test::Parsed;
namespace vectors = qel::test::stun_vectors;

class StunVectorTest : public qel::test::StunTest {};

const std::string kShortTermPassword = "VOkJxbRl1RmTxUk/WvJxBt";

const QelUint8* KeyBytes(const std::string& key) { return reinterpret_cast<const QelUint8*>(key.data()); }

// The long-term key of the RFC's 2.4 sample: MD5(username ":" realm ":" password)
// over the password as already prepared ("TheMatrIX").
Bytes LongTermKey() {
  const std::string input =
      "\xE3\x83\x9E\xE3\x83\x88\xE3\x83\xAA\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xB9:example.org:TheMatrIX";
  QelMd5 md5;
  QelMd5Construct(&md5);
  QelMd5Update(&md5, input.data(), input.size());
  Bytes digest(16);
  QelMd5Final(&md5, digest.data());
  return digest;
}

QelSocketAddress Address(const char* text) {
  QelSocketAddress address;
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text, std::strlen(text)));
  return address;
}

TEST_F(StunVectorTest, SampleRequestParsesAndPassesItsIntegrityCheck) {
  Packet packet(vectors::kRequest, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_FALSE(parsed.sendErrorResponse);
  EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_REQUEST);
  ASSERT_EQ(QelVector_QelStunAttributeSize(&parsed.message->attributes), 6u);
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_SOFTWARE)->value), "STUN test client");
  EXPECT_EQ(*QelStunAttributeGetUint32(parsed.Find(QEL_STUN_ATTRIBUTE_PRIORITY)), 0x6e0001ffu);
  EXPECT_EQ(*QelStunAttributeGetUint64(parsed.Find(QEL_STUN_ATTRIBUTE_ICE_CONTROLLED)), 0x932ff9b151263b36u);
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_USERNAME)->value), "evtj:h6vY");
  EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, KeyBytes(kShortTermPassword),
                                                  kShortTermPassword.size(), false));
  EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, KeyBytes("VOkJxbRl1RmTxUk/WvJxBu"),
                                                   kShortTermPassword.size(), false));
  char text[QEL_STUN_TRANSACTION_ID_STRING_SIZE];
  EXPECT_EQ(QelStunTransactionIdToString(&parsed.message->transactionBuffer, text, sizeof text), 35u);
  EXPECT_STREQ(text, "2112a442-b7e7a701-bc34d686-fa87dfae");
}

TEST_F(StunVectorTest, SampleResponsesCarryTheirMappedAddresses) {
  struct Case {
    const Bytes* packet;
    const char* address;
  };
  for (const Case& c : {Case{&vectors::kIpv4Response, "192.0.2.1:32853"},
                        Case{&vectors::kIpv6Response, "[2001:db8:1234:5678:11:2233:4455:6677]:32853"}}) {
    SCOPED_TRACE(c.address);
    Packet packet(*c.packet, allocator);
    Parsed parsed(&packet, allocator);
    ASSERT_NE(parsed.message, nullptr);
    EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
    EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_SOFTWARE)->value), "test vector");
    const QelSocketAddress expected = Address(c.address);
    EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(parsed.Find(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS)),
                                      &expected));
    EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, KeyBytes(kShortTermPassword),
                                                    kShortTermPassword.size(), false));
    QelStunMessageRemoveAttributesAfterIntegrity(parsed.message);
    ASSERT_EQ(QelVector_QelStunAttributeSize(&parsed.message->attributes), 3u);
    EXPECT_EQ(QelVector_QelStunAttributeBack(&parsed.message->attributes)->type, QEL_STUN_ATTRIBUTE_FINGERPRINT);
  }
}

// The samples' FINGERPRINTs are known answers of the CRC-32 and its XOR.
TEST_F(StunVectorTest, SampleFingerprintsPassAndFailOnceABitChanges) {
  for (const Bytes* sample : {&vectors::kRequest, &vectors::kIpv4Response, &vectors::kIpv6Response}) {
    SCOPED_TRACE(sample->size());
    {
      Packet packet(*sample, allocator);
      Parsed parsed(&packet, allocator);
      ASSERT_NE(parsed.message, nullptr);
      EXPECT_TRUE(QelStunMessageCheckFingerprint(parsed.message, &packet));
    }
    Bytes changed = *sample;
    changed[changed.size() - 1] ^= 0x80;
    Packet packet(changed, allocator);
    Parsed parsed(&packet, allocator);
    ASSERT_NE(parsed.message, nullptr);
    EXPECT_FALSE(QelStunMessageCheckFingerprint(parsed.message, &packet));
  }
}

TEST_F(StunVectorTest, LongTermRequestPassesUnderTheDerivedKey) {
  Packet packet(vectors::kLongTermRequest, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_REALM)->value), "example.org");
  EXPECT_EQ(qel::test::Text(&parsed.Find(QEL_STUN_ATTRIBUTE_NONCE)->value), "f//499k954d6OL34oL9FSTvy64sA");
  const Bytes key = LongTermKey();
  EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, key.data(), key.size(), false));
}

// Rebuilt from its values, the long-term sample (zero padding throughout)
// comes out byte for byte, MESSAGE-INTEGRITY included.
TEST_F(StunVectorTest, RebuiltLongTermRequestEqualsTheSample) {
  Packet sample(vectors::kLongTermRequest, allocator);
  Parsed parsed(&sample, allocator);
  ASSERT_NE(parsed.message, nullptr);
  QelStunMessage message;
  ASSERT_NE(QelStunMessageConstruct(&message, QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST, allocator), nullptr);
  QelDataBufferDestruct(&message.transactionBuffer);
  QelDataBufferConstructCopy(&message.transactionBuffer, &parsed.message->transactionBuffer);
  for (QelUint16 type : {QEL_STUN_ATTRIBUTE_USERNAME, QEL_STUN_ATTRIBUTE_NONCE, QEL_STUN_ATTRIBUTE_REALM}) {
    const QelDataBuffer* value = &parsed.Find(type)->value;
    QelStunAttribute attribute;
    ASSERT_NE(QelStunAttributeConstruct(&attribute, type, value->data, value->length, allocator), nullptr);
    EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message.attributes, &attribute));
    QelStunAttributeDestruct(&attribute);
  }
  const Bytes key = LongTermKey();
  ASSERT_TRUE(QelStunMessageAddMessageIntegrity(&message, key.data(), key.size(), allocator));
  QelDataBuffer out;
  QelDataBufferConstruct(&out, 0, allocator);
  ASSERT_TRUE(QelStunMessageSerialize(&message, &out, allocator));
  EXPECT_EQ(qel::test::Content(&out), vectors::kLongTermRequest);
  QelDataBufferDestruct(&out);
  QelStunMessageDestruct(&message);
}

}  // namespace
