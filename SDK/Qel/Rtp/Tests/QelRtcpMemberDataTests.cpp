// Local and remote members: sender-report counters and timestamps, reception
// statistics and report blocks, SDES items, extensions, round-trip times.
#include "Rtp/Tests/QelRtpTestSupport.h"

#include "Os/QelTimeInline.h"
#include "Rtp/QelRtcpMemberData.h"

namespace {

using namespace qel::test;

class RtcpMemberTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelRtpPacket packet{};
  QelRtcpLocalMember local{};
  QelRtcpRemoteMember remote{};

  void SetUp() override {
    RtpTest::SetUp();
    QelRtpPacketConstruct(&packet, allocator);
    packet.ssrc = 0x1234;
    QelRtcpLocalMemberConstruct(&local, 0x1234, allocator);
    ASSERT_NE(nullptr, QelRtcpRemoteMemberConstruct(&remote, 0x5678, 8000, allocator));
  }
  void TearDown() override {
    QelRtcpRemoteMemberDestruct(&remote);
    QelRtcpLocalMemberDestruct(&local);
    QelRtpPacketDestruct(&packet);
    allocator.ExpectNoLeaks();
    RtpTest::TearDown();
  }
  void Receive(QelUint16 seq, QelUint timestamp = 0) {
    packet.sequenceNumber = seq;
    packet.timestamp = timestamp;
    QelRtcpRemoteMemberUpdateFromRtp(&remote, &packet, 8000);
  }
  QelRtcpReportBlock Block() {
    QelRtcpReportBlock block{};
    EXPECT_TRUE(QelRtcpRemoteMemberPopulateReportBlock(&remote, &block));
    return block;
  }
};

TEST_F(RtcpMemberTest, FirstPacketReportsNoLoss) {
  Receive(1000);
  const QelRtcpReportBlock block = Block();
  EXPECT_EQ(0x5678u, block.ssrc);
  EXPECT_EQ(0, block.fractionLost);
  EXPECT_EQ(0u, block.cumulativeLost);
  EXPECT_EQ(1000u, block.extendedHighestSequence);
  EXPECT_EQ(0u, block.jitter);
  EXPECT_EQ(0u, block.lastSr);
  QelRtcpReportBlock again{};
  EXPECT_FALSE(QelRtcpRemoteMemberPopulateReportBlock(&remote, &again));  // nothing new
}

// Timestamps half the range apart make transit times whose difference does
// not fit a signed word; it used to overflow.
TEST_F(RtcpMemberTest, TransitDifferencesAcrossHalfTheRangeStayDefined) {
  Receive(1, 0x80000000u);
  Receive(2, 0x00000000u);
  Receive(3, 0x80000000u);
  // Each jump is 2^31 samples either way; the estimate moves by a sixteenth of it.
  EXPECT_GE(Block().jitter, 0x80000000u / 16);
}

TEST_F(RtcpMemberTest, WrapAddsACycle) {
  Receive(65535);
  Receive(0);
  EXPECT_EQ(65536u, Block().extendedHighestSequence);
}

TEST_F(RtcpMemberTest, LossInAnIntervalGivesFractionAndCumulativeLoss) {
  for (QelUint16 seq = 10; seq < 20; ++seq) {
    if (seq % 4 != 0) Receive(seq);  // 12 and 16 lost
  }
  const QelRtcpReportBlock first = Block();
  EXPECT_EQ(2u, first.cumulativeLost);
  EXPECT_EQ((2u * 256) / 10, first.fractionLost);  // 10..19 expected
  EXPECT_EQ(static_cast<QelUint>((2ull << 32) / 10), remote.lossFraction);
  Receive(20);
  const QelRtcpReportBlock second = Block();
  EXPECT_EQ(0, second.fractionLost);
  EXPECT_EQ(2u, second.cumulativeLost);
}

TEST_F(RtcpMemberTest, DuplicatesGiveNegativeCumulativeLossIn24Bits) {
  Receive(5);
  Receive(6);
  Receive(6);
  Receive(6);
  const QelRtcpReportBlock block = Block();
  EXPECT_EQ(0, block.fractionLost);
  EXPECT_EQ(0xFFFFFEu, block.cumulativeLost);  // -2
  EXPECT_EQ(0u, remote.lossFraction);
}

TEST_F(RtcpMemberTest, LargeJumpRestartsOnlyWhenConfirmed) {
  Receive(100);
  Receive(101);
  Receive(9000);  // a jump: counted, maxSeq stays
  EXPECT_EQ(101, remote.maxSeq);
  EXPECT_EQ(3u, remote.received);
  Receive(9001);  // its successor confirms it
  EXPECT_EQ(9001u, remote.baseSeq);
  EXPECT_EQ(9001, remote.maxSeq);
  const QelRtcpReportBlock block = Block();
  EXPECT_EQ(9001u, block.extendedHighestSequence);
  EXPECT_EQ(0u, block.cumulativeLost);
}

TEST_F(RtcpMemberTest, LatePacketCountsWithoutMovingMax) {
  Receive(500);
  Receive(450);
  EXPECT_EQ(500, remote.maxSeq);
  EXPECT_EQ(2u, remote.received);
}

TEST_F(RtcpMemberTest, SenderReportOnlyAfterSending) {
  QelRtcpSubpacket sr{};
  sr.sr = QelRtcpSr{QEL_RTCPPACKETTYPE_Sr, 0, 0, 0, 0, 0, {}, {}};
  QelVector_QelRtcpReportBlockConstructDefault(&sr.sr.reportBlocks, allocator);
  QelStringConstructDefault(&sr.sr.extension, allocator);
  EXPECT_FALSE(QelRtcpLocalMemberPopulateSr(&local, &sr.sr));
  packet.timestamp = 16000;
  const QelTime capture = QelTimeGetCurrentWallClockTime();
  QelRtcpLocalMemberUpdateFromRtp(&local, &packet, 160, capture, 8000);
  QelRtcpLocalMemberUpdateFromRtp(&local, &packet, 160, QEL_TIME_INFINITE, 0);
  ASSERT_TRUE(QelRtcpLocalMemberPopulateSr(&local, &sr.sr));
  EXPECT_EQ(2u, sr.sr.packetCount);
  EXPECT_EQ(320u, sr.sr.octetCount);
  // The NTP seconds are those of the capture, the RTP timestamp extrapolated from it.
  EXPECT_EQ(static_cast<QelUint64>(capture / 1000000000) + QEL_RTCP_NTP_UNIX_OFFSET, sr.sr.ntpTimestamp >> 32);
  EXPECT_GE(sr.sr.rtpTimestamp, 16000u);
  EXPECT_LT(sr.sr.rtpTimestamp, 16000u + 8000u);
  EXPECT_FALSE(QelRtcpLocalMemberPopulateSr(&local, &sr.sr));
  QelRtcpSubpacketDestruct(&sr);
}

TEST_F(RtcpMemberTest, ExtensionMustBeWholeWords) {
  EXPECT_FALSE(QelRtcpLocalMemberSetProfileExtensionData(&local, "123456", 6, false));
  ASSERT_TRUE(QelRtcpLocalMemberSetProfileExtensionData(&local, "1234", 4, false));
  ASSERT_TRUE(QelRtcpLocalMemberSetProfileExtensionData(&local, "5678", 4, true));
  QelRtcpSubpacket rr{};
  rr.rr.type = QEL_RTCPPACKETTYPE_Rr;
  QelVector_QelRtcpReportBlockConstructDefault(&rr.rr.reportBlocks, allocator);
  QelStringConstructDefault(&rr.rr.extension, allocator);
  ASSERT_TRUE(QelRtcpLocalMemberPopulateRr(&local, &rr.rr));
  EXPECT_EQ(0x1234u, rr.rr.ssrc);
  EXPECT_TRUE(QelStringEqualCStr(&rr.rr.extension, "12345678"));
  EXPECT_TRUE(QelStringIsEmpty(&local.extension));
  QelRtcpSubpacketDestruct(&rr);
}

TEST_F(RtcpMemberTest, SdesItemsAreSetReplacedAndRemoved) {
  QelBool changed = false;
  const std::string longest(255, 'x');
  const std::string tooLong(256, 'x');
  EXPECT_TRUE(QelRtcpLocalMemberSetSdesItem(&local, QEL_RTCPSDESITEMTYPE_Cname, longest.c_str(), &changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(QelRtcpLocalMemberSetSdesItem(&local, QEL_RTCPSDESITEMTYPE_Cname, tooLong.c_str(), &changed));
  EXPECT_TRUE(QelRtcpLocalMemberSetSdesItem(&local, QEL_RTCPSDESITEMTYPE_Cname, longest.c_str(), &changed));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(QelRtcpLocalMemberSetSdesItem(&local, QEL_RTCPSDESITEMTYPE_Tool, "tool", &changed));
  QelRtcpSdesChunk chunk;
  QelVector_QelRtcpSdesItemConstructDefault(&chunk.items, allocator);
  ASSERT_TRUE(QelRtcpLocalMemberPopulateSdesChunk(&local, &chunk));
  EXPECT_EQ(2u, QelVector_QelRtcpSdesItemSize(&chunk.items));
  ASSERT_TRUE(QelRtcpLocalMemberPopulateCnameChunk(&local, &chunk));
  EXPECT_EQ(1u, QelVector_QelRtcpSdesItemSize(&chunk.items));
  EXPECT_TRUE(QelRtcpLocalMemberSetSdesItem(&local, QEL_RTCPSDESITEMTYPE_Cname, nullptr, &changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(QelRtcpLocalMemberPopulateCnameChunk(&local, &chunk));
  QelRtcpSdesChunkDestruct(&chunk);
}

TEST_F(RtcpMemberTest, RoundTripTimeFromReportedSenderReport) {
  QelRtcpLocalMemberSetTimestamps(&local, 0, 0x0001234580000000ull);  // x.5 s
  EXPECT_EQ(QEL_TIME_INFINITE, QelRtcpLocalMemberCalculateRoundTripTime(&local, 0, 100));
  EXPECT_EQ(QEL_TIME_INFINITE, QelRtcpLocalMemberCalculateRoundTripTime(&local, 0x23458000, 0));
  // The report left 0.25 s before the association and the peer held it 0.125 s.
  const QelTime rtt = QelRtcpLocalMemberCalculateRoundTripTime(&local, 0x23454000, 0x2000);
  EXPECT_GE(rtt, 125000000);
  EXPECT_LT(rtt, 125000000 + 50000000);
}

TEST_F(RtcpMemberTest, RoundTripSmoothingFollowsWithGainOfAnEighth) {
  QelRtcpRemoteMemberUpdateRoundTripTime(&remote, QEL_TIME_INFINITE);
  EXPECT_EQ(QEL_TIME_INFINITE, remote.rttEstimate);
  QelRtcpRemoteMemberUpdateRoundTripTime(&remote, 800);
  EXPECT_EQ(6400, remote.rttEstimate);
  QelRtcpRemoteMemberUpdateRoundTripTime(&remote, 1600);
  EXPECT_EQ(6400 + 1600 - 800, remote.rttEstimate);
}

TEST_F(RtcpMemberTest, CnameChangeReportsTheOldOne) {
  QelString old;
  QelStringConstructDefault(&old, allocator);
  QelBool changed = true;
  EXPECT_TRUE(QelRtcpRemoteMemberSetCname(&remote, "a@host", &changed, &old));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(QelRtcpRemoteMemberSetCname(&remote, "a@host", &changed, &old));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(QelRtcpRemoteMemberSetCname(&remote, "b@host", &changed, &old));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(QelStringEqualCStr(&old, "a@host"));
  QelStringDestruct(&old);
}

TEST_F(RtcpMemberTest, LayerRequestsShareTheRequestSequence) {
  String data(allocator, "d");
  ASSERT_TRUE(QelRtcpRemoteMemberAddLir(&remote, 2, 96, data));
  ASSERT_TRUE(QelRtcpRemoteMemberAddLir(&remote, 2, 96, data));
  EXPECT_EQ(1, remote.requestSeq);  // 255 + 2
  EXPECT_EQ(1u, QelUnordered_QelUint__QelRtcpLirRequestSize(&remote.lirRequests));
}

TEST_F(RtcpMemberTest, NackHistoryTracksLossAndCopiesWithTheMember) {
  EXPECT_FALSE(QelRtcpRemoteMemberSendNack(&remote, 5));
  ASSERT_TRUE(QelRtcpRemoteMemberSetNackHistory(&remote, 64));
  Receive(1);
  Receive(3);
  EXPECT_TRUE(QelRtcpRemoteMemberSendNack(&remote, 2));
  EXPECT_TRUE(QelRtcpRemoteMemberNacksActive(&remote));
  QelRtcpRemoteMember copy;
  ASSERT_NE(nullptr, QelRtcpRemoteMemberConstructCopy(&copy, &remote));
  EXPECT_TRUE(QelRtcpRemoteMemberIsNacking(&copy, 2));
  QelRtcpRemoteMemberDestruct(&copy);
  EXPECT_TRUE(QelRtcpRemoteMemberSetNackHistory(&remote, 0));
  EXPECT_FALSE(QelRtcpRemoteMemberNacksActive(&remote));
}

TEST_F(RtcpMemberTest, SerialOrderOfEightBits) {
  EXPECT_TRUE(QelRtcpSerial8Older(250, 3));
  EXPECT_FALSE(QelRtcpSerial8Older(3, 250));
  EXPECT_FALSE(QelRtcpSerial8Older(7, 7));
}

}  // namespace
