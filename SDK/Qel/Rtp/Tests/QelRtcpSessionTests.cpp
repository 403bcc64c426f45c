// The RTCP session driven through a hand-run timer manager: regular reports
// and their schedule, reception, members leaving, and early feedback.
#include "Rtp/Tests/QelRtcpTestSupport.h"
#include "Rtp/Tests/QelRtpTestSupport.h"

#include "Os/QelTimeInline.h"
#include "Rtp/QelRtcpSession.h"

#include <map>

namespace {

using namespace qel::test;

constexpr QelTime kMinInterval = 100000000;  // 100 ms in AVPF

class RtcpSessionTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelTimerManager timers{};
  QelMutex mutex{};
  QelRtcpSession session{};
  std::vector<Bytes> sent;
  std::vector<QelUint> localRemoved;
  std::vector<QelUint> remoteRemoved;
  std::vector<QelUint> abandoned;
  QelRtpPacket rtp{};

  void SetUp() override {
    RtpTest::SetUp();
    ASSERT_NE(nullptr, QelMutexConstruct(&mutex));
    ASSERT_NE(nullptr, QelTimerManagerConstruct(&timers, 4, 1, allocator));
    QelRtpPacketConstruct(&rtp, allocator);
  }
  void TearDown() override {
    if (constructed_) QelRtcpSessionDestruct(&session);
    QelRtpPacketDestruct(&rtp);
    QelTimerManagerDestruct(&timers);
    QelMutexDestruct(&mutex);
    allocator.ExpectNoLeaks();
    RtpTest::TearDown();
  }
  void Construct(QelInt profile, QelUint64 bandwidth, QelBool reducedSize = false) {
    ASSERT_NE(nullptr, QelRtcpSessionConstruct(&session, profile, 1, &Send, &Subpacket, &LocalRemoved, &RemoteRemoved,
                                               &timers, kMinInterval, reducedSize, bandwidth, this, &mutex, allocator));
    constructed_ = true;
  }
  void AddLocalSender(QelUint ssrc) {
    ASSERT_TRUE(QelRtcpSessionSetLocalMemberSdesItem(&session, ssrc, QEL_RTCPSDESITEMTYPE_Cname, "me@host"));
    rtp.ssrc = ssrc;
    QelRtcpSessionRtpSent(&session, &rtp, nullptr, 100, QelTimeGetCurrentWallClockTime(), 90000);
  }
  void ReceiveRtp(QelUint ssrc, QelUint16 seq) {
    rtp.ssrc = ssrc;
    rtp.sequenceNumber = seq;
    QelRtcpSessionRtpReceived(&session, &rtp, nullptr, 90000);
  }
  void ReceiveRtcp(const Bytes& bytes) {
    Buffer buffer(bytes, allocator);
    QelRtcpSessionRtcpReceived(&session, buffer, nullptr, nullptr);
  }
  void RunDueTimers() { QelTimerManagerExecute(&timers, 0); }
  // Waits (bounded) until the next timer is due and runs it.
  void RunNextTimer() {
    const QelTime due = QelTimerManagerExecute(&timers, 0);
    if (due == QEL_TIME_INFINITE) return;
    const QelTime wait = due - QelTimeGetCurrentMonotonicTime();
    if (wait > 0) {
      ASSERT_LT(wait, 2 * kMinInterval + 100000000);
      struct timespec pause {
        0, static_cast<long>(wait)
      };
      nanosleep(&pause, nullptr);
    }
    QelTimerManagerExecute(&timers, 0);
  }
  // The subpacket types of one sent network packet.
  std::vector<QelUint> Types(const Bytes& bytes) {
    std::vector<QelUint> types;
    QelRtcpPacket packet;
    QelRtcpPacketConstruct(&packet, allocator);
    String wire(allocator, bytes);
    EXPECT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, wire));
    for (const QelRtcpSubpacket* s = packet.subpackets.begin; s != packet.subpackets.end; ++s) {
      types.push_back(s->type == QEL_RTCPPACKETTYPE_Psfb || s->type == QEL_RTCPPACKETTYPE_Rtpfb
                          ? s->type * 100 + s->psfb.header.fmt
                          : s->type);
    }
    QelRtcpPacketDestruct(&packet);
    return types;
  }
  // Runs f over the parsed subpackets of one sent network packet.
  template <class F>
  void Parsed(const Bytes& bytes, F f) {
    QelRtcpPacket packet;
    QelRtcpPacketConstruct(&packet, allocator);
    String wire(allocator, bytes);
    ASSERT_TRUE(QelRtcpPacketAssignFromNetworkPacket(&packet, wire));
    f(packet);
    QelRtcpPacketDestruct(&packet);
  }

 private:
  bool constructed_ = false;
  static RtcpSessionTest* Of(QelRtcpSession* s) { return static_cast<RtcpSessionTest*>(s->userData); }
  static int Send(QelRtcpSession* s, const QelString* packet) {
    Of(s)->sent.push_back(BytesOf(packet));
    return 0;
  }
  static void Subpacket(QelRtcpSession*, const QelRtcpSubpacket*) {}
  static void LocalRemoved(QelRtcpSession* s, QelUint ssrc) { Of(s)->localRemoved.push_back(ssrc); }
  static void RemoteRemoved(QelRtcpSession* s, QelUint ssrc) { Of(s)->remoteRemoved.push_back(ssrc); }

 public:
  static void Abandoned(QelRtcpSession* s, QelUint ssrc) { Of(s)->abandoned.push_back(ssrc); }
};

constexpr QelUint kSr = 200, kRr = 201, kSdes = 202, kRtcpSessionBye = 203, kRtcpSessionNack = 20501, kFir = 20604;

TEST_F(RtcpSessionTest, ProfileAndVersionAreChecked) {
  QelRtcpSession other;
  EXPECT_EQ(nullptr, QelRtcpSessionConstruct(&other, 3, 1, nullptr, nullptr, nullptr, nullptr, &timers, 0, false, 0,
                                             nullptr, &mutex, allocator));
  EXPECT_EQ(nullptr, QelRtcpSessionConstruct(&other, 1, 2, nullptr, nullptr, nullptr, nullptr, &timers, 0, false, 0,
                                             nullptr, &mutex, allocator));
}

TEST_F(RtcpSessionTest, BandwidthStartsAndStopsRtcpWithAnImmediateFirstReport) {
  Construct(QEL_RTCPPROFILE_Avpf, 0);
  AddLocalSender(0x11);
  EXPECT_FALSE(QelRtcpSessionStartRtcp(&session));
  ASSERT_TRUE(QelRtcpSessionSetSessionBandwidth(&session, 64000));
  EXPECT_TRUE(session.started);
  RunDueTimers();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ((std::vector<QelUint>{kSr, kSdes}), Types(sent[0]));
  EXPECT_NE(0u, session.averageSize);
  ASSERT_TRUE(QelRtcpSessionSetSessionBandwidth(&session, 0));
  EXPECT_FALSE(session.started);
  EXPECT_EQ(QEL_TIME_INFINITE, session.nextRegular);
  EXPECT_EQ(0u, session.averageSize);
}

TEST_F(RtcpSessionTest, WithoutLocalMemberNothingIsSentButTheNextReportIsScheduled) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Couldn't build RTCP packet"));
  EXPECT_NE(QEL_TIME_INFINITE, session.nextRegular);
  EXPECT_TRUE(QelTimerIsPending(&session.regularTimer));
}

TEST_F(RtcpSessionTest, RegularReportsKeepTheRandomisedMinimumInterval) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  AddLocalSender(0x11);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  ASSERT_EQ(1u, sent.size());
  for (int i = 0; i < 3; ++i) {
    const QelTime previous = session.previousTime;
    const QelTime next = session.nextRegular;
    // At or after tp + a step of Tmin in [Tmin/2, 3Tmin/2), on a grid of the short interval.
    const QelTime interval = static_cast<QelTime>(((session.averageSize + 8) >> 4) * 8) * 1000000000 / 64000;
    EXPECT_GE(next - previous, kMinInterval / 2);
    EXPECT_LT(next - previous, 3 * kMinInterval / 2 + 3 * interval / 2);
    RunNextTimer();
  }
  EXPECT_EQ(4u, sent.size());
}

TEST_F(RtcpSessionTest, SixteenRemoteSendersNeedTwoReports) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  AddLocalSender(0x11);
  for (QelUint ssrc = 100; ssrc < 116; ++ssrc) ReceiveRtp(ssrc, 7);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  ASSERT_EQ(1u, sent.size());
  Parsed(sent[0], [](const QelRtcpPacket& packet) {
    ASSERT_EQ(3u, QelVector_QelRtcpSubpacketSize(&packet.subpackets));
    EXPECT_EQ(kSr, packet.subpackets.begin[0].type);
    EXPECT_EQ(15u, QelVector_QelRtcpReportBlockSize(&packet.subpackets.begin[0].sr.reportBlocks));
    EXPECT_EQ(kRr, packet.subpackets.begin[1].type);
    EXPECT_EQ(0x11u, packet.subpackets.begin[1].rr.ssrc);
    EXPECT_EQ(1u, QelVector_QelRtcpReportBlockSize(&packet.subpackets.begin[1].rr.reportBlocks));
  });
}

TEST_F(RtcpSessionTest, ReceivedReportsUpdateMembersAndByeRemovesThem) {
  Construct(QEL_RTCPPROFILE_Avp, 64000);
  AddLocalSender(0x11);
  // An RR without blocks adds no member.
  ReceiveRtcp({0x80, 201, 0, 1, 0, 0, 0, 0x22});
  EXPECT_EQ(nullptr, QelRtcpSessionFindRemoteMember(&session, 0x22));
  // SR then SDES CNAME of 0x22.
  ReceiveRtcp({0x80, 200, 0, 6, 0, 0,   0,    0x22, 0, 1, 0x23, 0x45, 0x80, 0,    0, 0, 0,   0,   0,   5,   0, 0,
               0,    1,   0, 0, 0, 100, 0x81, 202,  0, 3, 0,    0,    0,    0x22, 1, 4, 'p', '@', 'q', 'r', 0, 0});
  const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(&session, 0x22);
  ASSERT_NE(nullptr, member);
  EXPECT_EQ(0x0001234580000000ull, member->lastSrNtp);
  EXPECT_NE(QEL_TIME_INFINITE, member->lastSrTime);
  String cname(allocator);
  ASSERT_TRUE(QelRtcpSessionGetRemoteMemberCname(&session, 0x22, cname));
  EXPECT_TRUE(QelStringEqualCStr(cname, "p@qr"));
  // BYE for an unknown source, then for 0x22.
  ReceiveRtcp({0x81, 203, 0, 1, 0, 0, 0, 0x99});
  EXPECT_TRUE(remoteRemoved.empty());
  ReceiveRtcp({0x81, 203, 0, 1, 0, 0, 0, 0x22});
  EXPECT_EQ((std::vector<QelUint>{0x22}), remoteRemoved);
  EXPECT_EQ(nullptr, QelRtcpSessionFindRemoteMember(&session, 0x22));
}

TEST_F(RtcpSessionTest, RemovingTheLastLocalMemberSendsByeAndStops) {
  Construct(QEL_RTCPPROFILE_Avp, 64000);
  AddLocalSender(0x11);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  sent.clear();
  ASSERT_TRUE(QelRtcpSessionRemoveLocalMember(&session, 0x11, "done"));
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ((std::vector<QelUint>{kRr, kSdes, kRtcpSessionBye}), Types(sent[0]));
  Parsed(sent[0], [](const QelRtcpPacket& packet) {
    EXPECT_TRUE(QelStringEqualCStr(&packet.subpackets.begin[2].bye.reason, "done"));
  });
  EXPECT_EQ((std::vector<QelUint>{0x11}), localRemoved);
  EXPECT_FALSE(session.started);
  EXPECT_FALSE(QelRtcpSessionRemoveLocalMember(&session, 0x11, nullptr));
}

TEST_F(RtcpSessionTest, LargeCompoundIsSplitWithPrefixes) {
  Construct(QEL_RTCPPROFILE_Avp, 64000);
  const std::string text(200, 'n');
  for (QelUint ssrc = 1; ssrc <= 12; ++ssrc) {
    ASSERT_TRUE(QelRtcpSessionSetLocalMemberSdesItem(&session, ssrc, QEL_RTCPSDESITEMTYPE_Cname, "c@h"));
    ASSERT_TRUE(QelRtcpSessionSetLocalMemberSdesItem(&session, ssrc, QEL_RTCPSDESITEMTYPE_Note, text.c_str()));
  }
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  ASSERT_GE(sent.size(), 2u);
  for (const Bytes& packet : sent) {
    EXPECT_LE(packet.size(), 1272u);
    const std::vector<QelUint> types = Types(packet);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(kRr, types[0]);
    EXPECT_EQ(kSdes, types[1]);
  }
}

TEST_F(RtcpSessionTest, FirRepeatsWithItsSequenceUntilCleared) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  AddLocalSender(0x11);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  sent.clear();
  ASSERT_TRUE(QelRtcpSessionSendFir(&session, 0x22));
  String data(allocator, "x");
  EXPECT_FALSE(QelRtcpSessionSendLir(&session, 0x22, 1, 96, data));  // refused while a FIR is pending
  ASSERT_TRUE(QelTimerIsPending(&session.feedbackTimer));
  RunNextTimer();
  ASSERT_FALSE(sent.empty());
  std::vector<QelUint8> seqs;
  for (const Bytes& packet : sent) {
    Parsed(packet, [&](const QelRtcpPacket& p) {
      for (const QelRtcpSubpacket* s = p.subpackets.begin; s != p.subpackets.end; ++s) {
        if (s->type == QEL_RTCPPACKETTYPE_Psfb && s->psfb.header.fmt == 4) {
          seqs.push_back(s->psfb.fir.entries.begin[0].sequenceNumber);
        }
      }
    });
  }
  ASSERT_FALSE(seqs.empty());
  EXPECT_EQ(0, seqs[0]);
  EXPECT_TRUE(QelRtcpSessionIsFirPending(&session, 0x22));
  ASSERT_TRUE(QelRtcpSessionSendFir(&session, 0x22));
  EXPECT_EQ(1, QelRtcpSessionFindRemoteMember(&session, 0x22)->requestSeq);
  ASSERT_TRUE(QelRtcpSessionClearFir(&session, 0x22));
  EXPECT_FALSE(QelRtcpSessionIsFirPending(&session, 0x22));
  EXPECT_EQ(0u, session.firCount);
}

TEST_F(RtcpSessionTest, ReceivedLossArmsNackFeedback) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000, true);
  AddLocalSender(0x11);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();
  sent.clear();
  ReceiveRtp(0x22, 1);
  ASSERT_TRUE(QelRtcpSessionSetNackHistory(&session, 0x22, 64));
  ReceiveRtp(0x22, 2);
  ReceiveRtp(0x22, 5);
  ASSERT_TRUE(QelRtcpSessionSendNack(&session, 0x22, 3));
  ASSERT_TRUE(QelRtcpSessionSendNack(&session, 0x22, 4));
  EXPECT_EQ(1u, session.nackCount);
  ReceiveRtp(0x22, 6);  // the next arrival arms the feedback timer
  ASSERT_TRUE(QelTimerIsPending(&session.feedbackTimer));
  for (int i = 0; i < 100 && sent.empty(); ++i) RunNextTimer();
  ASSERT_FALSE(sent.empty());
  // Reduced size: the feedback compound holds only the NACK.
  EXPECT_EQ((std::vector<QelUint>{kRtcpSessionNack}), Types(sent[0]));
  Parsed(sent[0], [](const QelRtcpPacket& p) {
    EXPECT_EQ(3, p.subpackets.begin[0].rtpfb.nack.pid);
    EXPECT_EQ(1, p.subpackets.begin[0].rtpfb.nack.blp);
  });
  ASSERT_TRUE(QelRtcpSessionClearNacks(&session, 0x22, 3, 5));
  EXPECT_EQ(0u, session.nackCount);
}

TEST_F(RtcpSessionTest, SilentSourceLosesItsFeedbackAtTheNextReport) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  session.abandonedFeedback = &RtcpSessionTest::Abandoned;
  AddLocalSender(0x11);
  ReceiveRtp(0x22, 1);
  ASSERT_TRUE(QelRtcpSessionStartRtcp(&session));
  RunDueTimers();  // 0x22 gets its block
  ASSERT_TRUE(QelRtcpSessionSendFir(&session, 0x22));
  // Feedback compounds for the FIR come first; the regular report follows within Tmin.
  for (int i = 0; i < 100 && abandoned.empty(); ++i) RunNextTimer();
  EXPECT_EQ((std::vector<QelUint>{0x22}), abandoned);
  EXPECT_EQ(0u, session.firCount);
}

TEST_F(RtcpSessionTest, StaleShowAckLeavesShowOutstanding) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  ASSERT_TRUE(QelRtcpSessionSetLocalReceiver(&session, 0x11));
  QelVector_QelRtcpShowParameter entries;
  QelVector_QelRtcpShowParameterConstructDefault(&entries, allocator);
  ASSERT_TRUE(QelRtcpSessionSendShow(&session, 0x22, &entries));
  ASSERT_TRUE(QelRtcpSessionSendShow(&session, 0x22, &entries));  // seq 1
  QelVector_QelRtcpShowParameterDestruct(&entries);
  EXPECT_EQ(1u, session.showCount);
  // An acknowledgement of the first SHOW (seq 0) is stale.
  QelRtcpSubpacket ack;
  ack.psfb.afb.showAck =
      QelRtcpPsfbAfbShowAck{QEL_RTCPPACKETTYPE_Psfb, 15, 0x22, 0, QEL_RTCPPSFBAFBKIND_ShowAck, 0, 0x11};
  ReceiveRtcp(Wire(&ack, allocator));
  EXPECT_EQ(1u, session.showCount);
  ack.psfb.afb.showAck.sequenceNumber = 1;
  ReceiveRtcp(Wire(&ack, allocator));
  EXPECT_EQ(0u, session.showCount);
}

TEST_F(RtcpSessionTest, ReceivedShowIsAcknowledgedOnce) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  ASSERT_TRUE(QelRtcpSessionSetLocalReceiver(&session, 0x11));
  QelRtcpSubpacket show;
  show.psfb.afb.show = QelRtcpPsfbAfbShow{QEL_RTCPPACKETTYPE_Psfb, 15, 0x33, 0x11, QEL_RTCPPSFBAFBKIND_Show, 4, {}};
  QelVector_QelRtcpShowParameterConstructDefault(&show.psfb.afb.show.parameters, allocator);
  ReceiveRtcp(Wire(&show, allocator));
  ReceiveRtcp(Wire(&show, allocator));
  QelRtcpSubpacketDestruct(&show);
  ASSERT_EQ(1u, QelVector_QelRtcpSubpacketSize(&session.pendingFeedback.subpackets));
  const QelRtcpPsfbAfbShowAck& pending = session.pendingFeedback.subpackets.begin[0].psfb.afb.showAck;
  EXPECT_EQ(QEL_RTCPPSFBAFBKIND_ShowAck, pending.afbKind);
  EXPECT_EQ(0x11u, pending.senderSsrc);
  EXPECT_EQ(0x33u, pending.showSender);
  EXPECT_EQ(4, pending.sequenceNumber);
}

TEST_F(RtcpSessionTest, FeedbackNeedsTheFeedbackProfile) {
  Construct(QEL_RTCPPROFILE_Avp, 64000);
  EXPECT_FALSE(QelRtcpSessionSendFir(&session, 0x22));
  EXPECT_FALSE(QelRtcpSessionSendAvailableLinkBitrate(&session, 1000));
  EXPECT_EQ(0u, session.firCount);
}

TEST_F(RtcpSessionTest, SecondAbaFeedbackReplacesTheFirstOldOneQueuesAnother) {
  Construct(QEL_RTCPPROFILE_Avpf, 64000);
  ASSERT_TRUE(QelRtcpSessionSetLocalReceiver(&session, 0x11));
  ASSERT_TRUE(QelRtcpSessionSendAbaFeedback(&session, 1, 10, 100, 0, 100, 0, 0));
  ASSERT_TRUE(QelRtcpSessionSendAbaFeedback(&session, 2, 10, 200, 0, 200, 0, 0));
  ASSERT_TRUE(QelRtcpSessionSendOldAbaFeedback(&session, 1, 10, 100, 0, 100));
  ASSERT_TRUE(QelRtcpSessionSendOldAbaFeedback(&session, 2, 10, 200, 0, 200));
  ASSERT_EQ(3u, QelVector_QelRtcpSubpacketSize(&session.pendingFeedback.subpackets));
  EXPECT_EQ(200u, session.pendingFeedback.subpackets.begin[0].psfb.afb.abafb.rate);
}

}  // namespace
