// SRTP sessions: keys and policies as the RTP session sets them, protection
// and unprotection of RTP and RTCP through the plug-in's tables, refusals
// with their log lines, statistics, and the allocations each path makes.
#include "Rtp/Tests/QelSrtpTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <arpa/inet.h>

#include <atomic>
#include <thread>

namespace {

using qel::srtp::test::BufferBytes;
using qel::srtp::test::Bytes;
using qel::srtp::test::kAes128;
using qel::srtp::test::kAes256;
using qel::srtp::test::KeySet;
using qel::srtp::test::kHmac32;
using qel::srtp::test::kHmac80;
using qel::srtp::test::kSuites;
using qel::srtp::test::RtcpPacket;
using qel::srtp::test::RtpPacket;
using qel::srtp::test::Suite;
using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

constexpr QelUint kSsrc = 0x12345678;

class SrtpSessions : public qel::srtp::test::SrtpModuleTest {
 protected:
  void SetUp() override {
    SrtpModuleTest::SetUp();
    ASSERT_NE(SrtpPlugInConstruct(&plugIn_, allocator_), nullptr);
    factory_ = SrtpPlugInGetFactory(&plugIn_);
  }
  void TearDown() override {
    for (QelDataBuffer* buffer : {&output_, &plain_}) QelDataBufferDestruct(buffer);
    for (QelSrtpContext* context : contexts_) factory_->ops->destroySession(factory_, context);
    SrtpPlugInDestruct(&plugIn_);
    allocator_.ExpectNoLeaks();
    SrtpModuleTest::TearDown();
  }

  QelSrtpContext* NewContext() {
    QelSrtpContext* context = factory_->ops->createSession(factory_);
    EXPECT_NE(context, nullptr);
    if (context != nullptr) contexts_.push_back(context);
    return context;
  }

  static bool SetLocal(QelSrtpContext* context, const Suite& suite, const QelRtpCryptoData& data) {
    return context->ops->setLocalCryptoData(context, &data, suite.cipher, suite.auth, suite.cipher, suite.auth);
  }
  static bool SetRemote(QelSrtpContext* context, const Suite& suite, const QelRtpCryptoData& data) {
    return context->ops->setRemoteCryptoData(context, &data, suite.cipher, suite.auth, suite.cipher, suite.auth);
  }

  // A sender and a receiver sharing one key set of the suite.
  void Connect(const Suite& suite, const KeySet& keys) {
    sender_ = NewContext();
    receiver_ = NewContext();
    ASSERT_TRUE(SetLocal(sender_, suite, keys.data()));
    ASSERT_TRUE(SetRemote(receiver_, suite, keys.data()));
  }

  // Header and payload as two chunks, as the RTP session passes them.
  bool Protect(QelSrtpContext* context, const Bytes& packet) {
    const QelSrtpChunk chunks[] = {{packet.data(), 12}, {packet.data() + 12, packet.size() - 12}};
    return context->ops->encryptRtp(context, chunks, 2, &output_, allocator_);
  }
  bool Unprotect(QelSrtpContext* context, const Bytes& packet) {
    if (!Fill(&plain_, packet)) return false;
    return context->ops->decryptRtp(context, &plain_, &output_, allocator_);
  }
  bool ProtectRtcp(QelSrtpContext* context, const Bytes& packet) {
    return context->ops->encryptRtcp(context, packet.data(), packet.size(), &output_, allocator_);
  }
  bool UnprotectRtcp(QelSrtpContext* context, const Bytes& packet) {
    if (!Fill(&plain_, packet)) return false;
    return context->ops->decryptRtcp(context, &plain_, &output_, allocator_);
  }

  bool Fill(QelDataBuffer* buffer, const Bytes& bytes) {
    if (!QelDataBufferReserveEmpty(buffer, bytes.size(), allocator_)) return false;
    std::copy(bytes.begin(), bytes.end(), buffer->data);
    buffer->length = static_cast<QelUint>(bytes.size());
    buffer->bitPosition = buffer->length * 8;
    return true;
  }

  Bytes Output() const { return BufferBytes(output_); }

  CountingAllocator allocator_;
  SrtpPlugIn plugIn_{};
  QelSrtpFactory* factory_ = nullptr;
  std::vector<QelSrtpContext*> contexts_;
  QelSrtpContext* sender_ = nullptr;
  QelSrtpContext* receiver_ = nullptr;
  QelDataBuffer output_{};
  QelDataBuffer plain_{};
};

TEST(SrtpPlugInModule, NoPlugInWhileTheModuleIsStopped) {
  SrtpPlugIn plugIn;
  EXPECT_EQ(SrtpPlugInConstruct(&plugIn, QelMallocAllocatorGetDefault()), nullptr);
}

TEST_F(SrtpSessions, EverySuiteProtectsAndUnprotectsRtpAndRtcp) {
  for (const Suite& suite : kSuites) {
    SCOPED_TRACE(suite.name);
    Connect(suite, KeySet(suite.keyLength, 1));
    for (QelSizeT payload : {0, 1, 160, 1200}) {
      const Bytes packet = RtpPacket(static_cast<QelUint16>(100 + payload), kSsrc, payload);
      ASSERT_TRUE(Protect(sender_, packet));
      const Bytes protectedPacket = Output();
      ASSERT_EQ(protectedPacket.size(), packet.size() + suite.tagLength);
      EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + 12, protectedPacket.begin()));
      const bool encrypted = suite.cipher != nullptr && payload > 0;
      EXPECT_EQ(!std::equal(packet.begin() + 12, packet.end(), protectedPacket.begin() + 12), encrypted);
      ASSERT_TRUE(Unprotect(receiver_, protectedPacket));
      EXPECT_EQ(Output(), packet);
      EXPECT_EQ(output_.bitPosition, output_.length * 8);
    }
    const Bytes report = RtcpPacket(kSsrc);
    ASSERT_TRUE(ProtectRtcp(sender_, report));
    const Bytes protectedReport = Output();
    EXPECT_EQ(protectedReport.size(), report.size() + 4 + suite.tagLength);
    ASSERT_TRUE(UnprotectRtcp(receiver_, protectedReport));
    EXPECT_EQ(Output(), report);
  }
  EXPECT_TRUE(Logged().empty());
}

// libsrtp reads exactly 30 (AES-128, null cipher) or 46 (AES-256) bytes of
// key and salt: any other total is refused, however it is split.
TEST_F(SrtpSessions, KeyAndSaltMustTogetherBeTheSuitesMasterKeyLength) {
  const Bytes material = KeySet(32, 9).material();  // 46 bytes
  const struct {
    const Suite* suite;
    QelUint keyLength, saltLength;
    bool accepted;
  } cases[] = {
      {&kSuites[0], 16, 14, true},  {&kSuites[0], 30, 0, true},   {&kSuites[0], 14, 16, true},
      {&kSuites[0], 15, 14, false}, {&kSuites[0], 16, 15, false}, {&kSuites[0], 32, 14, false},
      {&kSuites[5], 16, 14, true},  {&kSuites[5], 16, 13, false}, {&kSuites[2], 32, 14, true},
      {&kSuites[2], 46, 0, true},   {&kSuites[2], 16, 14, false}, {&kSuites[2], 32, 13, false},
      {&kSuites[2], 33, 14, false}, {&kSuites[3], 31, 14, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suite->name) + " " + std::to_string(c.keyLength) + "+" + std::to_string(c.saltLength));
    ClearLog();
    const QelRtpCryptoData data{material.data(), c.keyLength, material.data() + c.keyLength, c.saltLength, 0};
    QelSrtpContext* local = NewContext();
    QelSrtpContext* remote = NewContext();
    EXPECT_EQ(SetLocal(local, *c.suite, data), c.accepted);
    EXPECT_EQ(SetRemote(remote, *c.suite, data), c.accepted);
    if (!c.accepted) {
      const std::string needed = c.suite->keyLength == 32 ? "46" : "30";
      const std::string length = std::to_string(c.keyLength + c.saltLength);
      EXPECT_EQ(
          Logged(),
          (std::vector<std::string>{
              "ERROR SRTP local master key and salt are " + length + " bytes; the crypto suite needs " + needed,
              "ERROR SRTP remote master key and salt are " + length + " bytes; the crypto suite needs " + needed}));
      continue;
    }
    // Any split of the same bytes is the same master key to the peer.
    QelSrtpContext* peer = NewContext();
    const QelSizeT total = c.keyLength + c.saltLength;
    const QelRtpCryptoData split{material.data(), static_cast<QelUint>(total - 14), material.data() + total - 14, 14,
                                 0};
    ASSERT_TRUE(SetRemote(peer, *c.suite, split));
    const Bytes packet = RtpPacket(7, kSsrc, 160);
    ASSERT_TRUE(Protect(local, packet));
    ASSERT_TRUE(Unprotect(peer, Output()));
    EXPECT_EQ(Output(), packet);
  }
}

TEST_F(SrtpSessions, SettingTheSameDataAgainIsAcceptedAndAnyChangeRefused) {
  const Suite& suite = kSuites[0];
  const KeySet keys(16, 3);
  Connect(suite, keys);
  EXPECT_TRUE(SetLocal(sender_, suite, keys.data()));
  EXPECT_TRUE(SetRemote(receiver_, suite, keys.data()));
  EXPECT_TRUE(Logged().empty());

  KeySet otherSalt = keys;
  otherSalt.salt[13] ^= 1;
  EXPECT_FALSE(SetLocal(sender_, suite, otherSalt.data()));
  EXPECT_FALSE(SetRemote(receiver_, suite, otherSalt.data()));
  EXPECT_FALSE(SetLocal(sender_, kSuites[1], keys.data()));
  EXPECT_FALSE(sender_->ops->setLocalCryptoData(sender_, nullptr, &kAes128, &kHmac80, &kAes128, &kHmac80));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"ERROR SRTP local crypto data changed mid-session; not supported",
                                                "ERROR SRTP remote crypto data changed mid-session; not supported",
                                                "ERROR SRTP local crypto data changed mid-session; not supported"}));
  // The first keys stay in force.
  const Bytes packet = RtpPacket(1, kSsrc, 20);
  ASSERT_TRUE(Protect(sender_, packet));
  ASSERT_TRUE(Unprotect(receiver_, Output()));
  EXPECT_EQ(Output(), packet);
}

TEST_F(SrtpSessions, RtpAndRtcpMayUseDifferentSuitesOfOneKeyLength) {
  const KeySet keySet(16, 4);
  const QelRtpCryptoData keys = keySet.data();
  sender_ = NewContext();
  receiver_ = NewContext();
  ASSERT_TRUE(sender_->ops->setLocalCryptoData(sender_, &keys, &kAes128, &kHmac32, nullptr, &kHmac80));
  ASSERT_TRUE(receiver_->ops->setRemoteCryptoData(receiver_, &keys, &kAes128, &kHmac32, nullptr, &kHmac80));
  const Bytes packet = RtpPacket(1, kSsrc, 20);
  ASSERT_TRUE(Protect(sender_, packet));
  EXPECT_EQ(output_.length, packet.size() + 4);
  ASSERT_TRUE(Unprotect(receiver_, Output()));
  const Bytes report = RtcpPacket(kSsrc);
  ASSERT_TRUE(ProtectRtcp(sender_, report));
  EXPECT_EQ(output_.length, report.size() + 4 + 10);
  EXPECT_TRUE(std::equal(report.begin(), report.end(), output_.data));  // null cipher
  ASSERT_TRUE(UnprotectRtcp(receiver_, Output()));
  EXPECT_EQ(Output(), report);
  // A 128-bit RTP suite with a 256-bit RTCP suite cannot share one key.
  QelSrtpContext* mixed = NewContext();
  EXPECT_FALSE(mixed->ops->setLocalCryptoData(mixed, &keys, &kAes128, &kHmac80, &kAes256, &kHmac80));
  EXPECT_EQ(Logged(), std::vector<std::string>{"ERROR SRTP local crypto suites need 30 master key bytes for RTP and "
                                               "46 for RTCP; one key cannot serve both"});
}

TEST_F(SrtpSessions, WithoutAPolicyNoStreamIsMadeAndPacketsFail) {
  const QelRtpCipherDescription aes192{"AES", "CM", true, 192};
  const KeySet keySet(24, 5);
  const QelRtpCryptoData keys = keySet.data();
  sender_ = NewContext();
  EXPECT_FALSE(sender_->ops->setLocalCryptoData(sender_, &keys, &aes192, &kHmac80, &aes192, &kHmac80));
  EXPECT_FALSE(Protect(sender_, RtpPacket(1, kSsrc, 20)));
  EXPECT_EQ(output_.length, 0u);
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "WARNING No crypto policy found for crypto data: crypt=AES/CM/192, auth=SHA-1/HMAC/160/80",
                          "ERROR Error encrypting srtp packet: no appropriate context found (err #13)"}));
}

TEST_F(SrtpSessions, AStreamTheLibraryRefusesLeavesNoKeyBehind) {
  const Suite& suite = kSuites[0];
  const KeySet keys(16, 6);
  sender_ = NewContext();
  EXPECT_FALSE(SetLocal(sender_, suite, keys.data(10)));
  EXPECT_EQ(Logged(),
            std::vector<std::string>{"ERROR Error setting srtp local crypto data: unsupported parameter (err #2)"});
  EXPECT_EQ(SrtpSessionFromContext(sender_)->localKey.bytes, nullptr);
  EXPECT_TRUE(SetLocal(sender_, suite, keys.data(64)));
}

TEST_F(SrtpSessions, ShortPacketsAreRefusedBeforeTheLibrarySeesThem) {
  const Suite& suite = kSuites[0];  // 10-byte tag: at least 22 bytes
  Connect(suite, KeySet(16, 7));
  const Bytes packet = RtpPacket(1, kSsrc, 18);
  ASSERT_TRUE(Protect(sender_, packet));
  const Bytes protectedPacket = Output();
  ASSERT_EQ(protectedPacket.size(), 40u);
  ASSERT_TRUE(Unprotect(receiver_, protectedPacket));
  EXPECT_EQ(Output(), packet);
  EXPECT_FALSE(Unprotect(receiver_, Bytes(protectedPacket.begin(), protectedPacket.begin() + 21)));
  EXPECT_EQ(output_.length, 0u);
  EXPECT_FALSE(UnprotectRtcp(receiver_, Bytes(17, 0x80)));
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{"ERROR Error decrypting srtp packet: too short (21 bytes, min is 22)",
                                      "ERROR Error decrypting srtcp packet: too short (17 bytes, min is 18)"}));
}

TEST_F(SrtpSessions, ReplaysAreDebugNewsAndForgeriesErrors) {
  Connect(kSuites[0], KeySet(16, 8));
  ASSERT_TRUE(Protect(sender_, RtpPacket(1, kSsrc, 40)));
  const Bytes protectedPacket = Output();
  ASSERT_TRUE(Unprotect(receiver_, protectedPacket));
  EXPECT_FALSE(Unprotect(receiver_, protectedPacket));
  ASSERT_TRUE(Protect(sender_, RtpPacket(2, kSsrc, 40)));
  Bytes forged = Output();
  forged[1] ^= 1;  // the payload type is authenticated too
  EXPECT_FALSE(Unprotect(receiver_, forged));
  EXPECT_EQ(output_.length, 0u);
  ASSERT_TRUE(ProtectRtcp(sender_, RtcpPacket(kSsrc)));
  Bytes forgedReport = Output();
  forgedReport[10] ^= 1;
  EXPECT_FALSE(UnprotectRtcp(receiver_, forgedReport));
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "DEBUG Normal error decrypting srtp packet: replay check failed (bad index) (err #9)",
                          "ERROR Error decrypting srtp packet: authentication failure (err #7)",
                          "ERROR Error decrypting srtcp packet: authentication failure (err #7)"}));
}

TEST_F(SrtpSessions, RemovingASourceWithoutStreamIsOnlyNews) {
  Connect(kSuites[0], KeySet(16, 9));
  EXPECT_TRUE(sender_->ops->addLocalSource(sender_, kSsrc));
  ASSERT_TRUE(Protect(sender_, RtpPacket(1, kSsrc, 40)));
  ASSERT_TRUE(Unprotect(receiver_, Output()));
  sender_->ops->removeLocalSource(sender_, kSsrc);
  receiver_->ops->removeRemoteSource(receiver_, kSsrc);
  EXPECT_TRUE(Logged().empty());
  sender_->ops->removeLocalSource(sender_, kSsrc);
  receiver_->ops->removeRemoteSource(receiver_, 77);
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "INFO Error removing local source 305419896: no appropriate context found (err #13)",
                          "INFO Error removing local source 77: no appropriate context found (err #13)"}));
  // The template stream still serves the source on its next packet.
  ASSERT_TRUE(Protect(sender_, RtpPacket(2, kSsrc, 40)));
}

TEST_F(SrtpSessions, CountersAreLoggedAtMostOnceASecond) {
  const SrtpStatsCounters before = SrtpStatsGetTotals();
  Connect(kSuites[0], KeySet(16, 10));
  ASSERT_TRUE(Protect(sender_, RtpPacket(1, kSsrc, 100)));  // 112 plain bytes; starts the period
  ASSERT_TRUE(Unprotect(receiver_, Output()));              // 122 protected bytes
  ASSERT_TRUE(ProtectRtcp(sender_, RtcpPacket(kSsrc)));     // 24 bytes
  EXPECT_TRUE(Logged().empty());
  SrtpStatsSetLastReportTime_(QelTimeGetCurrentMonotonicTime() - 1500000000);
  ASSERT_TRUE(UnprotectRtcp(receiver_, Output()));  // 38 bytes
  const std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(qel::test::Matches(
      logged[0],
      "INFO SRTP: 1 RTP packets / 1 RTCP packets (122 RTP bytes / 38 RTCP bytes) decoded, 1 RTP packets / 1 RTCP "
      "packets (112 RTP bytes / 24 RTCP bytes) encoded total; 1 RTP packets / 1 RTCP packets (122 RTP bytes / 38 "
      "RTCP bytes) decoded, 1 RTP packets / 1 RTCP packets (112 RTP bytes / 24 RTCP bytes) encoded in previous "
      "1.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9] sec."))
      << logged[0];
  EXPECT_EQ(before.rtpPacketsEncrypted, 0u);
  ASSERT_TRUE(Protect(sender_, RtpPacket(2, kSsrc, 100)));
  EXPECT_EQ(Logged().size(), 1u);
  const SrtpStatsCounters after = SrtpStatsGetTotals();
  EXPECT_EQ(after.rtpPacketsEncrypted, 2u);
  EXPECT_EQ(after.rtpBytesEncrypted, 224u);
}

// Sessions of different RTP sessions protect on their own threads; the
// process-wide counters lose no packet.
TEST_F(SrtpSessions, CountersConcurrency) {
  constexpr int kThreads = 4;
  constexpr int kPacketsEach = 300;
  const KeySet keys(16, 14);
  std::vector<QelSrtpContext*> senders;
  for (int i = 0; i < kThreads; ++i) {
    senders.push_back(NewContext());
    ASSERT_TRUE(SetLocal(senders.back(), kSuites[0], keys.data()));
  }
  const SrtpStatsCounters before = SrtpStatsGetTotals();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      QelDataBuffer output{};
      for (int n = 0; n < kPacketsEach; ++n) {
        const Bytes packet = RtpPacket(static_cast<QelUint16>(n), kSsrc + i, 100);
        const QelSrtpChunk chunk{packet.data(), packet.size()};
        if (!senders[i]->ops->encryptRtp(senders[i], &chunk, 1, &output, allocator_)) ++failures;
      }
      QelDataBufferDestruct(&output);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  const SrtpStatsCounters after = SrtpStatsGetTotals();
  EXPECT_EQ(after.rtpPacketsEncrypted - before.rtpPacketsEncrypted, QelUint{kThreads * kPacketsEach});
  EXPECT_EQ(after.rtpBytesEncrypted - before.rtpBytesEncrypted, QelUint{kThreads * kPacketsEach * 112});
}

// Once the output buffers have their room, protecting and unprotecting take
// nothing more from any allocator of ours.
TEST_F(SrtpSessions, PacketsAllocateNothingOnceOutputsHaveRoom) {
  Connect(kSuites[2], KeySet(32, 11));
  QelDataBuffer protectedBuffer;
  ASSERT_NE(QelDataBufferConstruct(&protectedBuffer, 1500, allocator_), nullptr);
  QelDataBuffer plainBuffer;
  ASSERT_NE(QelDataBufferConstruct(&plainBuffer, 1500, allocator_), nullptr);
  const Bytes packet = RtpPacket(1, kSsrc, 1200);
  const std::size_t allocations = allocator_.allocations();
  for (QelUint16 sequence = 1; sequence <= 50; ++sequence) {
    const Bytes next = RtpPacket(sequence, kSsrc, 1200);
    const QelSrtpChunk chunks[] = {{next.data(), 12}, {next.data() + 12, next.size() - 12}};
    ASSERT_TRUE(sender_->ops->encryptRtp(sender_, chunks, 2, &protectedBuffer, allocator_));
    ASSERT_TRUE(receiver_->ops->decryptRtp(receiver_, &protectedBuffer, &plainBuffer, allocator_));
    ASSERT_EQ(BufferBytes(plainBuffer), next);
  }
  EXPECT_EQ(allocator_.allocations(), allocations);
  QelDataBufferDestruct(&protectedBuffer);
  QelDataBufferDestruct(&plainBuffer);
}

TEST_F(SrtpSessions, DecryptingInPlaceGivesTheSameResult) {
  Connect(kSuites[0], KeySet(16, 12));
  const Bytes packet = RtpPacket(1, kSsrc, 160);
  ASSERT_TRUE(Protect(sender_, packet));
  ASSERT_TRUE(receiver_->ops->decryptRtp(receiver_, &output_, &output_, allocator_));
  EXPECT_EQ(Output(), packet);
}

TEST_F(SrtpSessions, RefusedAllocationsFailCleanly) {
  const Suite& suite = kSuites[0];
  const KeySet keySet(16, 13);
  const QelRtpCryptoData keys = keySet.data();
  RefusingAllocator refusing;
  SrtpPlugIn plugIn;
  ASSERT_NE(SrtpPlugInConstruct(&plugIn, refusing), nullptr);
  refusing.RefuseRequest(1);
  EXPECT_EQ(SrtpPlugInCreateSession(&plugIn), nullptr);
  refusing.RefuseRequest(RefusingAllocator::kNever);
  SrtpSession* session = SrtpPlugInCreateSession(&plugIn);
  ASSERT_NE(session, nullptr);
  refusing.RefuseRequest(1);
  EXPECT_FALSE(SrtpSessionSetLocalCryptoData(session, &keys, suite.cipher, suite.auth, suite.cipher, suite.auth));
  EXPECT_EQ(Logged(), std::vector<std::string>{"ERROR Error allocating key and salt for srtp local crypto data"});
  refusing.RefuseRequest(RefusingAllocator::kNever);
  ASSERT_TRUE(SrtpSessionSetLocalCryptoData(session, &keys, suite.cipher, suite.auth, suite.cipher, suite.auth));
  const Bytes packet = RtpPacket(1, kSsrc, 160);
  const QelSrtpChunk chunk{packet.data(), packet.size()};
  QelDataBuffer output{};
  refusing.RefuseRequest(1);
  EXPECT_FALSE(SrtpSessionEncryptRtp(session, &chunk, 1, &output, refusing));
  refusing.RefuseRequest(RefusingAllocator::kNever);
  EXPECT_TRUE(SrtpSessionEncryptRtp(session, &chunk, 1, &output, refusing));
  QelDataBufferDestruct(&output);
  SrtpPlugInDestroySession(&plugIn, session);
  SrtpPlugInDestruct(&plugIn);
  refusing.ExpectNoLeaks();
}

}  // namespace
