// The STUN messages ICE sends, as the bytes a peer receives: check and
// nomination requests, success and error responses, and indications.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::Bytes;
using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::Packet;
using qel::test::Parsed;
using qel::test::RawSocket;
using qel::test::TestStream;

constexpr QelUint kPriority = 0x6E7F1EFF;
constexpr QelUint64 kTieBreaker = 0x0102030405060708;
constexpr std::size_t kHeader = 20;
constexpr std::size_t kIntegrity = 24;
constexpr std::size_t kFingerprint = 8;

// The attribute bytes that every check carries before its role attribute.
Bytes UsernameAndPriority() {
  return {0x00, 0x06, 0x00, 0x07, 'r',  'u',  'f',  ':',  'l',  'u',
          'f',  0x00, 0x00, 0x24, 0x00, 0x04, 0x6E, 0x7F, 0x1E, 0xFF};
}
const Bytes kControlling = {0x80, 0x2A, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kControlled = {0x80, 0x29, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kUseCandidate = {0x00, 0x25, 0x00, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Whether the received bytes end with a FINGERPRINT that matches them.
bool EndsWithMatchingFingerprint(const Bytes& bytes, QelAllocator* allocator) {
  Packet packet(bytes, allocator);
  Parsed parsed(&packet, allocator);
  return parsed.message != nullptr && !QelVector_QelStunAttributeIsEmpty(&parsed.message->attributes) &&
         QelVector_QelStunAttributeBack(&parsed.message->attributes)->type == QEL_STUN_ATTRIBUTE_FINGERPRINT &&
         QelStunMessageCheckFingerprint(parsed.message, &packet);
}

class IceStunMessagesTest : public IceStreamTest {
 protected:
  void SetUp() override {
    IceStreamTest::SetUp();
    owner_ = NewLoopbackStream(1);
    ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner_->stream, nullptr, OnGathering, nullptr, nullptr));
    host_ = Candidates(owner_, 1)[0];
    peer_ = std::make_unique<RawSocket>(SOCK_DGRAM, AddressOf(host_));
    instance_ = owner_->stream.current.object;
    instance_->tieBreaker = kTieBreaker;
    QelTransportAddress remote;
    QelSocketAddress peerAddress = peer_->Local();
    ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&remote, Udp(), &peerAddress), nullptr);
    QelInt state = 0;
    QelInt status = 0;
    connection_ = QelStunEndpointOpenConnection(&host_->host.endpoint, &remote, nullptr, nullptr, &state, &status);
    QelTransportAddressDestruct(&remote);
    ASSERT_NE(connection_, nullptr);
    QelStringConstructCStr(&username_, "ruf:luf", allocator);
    QelStringConstructCStr(&password_, "remote-password-22char", allocator);
  }
  void TearDown() override {
    if (slot_.kind != QEL_ICEREQUESTKIND_None) QelStunEndpointStopRequest(&host_->host.endpoint, &slot_.transactionId);
    qel::ice::ReleaseRequestSlot(&slot_);
    if (connection_ != nullptr) QelStunEndpointCloseConnection(&host_->host.endpoint, connection_);
    QelStringDestruct(&username_);
    QelStringDestruct(&password_);
    IceStreamTest::TearDown();
  }

  // Sends a check (or nomination) and returns the bytes the peer received.
  Bytes SendCheck(bool useCandidate, const QelString* password) {
    QelStunTransactionStatus status;
    qel::MutexLock lock(&Session()->lock);
    EXPECT_TRUE(qel::ice::SendBindingRequest(&owner_->stream, instance_, &host_->host.endpoint, connection_, &slot_,
                                             QEL_ICEREQUESTKIND_ConnectivityCheck, nullptr, nullptr, &username_,
                                             password, kPriority, true, useCandidate, true, &status));
    return peer_->Receive();
  }
  // A request of the peer as our side parses it.
  Bytes PeerRequest() {
    return {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  }

  TestStream* owner_ = nullptr;
  QelIceLocalCandidate* host_ = nullptr;
  QelIceStreamInstance* instance_ = nullptr;
  std::unique_ptr<RawSocket> peer_;
  QelStunConnection* connection_ = nullptr;
  QelIceRequestSlot slot_{};
  QelString username_;
  QelString password_;
};

TEST_F(IceStunMessagesTest, ACheckCarriesUsernamePriorityRoleIntegrityAndFingerprintInThisOrder) {
  Bytes bytes = SendCheck(false, &password_);
  ASSERT_GT(bytes.size(), kHeader + kIntegrity + kFingerprint);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), (Bytes{0x00, 0x01}));
  EXPECT_EQ(Bytes(bytes.begin() + kHeader, bytes.end() - kIntegrity - kFingerprint),
            Join({UsernameAndPriority(), kControlling}));
  EXPECT_EQ(Bytes(bytes.end() - kIntegrity - kFingerprint, bytes.end() - kIntegrity - kFingerprint + 4),
            (Bytes{0x00, 0x08, 0x00, 0x14}));
  EXPECT_EQ(Bytes(bytes.end() - kFingerprint, bytes.end() - 4), (Bytes{0x80, 0x28, 0x00, 0x04}));
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
  Packet packet(bytes, allocator);
  Parsed parsed(&packet, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(parsed.message, &packet,
                                                  reinterpret_cast<const QelUint8*>(QelStringCStr(&password_)),
                                                  QelStringLength(&password_), false));
  EXPECT_EQ(slot_.kind, QEL_ICEREQUESTKIND_ConnectivityCheck);
  EXPECT_TRUE(QelDataBufferEqual(&slot_.transactionId, &parsed.message->transactionBuffer));
}

TEST_F(IceStunMessagesTest, ANominationAddsUseCandidateBeforeTheRole) {
  instance_->controlling = 0;
  Bytes bytes = SendCheck(true, &password_);
  ASSERT_GT(bytes.size(), kHeader + kIntegrity + kFingerprint);
  EXPECT_EQ(Bytes(bytes.begin() + kHeader, bytes.end() - kIntegrity - kFingerprint),
            Join({UsernameAndPriority(), kUseCandidate, kControlled}));
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
}

TEST_F(IceStunMessagesTest, AnEmptyPasswordSendsNoIntegrity) {
  QelString empty;
  QelStringConstructDefault(&empty, allocator);
  Bytes bytes = SendCheck(false, &empty);
  QelStringDestruct(&empty);
  ASSERT_GT(bytes.size(), kHeader + kFingerprint);
  EXPECT_EQ(Bytes(bytes.begin() + kHeader, bytes.end() - kFingerprint), Join({UsernameAndPriority(), kControlling}));
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
}

TEST_F(IceStunMessagesTest, ASuccessResponseMapsTheSourceAndIsSigned) {
  Packet request(PeerRequest(), allocator);
  Parsed parsed(&request, allocator);
  ASSERT_NE(parsed.message, nullptr);
  QelSocketAddress mapped = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 5004);
  {
    qel::MutexLock lock(&Session()->lock);
    ASSERT_TRUE(qel::ice::SendBindingResponse(&owner_->stream, instance_, host_, parsed.message, connection_, "peer",
                                              "id", &mapped, &password_));
  }
  Bytes bytes = peer_->Receive();
  Packet packet(bytes, allocator);
  Parsed response(&packet, allocator);
  ASSERT_NE(response.message, nullptr);
  EXPECT_EQ(response.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
  EXPECT_TRUE(QelDataBufferEqual(&response.message->transactionBuffer, &parsed.message->transactionBuffer));
  const QelStunAttribute* xorMapped = response.Find(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS);
  ASSERT_NE(xorMapped, nullptr);
  EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(xorMapped), &mapped));
  EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(response.message, &packet,
                                                  reinterpret_cast<const QelUint8*>(QelStringCStr(&password_)),
                                                  QelStringLength(&password_), false));
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
}

TEST_F(IceStunMessagesTest, AnErrorResponseCarriesTheStandardReason) {
  Packet request(PeerRequest(), allocator);
  Parsed parsed(&request, allocator);
  ASSERT_NE(parsed.message, nullptr);
  {
    qel::MutexLock lock(&Session()->lock);
    qel::ice::SendErrorResponse(&owner_->stream, instance_, host_, parsed.message, connection_, "peer", "id", 487,
                                nullptr, nullptr, &password_);
  }
  Bytes bytes = peer_->Receive();
  Packet packet(bytes, allocator);
  Parsed response(&packet, allocator);
  ASSERT_NE(response.message, nullptr);
  EXPECT_EQ(response.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(response.ErrorCode(), 487);
  EXPECT_EQ(response.ErrorReason(), QelStunErrorCodeGetReasonPhrase(487));
  EXPECT_NE(response.Find(QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY), nullptr);
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
}

TEST_F(IceStunMessagesTest, AnIndicationCarriesTheMappedAddressAndFingerprint) {
  QelSocketAddress address = peer_->Local();
  {
    qel::MutexLock lock(&Session()->lock);
    ASSERT_TRUE(
        qel::ice::SendBindingIndication(&owner_->stream, instance_, &host_->host.endpoint, connection_, &address));
  }
  Bytes bytes = peer_->Receive();
  Packet packet(bytes, allocator);
  Parsed indication(&packet, allocator);
  ASSERT_NE(indication.message, nullptr);
  EXPECT_EQ(indication.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_INDICATION);
  ASSERT_EQ(QelVector_QelStunAttributeSize(&indication.message->attributes), 2u);
  EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(indication.message->attributes.begin), &address));
  EXPECT_TRUE(EndsWithMatchingFingerprint(bytes, allocator));
}

}  // namespace
