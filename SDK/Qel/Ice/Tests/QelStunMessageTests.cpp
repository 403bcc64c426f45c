// Building and signing STUN messages.
#include "Ice/Tests/QelStunTestSupport.h"

#include <functional>
#include <string>

namespace {

using qel::test::Bytes;
using qel::test::Packet;
using qel::test::Parsed;

class StunMessageTest : public qel::test::StunTest {
 protected:
  // A message destroyed with the test.
  QelStunMessage* Build(QelUint16 method, QelUint16 messageClass) {
    if (QelStunMessageConstruct(&message_, method, messageClass, allocator) == nullptr) return nullptr;
    built_ = true;
    return &message_;
  }
  void Add(QelStunAttribute* attribute) {
    ASSERT_NE(attribute, nullptr);
    EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message_.attributes, attribute));
    QelStunAttributeDestruct(attribute);
  }
  Bytes Serialized() {
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    EXPECT_TRUE(QelStunMessageSerialize(&message_, &out, allocator));
    Bytes bytes = qel::test::Content(&out);
    QelDataBufferDestruct(&out);
    return bytes;
  }
  void TearDown() override {
    if (built_) QelStunMessageDestruct(&message_);
    StunTest::TearDown();
  }
  QelStunMessage message_{};
  QelStunAttribute attribute_{};
  bool built_ = false;
};

const std::string kKey = "short-term password";
const QelUint8* Key() { return reinterpret_cast<const QelUint8*>(kKey.data()); }

TEST_F(StunMessageTest, ConstructRefusesBitsOutsideTheirMasks) {
  QelStunMessage message;
  EXPECT_EQ(QelStunMessageConstruct(&message, QEL_STUN_METHOD_BINDING, 0x0200, allocator), nullptr);
  EXPECT_EQ(QelStunMessageConstruct(&message, 0x4001, QEL_STUN_CLASS_REQUEST, allocator), nullptr);
  ASSERT_NE(Build(QEL_STUN_METHOD_ALLOCATE, QEL_STUN_CLASS_INDICATION), nullptr);
  EXPECT_EQ(message_.type, 0x0013);
  EXPECT_TRUE(QelStunMessageHasMagicCookie(&message_));
  EXPECT_EQ(message_.transactionBuffer.length, 16u);
}

TEST_F(StunMessageTest, ResponsesShareTheRequestsTransactionAndAnswerOnlyRequests) {
  ASSERT_NE(Build(QEL_STUN_METHOD_REFRESH, QEL_STUN_CLASS_REQUEST), nullptr);
  QelStunMessage response;
  ASSERT_NE(QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_ERROR_RESPONSE, &message_, allocator), nullptr);
  EXPECT_EQ(response.type, QEL_STUN_METHOD_REFRESH | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(response.transactionBuffer.data, message_.transactionBuffer.data);
  QelStunMessage refused;
  EXPECT_EQ(QelStunMessageConstructResponse(&refused, QEL_STUN_CLASS_INDICATION, &message_, allocator), nullptr);
  EXPECT_EQ(QelStunMessageConstructResponse(&refused, QEL_STUN_CLASS_SUCCESS_RESPONSE, &response, allocator), nullptr);
  QelStunMessageDestruct(&response);
}

TEST_F(StunMessageTest, XorAddressMixesTheCookie) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_SUCCESS_RESPONSE), nullptr);
  QelSocketAddress address;
  ASSERT_TRUE(QelSocketAddressConstructFromString(&address, "192.0.2.1:32853", 15));
  ASSERT_NE(QelStunAttributeConstructXorAddress(&attribute_, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &address,
                                                &message_.transactionBuffer, allocator),
            nullptr);
  EXPECT_EQ(qel::test::Content(&attribute_.value), (Bytes{0, 1, 0xA1, 0x47, 0xE1, 0x12, 0xA6, 0x43}));
  EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(&attribute_), &address));
  QelStunAttributeDestruct(&attribute_);
  QelSocketAddress unspecified{};
  EXPECT_EQ(QelStunAttributeConstructAddress(&attribute_, QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, &unspecified, allocator),
            nullptr);
}

TEST_F(StunMessageTest, LifetimeRoundsUpToWholeSeconds) {
  struct Case {
    QelTime duration;
    bool built;
    QelUint seconds;
  };
  constexpr QelTime kSecond = 1000000000;
  for (const Case& c : {Case{1, true, 1}, Case{600 * kSecond, true, 600}, Case{kSecond + 1, true, 2},
                        Case{(QelTime{1} << 32) * kSecond, false, 0}, Case{-1, false, 0}}) {
    SCOPED_TRACE(c.duration);
    QelStunAttribute* built = QelStunAttributeConstructLifetime(&attribute_, c.duration, allocator);
    ASSERT_EQ(built != nullptr, c.built);
    if (built == nullptr) continue;
    EXPECT_EQ(*QelStunAttributeGetUint32(built), c.seconds);
    QelStunAttributeDestruct(built);
  }
}

TEST_F(StunMessageTest, ErrorCodeTakesTheStandardPhraseAndRefusesOutsideItsRange) {
  ASSERT_NE(QelStunAttributeConstructErrorCode(&attribute_, 438, nullptr, -1, allocator), nullptr);
  EXPECT_EQ(qel::test::Content(&attribute_.value),
            (Bytes{0, 0, 4, 38, 'S', 't', 'a', 'l', 'e', ' ', 'N', 'o', 'n', 'c', 'e'}));
  EXPECT_EQ(qel::test::Text(&QelStunAttributeGetErrorCode(&attribute_)->reason), "Stale Nonce");
  QelStunAttributeDestruct(&attribute_);
  EXPECT_EQ(QelStunAttributeConstructErrorCode(&attribute_, 299, nullptr, -1, allocator), nullptr);
  EXPECT_EQ(QelStunAttributeConstructErrorCode(&attribute_, 700, nullptr, -1, allocator), nullptr);
  EXPECT_EQ(QelStunErrorCodeGetClassCode(799), 500);
  EXPECT_STREQ(QelStunErrorCodeGetReasonPhrase(650), "Global Failure");
  EXPECT_STREQ(QelStunErrorCodeGetReasonPhrase(399), "Try Alternate");
}

TEST_F(StunMessageTest, SignedMessageVerifiesAndATamperedOneDoesNot) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST), nullptr);
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_USERNAME, "user:peer", 9, allocator));
  Add(QelStunAttributeConstructIceControlling(&attribute_, 0x0102030405060708, allocator));
  ASSERT_TRUE(QelStunMessageAddMessageIntegrity(&message_, Key(), kKey.size(), allocator));
  Bytes bytes = Serialized();
  EXPECT_EQ(bytes.size(), 20u + 16 + 12 + 24);
  {
    Packet packet(bytes, allocator);
    Parsed parsed(&packet, allocator);
    ASSERT_NE(parsed.message, nullptr);
    EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, Key(), kKey.size(), false));
  }
  bytes[26] ^= 1;  // a byte of USERNAME
  Packet packet(bytes, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet, Key(), kKey.size(), false));
}

TEST_F(StunMessageTest, ErrorResponseWithoutIntegrityPassesOnlyWhenAllowed) {
  ASSERT_NE(Build(QEL_STUN_METHOD_ALLOCATE, QEL_STUN_CLASS_ERROR_RESPONSE), nullptr);
  Add(QelStunAttributeConstructErrorCode(&attribute_, 401, nullptr, -1, allocator));
  Packet packet(Serialized(), allocator);
  EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(&message_, &packet, Key(), kKey.size(), true));
  EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(&message_, &packet, Key(), kKey.size(), false));
  message_.type = QEL_STUN_METHOD_ALLOCATE | QEL_STUN_CLASS_SUCCESS_RESPONSE;
  EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(&message_, &packet, Key(), kKey.size(), true));
}

TEST_F(StunMessageTest, IntegrityCheckRefusesAPacketShorterThanTheSignedPart) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST), nullptr);
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_SOFTWARE, "abcdefgh", 8, allocator));
  ASSERT_TRUE(QelStunMessageAddMessageIntegrity(&message_, Key(), kKey.size(), allocator));
  Bytes bytes = Serialized();
  bytes.resize(27);
  Packet packet(bytes, allocator);
  EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(&message_, &packet, Key(), kKey.size(), false));
}

TEST_F(StunMessageTest, RemoveAfterIntegrityKeepsTheFingerprint) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_SUCCESS_RESPONSE), nullptr);
  Add(QelStunAttributeConstructPriority(&attribute_, 5, allocator));
  const QelUint8 mac[20] = {};
  Add(QelStunAttributeConstructMessageIntegrity(&attribute_, mac, sizeof mac, allocator));
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_SOFTWARE, "late", 4, allocator));
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_FINGERPRINT, "\1\2\3\4", 4, allocator));
  EXPECT_EQ(QelStunAttributeConstructMessageIntegrity(&attribute_, mac, 19, allocator), nullptr);
  QelStunMessageRemoveAttributesAfterIntegrity(&message_);
  ASSERT_EQ(QelVector_QelStunAttributeSize(&message_.attributes), 2u);
  EXPECT_EQ(message_.attributes.begin[0].type, QEL_STUN_ATTRIBUTE_PRIORITY);
  EXPECT_EQ(message_.attributes.begin[1].type, QEL_STUN_ATTRIBUTE_FINGERPRINT);
  EXPECT_EQ(QelStunMessageFindMessageIntegrity(&message_), nullptr);
}

// A signed check with FINGERPRINT, and what each change to its bytes does to
// the FINGERPRINT check.
struct FingerprintCase {
  const char* name;
  std::function<void(Bytes*)> change;
  bool passes;
};

class StunFingerprintTest : public StunMessageTest, public ::testing::WithParamInterface<FingerprintCase> {};

TEST_P(StunFingerprintTest, ACheckedFingerprintCoversEveryByteBeforeIt) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST), nullptr);
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_USERNAME, "user:peer", 9, allocator));
  ASSERT_TRUE(QelStunMessageAddMessageIntegrity(&message_, Key(), kKey.size(), allocator));
  ASSERT_TRUE(QelStunMessageAddFingerprint(&message_, allocator));
  Bytes bytes = Serialized();
  ASSERT_EQ(bytes.size(), 20u + 16 + 24 + 8);
  EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end() - 4), (Bytes{0x80, 0x28, 0x00, 0x04}));
  GetParam().change(&bytes);
  Packet packet(bytes, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(QelStunMessageCheckFingerprint(parsed.message, &packet), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StunFingerprintTest,
    ::testing::Values(FingerprintCase{"Unchanged", [](Bytes*) {}, true},
                      FingerprintCase{"TrailingBytesBeyondTheLength",
                                      [](Bytes* b) {
                                        b->insert(b->end(), {1, 2, 3, 4});
                                      },
                                      true},
                      FingerprintCase{"HeaderByte", [](Bytes* b) { (*b)[1] ^= 0x10; }, false},
                      FingerprintCase{"TransactionByte", [](Bytes* b) { (*b)[19] ^= 1; }, false},
                      FingerprintCase{"UsernameByte", [](Bytes* b) { (*b)[26] ^= 1; }, false},
                      FingerprintCase{"IntegrityByte", [](Bytes* b) { (*b)[b->size() - 9] ^= 1; }, false},
                      FingerprintCase{"FingerprintByte", [](Bytes* b) { b->back() ^= 1; }, false},
                      // The same value followed by another attribute no longer covers the message.
                      FingerprintCase{"NotLast",
                                      [](Bytes* b) {
                                        b->insert(b->end(), {0x80, 0x22, 0x00, 0x04, 'a', 'b', 'c', 'd'});
                                        (*b)[3] += 8;
                                      },
                                      false}),
    [](const ::testing::TestParamInfo<FingerprintCase>& info) { return std::string(info.param.name); });

TEST_F(StunMessageTest, AMessageWithoutFingerprintPassesTheCheck) {
  ASSERT_NE(Build(QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST), nullptr);
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_USERNAME, "user:peer", 9, allocator));
  Packet packet(Serialized(), allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_TRUE(QelStunMessageCheckFingerprint(parsed.message, &packet));
}

// Known attributes pass whatever their comprehension range; unknown ones
// fail only below 0x8000.
TEST(QelStunAttributeKnowledge, OnlyUnknownTypesBelow0x8000AreComprehensionRequiredFailures) {
  for (const QelUint16 known :
       {QEL_STUN_ATTRIBUTE_USERNAME, QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, QelUint16{0x0004},
        QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, QEL_STUN_ATTRIBUTE_PRIORITY, QEL_STUN_ATTRIBUTE_USE_CANDIDATE,
        QEL_STUN_ATTRIBUTE_NONCE, QEL_STUN_ATTRIBUTE_FINGERPRINT, QEL_STUN_ATTRIBUTE_ICE_CONTROLLING}) {
    EXPECT_TRUE(QelStunAttributeIsKnown(known)) << known;
    EXPECT_FALSE(QelStunAttributeIsUnknownComprehensionRequired(known)) << known;
  }
  for (const QelUint16 unknown : {QelUint16{0x0030}, QelUint16{0x7FFF}, QelUint16{0x0007}}) {
    EXPECT_FALSE(QelStunAttributeIsKnown(unknown)) << unknown;
    EXPECT_TRUE(QelStunAttributeIsUnknownComprehensionRequired(unknown)) << unknown;
  }
  EXPECT_FALSE(QelStunAttributeIsKnown(0x8030));
  EXPECT_FALSE(QelStunAttributeIsUnknownComprehensionRequired(0x8030));
}

TEST_F(StunMessageTest, SerializeRefusesMoreThan65535AttributeBytes) {
  ASSERT_NE(Build(QEL_STUN_METHOD_SEND, QEL_STUN_CLASS_INDICATION), nullptr);
  const std::string large(65529, 'd');
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_DATA, large.data(), 65528, allocator));
  EXPECT_EQ(Serialized().size(), 20u + 65532);
  EXPECT_FALSE(QelStunMessageAddMessageIntegrity(&message_, Key(), kKey.size(), allocator))
      << "no room left for MESSAGE-INTEGRITY";
  QelVector_QelStunAttributeClear(&message_.attributes);
  Add(QelStunAttributeConstruct(&attribute_, QEL_STUN_ATTRIBUTE_DATA, large.data(), large.size(), allocator));
  QelDataBuffer out;
  QelDataBufferConstruct(&out, 0, allocator);
  EXPECT_FALSE(QelStunMessageSerialize(&message_, &out, allocator));
  QelDataBufferDestruct(&out);
}

TEST_F(StunMessageTest, CopiesShareTheValueAndCopyTheParsedValue) {
  QelVector_QelUint16 types;
  const QelUint16 list[] = {0x8055, 0x0031};
  QelVector_QelUint16ConstructRange(&types, list, list + 2, allocator);
  ASSERT_NE(QelStunAttributeConstructUnknownAttributes(&attribute_, &types, allocator), nullptr);
  QelVector_QelUint16Destruct(&types);
  QelStunAttribute copy;
  ASSERT_NE(QelStunAttributeConstructCopy(&copy, &attribute_), nullptr);
  EXPECT_EQ(copy.value.data, attribute_.value.data);
  EXPECT_NE(QelStunAttributeGetUnknownAttributes(&copy)->begin,
            QelStunAttributeGetUnknownAttributes(&attribute_)->begin);
  EXPECT_EQ(QelStunAttributeGetUnknownAttributes(&copy)->begin[1], 0x0031);
  QelStunAttributeDestruct(&copy);
  QelStunAttributeDestruct(&attribute_);
}

}  // namespace

namespace {

TEST(QelStunHelpers, ClassNamesAndRounding) {
  EXPECT_STREQ(QelStunMessageClassName(0x0001), "request");
  EXPECT_STREQ(QelStunMessageClassName(0x0011), "indication");
  EXPECT_STREQ(QelStunMessageClassName(0x0101), "success response");
  EXPECT_STREQ(QelStunMessageClassName(0x0111), "error response");
  EXPECT_EQ(QelStunRoundUp(0, 32), 0u);
  EXPECT_EQ(QelStunRoundUp(33, 32), 64u);
  EXPECT_EQ(QelStunRoundUp(64, 32), 64u);
  QelSocketAddress address;
  const QelUint8 bytes[16] = {0x20, 0x01, 0x0d, 0xb8};
  EXPECT_FALSE(QelStunSocketAddressFromBytes(&address, bytes, 5, 1));
  ASSERT_TRUE(QelStunSocketAddressFromBytes(&address, bytes, 16, 3478));
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  EXPECT_STREQ(QelSocketAddressToString(&address, text, sizeof text), "[2001:db8::]:3478");
}

}  // namespace
