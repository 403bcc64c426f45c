// GStreamer's RTP session (rtpbin) as the far end of ours: each sends PCMU to
// the other. Its sender reports and CNAME reach our member data, and its
// report blocks about our stream echo our sender reports (LSR), which shows
// that it accepted them and gives our side a round-trip time.
#include "Rtp/Tests/QelGstPeer.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

namespace {

using namespace qel::test;

constexpr QelUint kGstSsrc = 4660;
constexpr QelUint kOurSsrc = 0x5EED;

class RtpSessionInteropTest : public RtpSessionTest {};

TEST_F(RtpSessionInteropTest, RtpbinAcceptsOurReportsAndItsReportsUpdateOurMembers) {
  QEL_REQUIRE_GST_ELEMENTS("rtpbin", "audiotestsrc", "mulawenc", "rtppcmupay", "udpsrc", "udpsink", "fakesink");
  CountingAllocator allocator;
  {
    Description ours(allocator, false);
    Description theirs(allocator, false);
    Endpoint endpoint(transport, timers, nullptr, ours.get(), theirs.get(), kOurSsrc, allocator);
    ASSERT_TRUE(endpoint.constructed());
    ASSERT_TRUE(QelRtpSessionStart(endpoint.session(), nullptr, theirs.get(), nullptr, nullptr));
    const int gstRtp = FreeUdpPort();
    const int gstRtcp = FreeUdpPort();
    GstPipeline peer(
        "rtpbin name=b audiotestsrc is-live=true samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 ! "
        "mulawenc ! rtppcmupay ssrc=" +
        std::to_string(kGstSsrc) +
        " ! b.send_rtp_sink_0 b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(endpoint.Port(false)) +
        " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(endpoint.Port(true)) +
        " sync=false async=false udpsrc address=127.0.0.1 port=" + std::to_string(gstRtcp) +
        " ! b.recv_rtcp_sink_0 udpsrc address=127.0.0.1 port=" + std::to_string(gstRtp) +
        " caps=\"application/x-rtp,media=(string)audio,clock-rate=(int)8000,encoding-name=(string)PCMU,"
        "payload=(int)0\" ! b.recv_rtp_sink_0 b.recv_rtp_src_0_" +
        std::to_string(kOurSsrc) + "_0 ! fakesink");
    ASSERT_TRUE(WaitForUdpPort(gstRtp));
    ASSERT_TRUE(WaitForUdpPort(gstRtcp));
    ASSERT_TRUE(Connect(endpoint, theirs.get(), static_cast<QelUint16>(gstRtp), static_cast<QelUint16>(gstRtcp)));

    auto rttKnown = [&] {
      QelMutexLock(&endpoint.session()->mutex);
      const QelRtcpRemoteMember* member = QelRtcpSessionFindRemoteMember(&endpoint.session()->rtcp, kGstSsrc);
      const bool known = member != nullptr && member->lastSrNtp != 0 && member->rttEstimate != QEL_TIME_INFINITE;
      QelMutexUnlock(&endpoint.session()->mutex);
      return known;
    };
    // The report callback runs after the member is updated: wait for both.
    auto reported = [&] { return rttKnown() && !endpoint.Snapshot().blocks.empty(); };
    // Bounded: rtpbin reports every few seconds at its default bandwidth.
    QelUint16 seq = 1;
    for (int i = 0; i < 600 && !reported(); ++i) {
      ASSERT_TRUE(endpoint.Send(seq++));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(rttKnown()) << "no round trip through rtpbin's reports";
    QelString cname;
    QelStringConstructDefault(&cname, allocator);
    EXPECT_TRUE(QelRtcpSessionGetRemoteMemberCname(&endpoint.session()->rtcp, kGstSsrc, &cname));
    EXPECT_GT(cname.length, 0u);
    QelStringDestruct(&cname);
    const Endpoint::Seen seen = endpoint.Snapshot();
    ASSERT_FALSE(seen.blocks.empty());
    const QelRtcpReportBlock& block = seen.blocks.back();
    EXPECT_NE(0u, block.lastSr);        // echoes one of our sender reports
    EXPECT_LT(block.fractionLost, 26);  // loopback: well under 10 %
    EXPECT_GT(seen.sequences.size(), 0u);
    QelMutexLock(&endpoint.session()->mutex);
    const QelTime rtt = QelRtcpSessionFindRemoteMember(&endpoint.session()->rtcp, kGstSsrc)->rttEstimate / 8;
    QelMutexUnlock(&endpoint.session()->mutex);
    EXPECT_GE(rtt, 0);
    EXPECT_LT(rtt, 1000000000);  // loopback plus scheduling: well under a second
  }
  allocator.ExpectNoLeaks();
}

}  // namespace
