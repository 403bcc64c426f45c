// Two sessions of ours with the seeded impairment relay on the video path
// from alice to bob: what the relay drops comes back through NACK and RTX, or
// through ULP FEC on the secondary SSRC, and every frame comes out.
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelImpairmentRelay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

using qel::test::SessionRecord;
using qel::test::TestSession;

// The port of the RTP component of a description's line.
QelUint16 LossRtpPort(const QelMediaDescription* description) {
  const QelMediaComponent* rtp = description->components.begin;
  return QelTransportAddressGetSocketAddress(rtp->addresses.begin)->port;
}

struct LossCase {
  const char* name;
  QelUint secondary;  // 0: no FEC stream
  double drop;
  int seed;
};

// Key frames only on request: a frame just before a periodic key frame whose
// repair comes after it would rightly be skipped by the decoder.
class ClientMediaSessionLoss : public qel::test::SessionPairTest, public ::testing::WithParamInterface<LossCase> {
 protected:
  ClientMediaSessionLoss() { settings.keyInterval = 0; }
};

TEST_P(ClientMediaSessionLoss, EveryFrameComesOut) {
  const LossCase& c = GetParam();
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(alice.Gather());
  ASSERT_TRUE(bob.Gather());
  ASSERT_TRUE(bob.ConnectTo(alice));

  // Alice sends bob's RTP through the relay; RTCP goes straight both ways.
  QelVector_QelMediaDescription remote;
  QelVector_QelMediaDescriptionConstructDefault(&remote, QelAllocatorGetDefault());
  ASSERT_TRUE(QelClientMediaSessionGetMediaDescriptions(bob.get(), &remote));
  qel::test::ImpairmentRelay relay(LossRtpPort(remote.begin), c.drop, c.seed, "session-relay");
  ASSERT_NE(0, relay.port());
  QelTransportAddress via;
  const std::string text = "127.0.0.1:" + std::to_string(relay.port());
  ASSERT_NE(nullptr, QelTransportAddressConstructFromString(&via, transport, text.c_str(), text.size()));
  QelTransportAddressAssign(remote.begin->components.begin->addresses.begin, &via);
  QelTransportAddressDestruct(&via);
  ASSERT_TRUE(QelClientMediaSessionConnect(alice.get(), &remote, true));
  QelVector_QelMediaDescriptionDestruct(&remote);

  ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, c.secondary));
  ASSERT_TRUE(bob.ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, c.secondary));
  // The last frames only carry what lets bob notice the loss before them.
  constexpr int kCounted = 60;
  for (int i = 0; i < kCounted + 20; ++i) {
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(40));  // 25 frames per second: within the adjuster's first estimate
  }
  const auto counted = [&](SessionRecord& r) {
    std::set<QelUint> counters;
    for (const qel::test::QelFakeCodecFrame& frame : r.frames) {
      if (frame.counter < kCounted) counters.insert(frame.counter);
    }
    return counters.size() == kCounted;
  };
  EXPECT_TRUE(bob.record().WaitFor(counted)) << [&] {
    std::string missing;
    std::set<QelUint> got;
    for (const qel::test::QelFakeCodecFrame& frame : bob.record().frames) got.insert(frame.counter);
    for (QelUint i = 0; i < kCounted; ++i) {
      if (got.count(i) == 0) missing += " " + std::to_string(i);
    }
    return "missing:" + missing;
  }();
  const std::string counts = relay.Stop();
  EXPECT_EQ(std::string::npos, counts.find("'dropped': 0,")) << counts;

  // What repaired the loss.
  QelClientSenderStatistics sent{};
  {
    const QelUint ssrc = 0x200;
    auto* node = QelUnordered_QelUint__QelClientSenderPtrFind(&alice.get()->localSsrcs, &ssrc);
    ASSERT_NE(QelUnordered_QelUint__QelClientSenderPtrEnd(&alice.get()->localSsrcs), node);
    QelClientSenderGetStatistics(node->element.second, &sent);
  }
  QelClientReceiverStatistics received{};
  {
    const QelUint ssrc = 0x200;
    auto* node = QelUnordered_QelUint__QelClientReceiverPtrFind(&bob.get()->remoteSsrcs, &ssrc);
    ASSERT_NE(QelUnordered_QelUint__QelClientReceiverPtrEnd(&bob.get()->remoteSsrcs), node);
    QelClientReceiverGetStatistics(node->element.second, &received);
  }
  // Only packets asked for are counted as retransmitted.
  EXPECT_LE(sent.packetsRetransmitted, sent.packetsNacked);
  if (c.secondary == 0) {
    EXPECT_GT(received.newNacksSent, 0u) << counts;
    EXPECT_GT(sent.packetsRetransmitted, 0u) << counts;
  } else {
    EXPECT_GT(received.fecRecovered, 0u) << counts;
  }
}

INSTANTIATE_TEST_SUITE_P(Repairs, ClientMediaSessionLoss,
                         ::testing::Values(LossCase{"NackAndRtx", 0, 0.05, 3}, LossCase{"UlpFec", 0x201, 0.05, 5}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
