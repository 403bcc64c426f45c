// Sources in one session: which connection a source type gets, clashes of
// SSRCs and ids, connection uses of enabled senders, and RTCP and RTP aimed
// at registered and unknown sources.
#include "MediaSession/Tests/QelSessionPairParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using qel::test::TestSession;

class ClientMediaSessionSources : public qel::test::SessionPairTest {
 protected:
  static QelMediaConnectionImpl* FirstConnection(TestSession& session) {
    return session.get()->connections.begin->connection.impl;
  }
  static QelUint EnabledSenders(TestSession& session) { return session.get()->connections.begin->enabledSenderCount; }
};

struct ChoiceCase {
  const char* name;
  std::vector<QelMediaType> lines;
  QelSourceType type;
  QelMediaType chosen;
};

class ClientMediaSessionChoice : public ClientMediaSessionSources, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ClientMediaSessionChoice, ASourceTypeFindsItsConnection) {
  const ChoiceCase& c = GetParam();
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  QelVector_QelMediaDescription descriptions;
  QelVector_QelMediaDescriptionConstructDefault(&descriptions, QelAllocatorGetDefault());
  QelInt id = 1;
  for (QelMediaType type : c.lines) {
    QelMediaDescription description;
    qel::test::BuildSessionLine(&description, transport, type == QEL_MEDIATYPE_Application ? QEL_MEDIATYPE_Audio : type,
                                id++, QelAllocatorGetDefault());
    description.mediaType = type;
    QelVector_QelMediaDescriptionPushBack(&descriptions, &description);
    QelMediaDescriptionDestruct(&description);
  }
  ASSERT_TRUE(QelClientMediaSessionSetMediaDescriptions(session.get(), &descriptions));
  QelVector_QelMediaDescriptionDestruct(&descriptions);
  QelString sourceId;
  QelStringConstructCStr(&sourceId, "src", QelAllocatorGetDefault());
  QelSourceDescription source;
  QelSourceDescriptionConstruct(&source, c.type, &sourceId, QelAllocatorGetDefault());
  QelSourceDescriptionSetPrimarySsrc(&source, 0x10);
  QelClientMediaSessionRegisterResult result;
  QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(session.get(), &source, nullptr, &result);
  ASSERT_NE(nullptr, sender);
  EXPECT_EQ(c.chosen, sender->connection.impl->localDescription.mediaType);
  QelClientSenderRelease(sender);
  QelSourceDescriptionDestruct(&source);
  QelStringDestruct(&sourceId);
}

INSTANTIATE_TEST_SUITE_P(Rules, ClientMediaSessionChoice,
                         ::testing::Values(ChoiceCase{"OnlyConnectionWhateverItsType",
                                                      {QEL_MEDIATYPE_Audio},
                                                      QEL_SOURCETYPE_InteractiveVideo,
                                                      QEL_MEDIATYPE_Audio},
                                           ChoiceCase{"VideoFallsBackToAudio",
                                                      {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Application},
                                                      QEL_SOURCETYPE_InteractiveVideo,
                                                      QEL_MEDIATYPE_Audio},
                                           ChoiceCase{"AudioFallsBackToVideo",
                                                      {QEL_MEDIATYPE_Application, QEL_MEDIATYPE_Video},
                                                      QEL_SOURCETYPE_InteractiveAudio,
                                                      QEL_MEDIATYPE_Video},
                                           ChoiceCase{"OtherTypesGoToApplication",
                                                      {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Application},
                                                      QEL_SOURCETYPE_InteractiveOther,
                                                      QEL_MEDIATYPE_Application},
                                           ChoiceCase{"OwnTypeFirst",
                                                      {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video},
                                                      QEL_SOURCETYPE_InteractiveVideo,
                                                      QEL_MEDIATYPE_Video}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST_F(ClientMediaSessionSources, AClashingSecondarySsrcLeavesNoEntry) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(session.SendSource("first", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0x11));
  QelString id;
  QelStringConstructCStr(&id, "second", QelAllocatorGetDefault());
  QelSourceDescription source;
  QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveVideo, &id, QelAllocatorGetDefault());
  QelSourceDescriptionSetPrimarySsrc(&source, 0x20);
  QelSourceDescriptionSetSecondarySsrc(&source, 0x10);  // the first one's primary
  QelClientMediaSessionRegisterResult result;
  EXPECT_EQ(nullptr, QelClientMediaSessionRegisterLocalSource(session.get(), &source, nullptr, &result));
  EXPECT_EQ(QEL_CLIENTMEDIASESSIONREGISTER_AlreadyRegistered, result);
  EXPECT_EQ(2u, QelUnordered_QelUint__QelClientSenderPtrSize(&session.get()->localSsrcs));
  EXPECT_EQ(1u, QelUnordered_QelString__QelClientSenderPtrSize(&session.get()->localSourceIds));
  QelSourceDescriptionDestruct(&source);
  // Unregistering takes both SSRCs of the first.
  QelStringAssignCStr(&id, "first");
  QelClientMediaSessionUnregisterLocalSource(session.get(), &id);
  EXPECT_EQ(0u, QelUnordered_QelUint__QelClientSenderPtrSize(&session.get()->localSsrcs));
  QelStringDestruct(&id);
}

TEST_F(ClientMediaSessionSources, EnabledSendersCountTheirConnectionUses) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(session.SendSource("one", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  ASSERT_TRUE(session.SendSource("two", QEL_SOURCETYPE_InteractiveVideo, 0x20, 0));
  EXPECT_EQ(2u, EnabledSenders(session));
  EXPECT_TRUE(FirstConnection(session)->enabled);
  QelString one;
  QelStringConstructCStr(&one, "one", QelAllocatorGetDefault());
  QelClientMediaSessionEnableEncoder(session.get(), &one, nullptr);  // already enabled: no second use
  EXPECT_EQ(2u, EnabledSenders(session));
  QelClientMediaSessionDisableEncoder(session.get(), &one);
  EXPECT_EQ(1u, EnabledSenders(session));
  EXPECT_TRUE(FirstConnection(session)->enabled);
  EXPECT_EQ(1u, QelBandwidthManagerGetCount(&session.get()->bandwidthManager, 1));
  QelString two;
  QelStringConstructCStr(&two, "two", QelAllocatorGetDefault());
  QelClientMediaSessionDisableEncoder(session.get(), &two);
  EXPECT_EQ(0u, EnabledSenders(session));
  EXPECT_FALSE(FirstConnection(session)->enabled);
  QelStringDestruct(&two);
  QelStringDestruct(&one);
}

// A category change racing enables and disables: every count in the
// bandwidth manager belongs to an enabled sender of that category.
TEST_F(ClientMediaSessionSources, ACategoryChangeMovesOnlyTheCountAnEnableTook) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(session.SendSource("one", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  QelString one;
  QelStringConstructCStr(&one, "one", QelAllocatorGetDefault());
  QelClientSender* sender =
      QelUnordered_QelString__QelClientSenderPtrFind(&session.get()->localSourceIds, &one)->element.second;
  QelBandwidthManager* manager = &session.get()->bandwidthManager;
  const auto expectCountsMatchSenders = [&](const char* when) {
    for (QelUint category : {1u, 2u}) {
      EXPECT_EQ(QelClientMediaSessionGetEnabledSenderCount(session.get(), category),
                QelBandwidthManagerGetCount(manager, category))
          << when << ", category " << category;
    }
  };
  std::atomic<bool> toggled{false};
  std::thread toggler([&] {
    for (int i = 0; i < 500; ++i) {
      QelClientMediaSessionDisableEncoder(session.get(), &one);
      QelClientMediaSessionEnableEncoder(session.get(), &one, nullptr);
    }
    toggled = true;
  });
  for (bool interactive = false; !toggled; interactive = !interactive) {
    QelClientMediaSessionSetSenderInteractive(session.get(), sender, interactive);
  }
  toggler.join();
  QelClientMediaSessionSetSenderInteractive(session.get(), sender, true);
  expectCountsMatchSenders("enabled");
  QelClientMediaSessionSetSenderInteractive(session.get(), sender, false);
  expectCountsMatchSenders("moved while enabled");
  QelClientMediaSessionDisableEncoder(session.get(), &one);
  expectCountsMatchSenders("disabled");
  QelClientMediaSessionSetSenderInteractive(session.get(), sender, true);
  QelClientMediaSessionEnableEncoder(session.get(), &one, nullptr);
  expectCountsMatchSenders("moved while disabled, then enabled");
  QelStringDestruct(&one);
}

// Counts what owner slot 3 is offered, and takes it.
struct NackCount {
  static QelBool Offered(QelClientMediaSession*, const QelSourceDescription*, const QelRtcpSubpacket*,
                         QelUint16 sequence, void* data) {
    static_cast<std::vector<QelUint16>*>(data)->push_back(sequence);
    return true;
  }
};

TEST_F(ClientMediaSessionSources, ANackNamesItsPacketAndEveryBitOfItsMask) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(session.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  std::vector<QelUint16> offered;
  session.get()->callbacks.nackReceived = NackCount::Offered;
  session.get()->userData = &offered;
  for (const auto& [mask, count] : {std::pair<QelUint16, std::size_t>{0, 1}, {0xFFFF, 17}, {0x8001, 3}}) {
    offered.clear();
    QelRtcpSubpacket nack{};
    nack.rtpfb.nack.type = QEL_RTCPPACKETTYPE_Rtpfb;
    nack.rtpfb.nack.fmt = 1;
    nack.rtpfb.nack.mediaSsrc = 0x10;
    nack.rtpfb.nack.pid = 0xFFFF;
    nack.rtpfb.nack.blp = mask;
    QelClientMediaSessionOnRtcpReceived(FirstConnection(session), &nack);
    EXPECT_EQ(count, offered.size()) << mask;
    EXPECT_EQ(0xFFFF, offered.front());
    if (mask == 0x8001) {
      EXPECT_EQ(15, offered.back());  // pid + 16 across the wrap
    }
  }
  session.get()->userData = &session.record();
}

// The far end's feedback echoes our send time; the round trip the adjuster
// measures from it shows in the connection's statistics, in place of the
// initial guess, for both forms of feedback.
TEST_F(ClientMediaSessionSources, FeedbackRoundTripReachesTheConnectionStatistics) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Audio}));
  QelMediaConnection connection{FirstConnection(session)};
  QelMediaConnectionStatistics before{};
  ASSERT_TRUE(QelMediaConnectionGetStatistics(&connection, &before));
  for (const bool oldForm : {false, true}) {
    const QelUint roundTrip = oldForm ? 25000 : 40000;  // µs
    const auto sentAt = static_cast<QelUint>(QelTimeGetCurrentMonotonicTime() / 1000) - roundTrip;
    QelRtcpSubpacket feedback{};
    if (oldForm) {
      feedback.rtpfb.oldAbafb.type = QEL_RTCPPACKETTYPE_Rtpfb;
      feedback.rtpfb.oldAbafb.fmt = 30;
      feedback.rtpfb.oldAbafb.timestamp = sentAt;
      feedback.rtpfb.oldAbafb.extra = 500000;
    } else {
      feedback.psfb.afb.abafb.type = QEL_RTCPPACKETTYPE_Psfb;
      feedback.psfb.afb.abafb.fmt = 15;
      feedback.psfb.afb.abafb.afbKind = QEL_RTCPPSFBAFBKIND_Abafb;
      feedback.psfb.afb.abafb.timestamp = sentAt;
      feedback.psfb.afb.abafb.rate = 500000;
      feedback.psfb.afb.abafb.abaRate = 500000;
      feedback.psfb.afb.abafb.averageArrivalDifference = 20000;
    }
    QelClientMediaSessionOnRtcpReceived(FirstConnection(session), &feedback);
    QelMediaConnectionStatistics after{};
    ASSERT_TRUE(QelMediaConnectionGetStatistics(&connection, &after));
    EXPECT_EQ(after.roundTripTime, QelAbaGetRoundTripTime(&session.get()->aba)) << oldForm;
    EXPECT_GE(after.roundTripTime, roundTrip) << oldForm;
    EXPECT_LT(after.roundTripTime, roundTrip + 500000) << oldForm;  // scheduling slack of a loaded machine
  }
  EXPECT_EQ(100000u, before.roundTripTime);
}

TEST_F(ClientMediaSessionSources, PacketsOfAnUnknownSsrcAreOfferedToTheOwnerEachTime) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, QelAllocatorGetDefault());
  header.ssrc = 0x99;
  header.payloadType = 96;
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 10, QelAllocatorGetDefault());
  payload.length = 10;
  for (int i = 0; i < 2; ++i) {
    header.sequenceNumber = static_cast<QelUint16>(i);
    QelClientMediaSessionOnRtpReceived(FirstConnection(session), &header, &payload, QEL_TIME_INFINITE);
  }
  EXPECT_EQ(2, session.record().unknownSources.load());
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&header);
}

TEST_F(ClientMediaSessionSources, AHideRequestGoesToAReceivedSourceOnly) {
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(alice.Gather());
  ASSERT_TRUE(bob.Gather());
  ASSERT_TRUE(alice.ConnectTo(bob));
  ASSERT_TRUE(alice.ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  QelString id;
  QelStringConstructCStr(&id, "nobody", QelAllocatorGetDefault());
  EXPECT_TRUE(QelClientMediaSessionHideSource(alice.get(), &id));  // unknown: nothing to send
  QelStringAssignCStr(&id, "cam");
  EXPECT_TRUE(QelClientMediaSessionHideSource(alice.get(), &id));
  QelStringDestruct(&id);
  // Bob's line offers no "show" feedback.
  EXPECT_FALSE(QelClientMediaSessionIsSourceSelectionSupported(alice.get()));
}

TEST_F(ClientMediaSessionSources, OnlySilentVideoDecodersExpire) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(session.ReceiveSource("old", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  ASSERT_TRUE(session.ReceiveSource("new", QEL_SOURCETYPE_NoninteractiveVideo, 0x20, 0));
  ASSERT_TRUE(session.ReceiveSource("mic", QEL_SOURCETYPE_InteractiveAudio, 0x30, 0));
  QelClientMediaSession* s = session.get();
  const auto receiver = [&](QelUint ssrc) {
    auto* node = QelUnordered_QelUint__QelClientReceiverPtrFind(&s->remoteSsrcs, &ssrc);
    return node->element.second;
  };
  constexpr QelTime kSecond = 1000000000;
  QelClientMediaSessionUpdateDecoderLruCache(s, receiver(0x10), 1 * kSecond);
  QelClientMediaSessionUpdateDecoderLruCache(s, receiver(0x30), 1 * kSecond);  // audio: never cached
  QelClientMediaSessionUpdateDecoderLruCache(s, receiver(0x20), 2 * kSecond);
  EXPECT_EQ(2u, s->cachedDecoderCount);
  QelClientMediaSessionUpdateDecoderLruCache(s, receiver(0x20), 6 * kSecond);  // 5 s: not older than the expiry
  EXPECT_EQ(2u, s->cachedDecoderCount);
  QelClientMediaSessionUpdateDecoderLruCache(s, receiver(0x20), 6 * kSecond + 1);
  EXPECT_EQ(1u, s->cachedDecoderCount);
  QelString id;
  QelStringConstructCStr(&id, "new", QelAllocatorGetDefault());
  QelClientMediaSessionUnregisterRemoteSource(s, &id);
  EXPECT_EQ(0u, s->cachedDecoderCount);
  QelStringDestruct(&id);
}

}  // namespace
