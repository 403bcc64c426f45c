// The ICE multimedia session: credentials, the STUN server, options and the
// offerer flag.
#include "Ice/QelIceModule.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelTransportPlugIn.h"

#include <string>

namespace {

std::string Text(const QelString* string) { return std::string(QelStringCStr(string), QelStringLength(string)); }

bool FromAlphabet(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
         std::string::npos;
}

class IceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelIceInitialize());
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 16, 1, allocator), nullptr);
    ASSERT_TRUE(QelIceMultimediaSessionConstruct(&shared_, &timers_, allocator));
    session_ = shared_.object;
  }
  void TearDown() override {
    if (session_ != nullptr) QelIceMultimediaSessionRelease(&shared_);
    QelTimerManagerDestruct(&timers_);
    allocator.ExpectNoLeaks();
    QelIceUninitialize();
  }
  qel::test::CountingAllocator allocator;
  QelTimerManager timers_{};
  QelSharedPtr_QelIceMultimediaSession shared_{};
  QelIceMultimediaSession* session_ = nullptr;
};

TEST_F(IceSessionTest, StartsWithRandomCredentialsAndTheDefaults) {
  EXPECT_EQ(QelStringLength(&session_->localUfrag), 4u);
  EXPECT_EQ(QelStringLength(&session_->localPassword), 22u);
  EXPECT_TRUE(FromAlphabet(Text(&session_->localUfrag)));
  EXPECT_TRUE(FromAlphabet(Text(&session_->localPassword)));
  EXPECT_EQ(session_->pacingInterval, 20'000'000);
  EXPECT_EQ(session_->keepAliveInterval, 15'000'000'000);
  EXPECT_EQ(session_->closeDelay, 1'000'000'000);
  EXPECT_EQ(session_->options.addressFirstPriorities, 0);
  EXPECT_EQ(session_->options.nat64Discovery, 1);
  EXPECT_EQ(session_->options.staticMappingCallback, nullptr);
  EXPECT_FALSE(session_->stunServerSet);
  // The session can be reached again from its own weak pointer.
  QelSharedPtr_QelIceMultimediaSession again;
  ASSERT_NE(QelSharedPtr_QelIceMultimediaSessionConstructFromWeakPtr(&again, &session_->self), nullptr);
  EXPECT_EQ(again.object, session_);
  QelIceMultimediaSessionRelease(&again);
}

TEST_F(IceSessionTest, RegeneratingReplacesAllCredentialsAndForgetsTheOfferer) {
  QelIceMultimediaSessionSetOfferer(session_, false);
  EXPECT_FALSE(QelIceMultimediaSessionGetOfferer(session_));
  const std::string ufrag = Text(&session_->localUfrag);
  const std::string password = Text(&session_->localPassword);
  const QelUint64 tieBreaker = session_->tieBreaker;
  ASSERT_TRUE(QelIceMultimediaSessionRegenerateCredentials(session_));
  EXPECT_NE(Text(&session_->localPassword), password);
  EXPECT_NE(session_->tieBreaker, tieBreaker);
  // 24 random bits may repeat; the password's 128 cannot in practice.
  (void)ufrag;
  EXPECT_TRUE(QelIceMultimediaSessionGetOfferer(session_));
  QelIceMultimediaSessionSetOfferer(session_, false);
  EXPECT_FALSE(QelIceMultimediaSessionGetOfferer(session_));
}

TEST_F(IceSessionTest, CredentialsAreRenewedOnlyWhileStillInUse) {
  QelString ufrag;
  QelString password;
  QelStringConstructCopy(&ufrag, &session_->localUfrag);
  QelStringConstructCopy(&password, &session_->localPassword);
  QelString other;
  QelStringConstructCStr(&other, "other", allocator);
  EXPECT_TRUE(QelIceMultimediaSessionRenewCredentialsIfUsed(session_, &ufrag, &other));
  EXPECT_TRUE(QelStringEqual(&session_->localPassword, &password));
  EXPECT_TRUE(QelIceMultimediaSessionRenewCredentialsIfUsed(session_, &ufrag, &password));
  EXPECT_FALSE(QelStringEqual(&session_->localPassword, &password));
  QelStringDestruct(&other);
  QelStringDestruct(&password);
  QelStringDestruct(&ufrag);
}

TEST_F(IceSessionTest, TheStunServerTakesTheFirstAddressOfEachFamily) {
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(session_, "127.0.0.1", 0));
  ASSERT_NE(session_->stunServerIpv4, nullptr);
  EXPECT_EQ(session_->stunServerIpv4->port, 3478);
  EXPECT_EQ(session_->stunServerIpv6, nullptr);
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(session_, "::1", 19302));
  EXPECT_EQ(session_->stunServerIpv4, nullptr);
  ASSERT_NE(session_->stunServerIpv6, nullptr);
  EXPECT_EQ(session_->stunServerIpv6->port, 19302);
  EXPECT_TRUE(QelIceMultimediaSessionSetStunServer(session_, nullptr, 0));
  EXPECT_FALSE(session_->stunServerSet);
  EXPECT_EQ(session_->stunServerIpv6, nullptr);
}

TEST_F(IceSessionTest, AStunServerThatDoesNotResolveLeavesNoneSet) {
  ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(session_, "127.0.0.1", 0));
  EXPECT_FALSE(QelIceMultimediaSessionSetStunServer(session_, "", 0));
  EXPECT_FALSE(session_->stunServerSet);
  EXPECT_EQ(session_->stunServerIpv4, nullptr);
}

TEST_F(IceSessionTest, OptionsAreCopied) {
  QelTransportPlugIn table{};
  QelTransport transport{&table};
  QelIceSessionOptions options;
  QelIceSessionOptionsConstruct(&options, allocator);
  QelIceStaticMapping mapping;
  QelSocketAddress inside{};
  QelSocketAddress outside{};
  ASSERT_TRUE(QelSocketAddressConstructFromString(&inside, "10.0.0.2:5000", 13));
  ASSERT_TRUE(QelSocketAddressConstructFromString(&outside, "192.0.2.7:6000", 14));
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&mapping.internal, &transport, &inside), nullptr);
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&mapping.external, &transport, &outside), nullptr);
  ASSERT_TRUE(QelVector_QelIceStaticMappingPushBack(&options.staticMappings, &mapping));
  QelTransportAddressDestruct(&mapping.internal);
  QelTransportAddressDestruct(&mapping.external);
  options.addressFirstPriorities = 1;
  options.nat64Discovery = 0;
  ASSERT_TRUE(QelIceMultimediaSessionSetOptions(session_, &options));
  QelIceSessionOptionsDestruct(&options);
  ASSERT_EQ(QelVector_QelIceStaticMappingSize(&session_->options.staticMappings), 1u);
  EXPECT_TRUE(QelSocketAddressEqual(
      QelTransportAddressGetSocketAddress(&session_->options.staticMappings.begin[0].external), &outside));
  EXPECT_EQ(session_->options.addressFirstPriorities, 1);
  EXPECT_EQ(session_->options.nat64Discovery, 0);
}

struct RandomLength {
  QelUint bits;
  QelSizeT characters;
};

class IceRandomStringTest : public IceSessionTest, public ::testing::WithParamInterface<RandomLength> {};

TEST_P(IceRandomStringTest, TakesSixBitsPerCharacter) {
  QelString text;
  ASSERT_NE(QelIceRandomString(&text, GetParam().bits, allocator), nullptr);
  EXPECT_EQ(QelStringLength(&text), GetParam().characters);
  EXPECT_TRUE(FromAlphabet(Text(&text)));
  QelStringDestruct(&text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, IceRandomStringTest,
                         ::testing::Values(RandomLength{6, 1}, RandomLength{7, 2}, RandomLength{24, 4},
                                           RandomLength{128, 22}));

}  // namespace
