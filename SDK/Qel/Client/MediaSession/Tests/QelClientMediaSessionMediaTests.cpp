// Two sessions of ours in one process carry the fake codec's audio and video
// to each other over loopback, SRTP-protected: every frame that goes in
// comes out.
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using qel::test::SessionRecord;
using qel::test::TestSession;

struct MediaCase {
  const char* name;
  QelSourceType type;
  QelUint secondary;  // 0: no FEC stream
  int frames;
};

class ClientMediaSessionMedia : public qel::test::SessionPairTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(ClientMediaSessionMedia, FramesInEqualFramesOut) {
  const MediaCase& c = GetParam();
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(alice.Gather());
  ASSERT_TRUE(bob.Gather());
  ASSERT_TRUE(alice.ConnectTo(bob));
  ASSERT_TRUE(bob.ConnectTo(alice));
  ASSERT_TRUE(alice.SendSource("cam", c.type, 0x1234, c.secondary));
  ASSERT_TRUE(bob.ReceiveSource("cam", c.type, 0x1234, c.secondary));
  for (int i = 0; i < c.frames; ++i) ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", c.type)) << i;
  ASSERT_TRUE(bob.record().WaitFor([&](SessionRecord& r) { return static_cast<int>(r.frames.size()) >= c.frames; }))
      << bob.record().frames.size() << " frames";
  std::set<QelUint> counters;
  for (const qel::test::QelFakeCodecFrame& frame : bob.record().frames) counters.insert(frame.counter);
  EXPECT_EQ(static_cast<std::size_t>(c.frames), counters.size());
  EXPECT_EQ(static_cast<QelUint>(c.frames - 1), *counters.rbegin());
  EXPECT_EQ(0, bob.record().unknownSources.load());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClientMediaSessionMedia,
                         ::testing::Values(MediaCase{"Audio", QEL_SOURCETYPE_InteractiveAudio, 0, 20},
                                           MediaCase{"Video", QEL_SOURCETYPE_InteractiveVideo, 0, 30},
                                           MediaCase{"VideoWithFec", QEL_SOURCETYPE_InteractiveVideo, 0x5678, 30}),
                         [](const ::testing::TestParamInfo<MediaCase>& info) { return info.param.name; });

}  // namespace

namespace {

class ClientMediaSessionPair : public qel::test::SessionPairTest {
 protected:
  // Both sessions gathered and connected; with ICE bob answers.
  void Connect(TestSession& alice, TestSession& bob, bool ice) {
    ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(alice.Gather());
    ASSERT_TRUE(bob.Gather());
    if (ice) QelIceMultimediaSessionSetOfferer(bob.get()->iceSession.object, false);
    ASSERT_TRUE(bob.ConnectTo(alice));
    ASSERT_TRUE(alice.ConnectTo(bob));
    ASSERT_TRUE(alice.WaitConnected());
    ASSERT_TRUE(bob.WaitConnected());
  }
  // Connected without ICE, one source of alice's received by bob.
  void ConnectOneSource(TestSession& alice, TestSession& bob, const char* id, QelSourceType type, QelUint ssrc) {
    ASSERT_NO_FATAL_FAILURE(Connect(alice, bob, false));
    ASSERT_TRUE(alice.SendSource(id, type, ssrc, 0));
    ASSERT_TRUE(bob.ReceiveSource(id, type, ssrc, 0));
  }
};

TEST_F(ClientMediaSessionPair, AudioAndVideoOverIce) {
  TestSession alice("alice", true, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", true, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.constructed());
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob, true));
  ASSERT_TRUE(alice.SendSource("mic", QEL_SOURCETYPE_InteractiveAudio, 0x100, 0));
  ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0x201));
  ASSERT_TRUE(bob.ReceiveSource("mic", QEL_SOURCETYPE_InteractiveAudio, 0x100, 0));
  ASSERT_TRUE(bob.ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0x201));
  constexpr int kFrames = 10;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("mic", QEL_SOURCETYPE_InteractiveAudio));
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
  }
  EXPECT_TRUE(bob.record().WaitFor([](SessionRecord& r) { return r.frames.size() >= 2 * kFrames; }))
      << bob.record().frames.size();
  // The fake encoder's pixel-rate factor is 1; its decoder names none.
  EXPECT_EQ(1u, QelClientMediaSessionGetEncodePixelRateFactor(alice.get()));
  EXPECT_EQ(0u, QelClientMediaSessionGetDecodePixelRateFactor(bob.get()));
  QelString cam;
  QelStringConstructCStr(&cam, "cam", QelAllocatorGetDefault());
  QelMediaCodec codec;
  ASSERT_TRUE(QelClientMediaSessionGetRemoteSourceCodec(bob.get(), &cam, &codec));
  EXPECT_TRUE(QelStringEqualCStr(&codec.object->encodingName, "FAKEV"));
  QelMediaCodecDestruct(&codec);
  QelUint point[4] = {9, 9, 9, 9};
  EXPECT_TRUE(QelClientMediaSessionGetOperatingPoint(alice.get(), &cam, nullptr, point));
  EXPECT_EQ(0u, point[0]);
  QelStringDestruct(&cam);
}

// The only speaker holds the first rank from its first frame; the owner hears
// of it once after a second, not before and not again within the period.
TEST_F(ClientMediaSessionPair, LoudestSourceReportedAfterASecondOnce) {
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_NO_FATAL_FAILURE(ConnectOneSource(alice, bob, "mic", QEL_SOURCETYPE_InteractiveAudio, 0x100));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("mic", QEL_SOURCETYPE_InteractiveAudio));
  ASSERT_TRUE(bob.record().WaitFor([](SessionRecord& r) { return !r.frames.empty(); }));
  std::chrono::steady_clock::duration reportedAfter{};
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("mic", QEL_SOURCETYPE_InteractiveAudio));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(bob.record().mutex);
    if (bob.record().loudest.size() == 1 && reportedAfter == std::chrono::steady_clock::duration{})
      reportedAfter = std::chrono::steady_clock::now() - start;
  }
  std::lock_guard<std::mutex> lock(bob.record().mutex);
  ASSERT_EQ(std::vector<QelUint>{0x100}, bob.record().loudest);
  EXPECT_GE(reportedAfter, std::chrono::milliseconds(1000));
}

// The statistics by source id, and the lookup that hands out a reference of
// its own.
TEST_F(ClientMediaSessionPair, ReceiverLookupIsCountedAndGoneAfterUnregistration) {
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_NO_FATAL_FAILURE(ConnectOneSource(alice, bob, "cam", QEL_SOURCETYPE_InteractiveVideo, 0x200));
  constexpr int kFrames = 5;
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
  ASSERT_TRUE(bob.record().WaitFor([](SessionRecord& r) { return r.frames.size() >= kFrames; }));
  QelString cam;
  QelString unknown;
  QelStringConstructCStr(&cam, "cam", QelAllocatorGetDefault());
  QelStringConstructCStr(&unknown, "nobody", QelAllocatorGetDefault());
  QelClientReceiverStatistics statistics{};
  ASSERT_TRUE(QelClientMediaSessionGetRemoteSourceStatistics(bob.get(), &cam, &statistics));
  EXPECT_GE(statistics.packetsReceived, static_cast<QelUint>(kFrames));
  EXPECT_GT(statistics.bytesReceived, statistics.payloadBytesReceived);
  QelClientReceiver* receiver = QelClientMediaSessionFindReceiver(bob.get(), &cam);
  ASSERT_NE(nullptr, receiver);
  EXPECT_EQ(nullptr, QelClientMediaSessionFindReceiver(bob.get(), &unknown));
  // The lookup's reference keeps the receiver past its unregistration.
  QelClientMediaSessionUnregisterRemoteSource(bob.get(), &cam);
  EXPECT_EQ(nullptr, QelClientMediaSessionFindReceiver(bob.get(), &cam));
  statistics = QelClientReceiverStatistics{};
  QelClientReceiverGetStatistics(receiver, &statistics);
  EXPECT_GE(statistics.packetsReceived, static_cast<QelUint>(kFrames));
  QelClientReceiverRelease(receiver);
  EXPECT_FALSE(QelClientMediaSessionGetRemoteSourceStatistics(bob.get(), &cam, &statistics));
  QelStringDestruct(&unknown);
  QelStringDestruct(&cam);
}

TEST_F(ClientMediaSessionPair, VideoStillQueuedIsFreedWhenTheSessionGoes) {
  qel::test::CountingAllocator allocator;
  {
    TestSession alice("alice", false, &registry, srtp, timers, allocator);
    TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
    ASSERT_NO_FATAL_FAILURE(Connect(alice, bob, false));
    QelClientMediaSessionSetMaxSendBandwidth(alice.get(), 20000);
    ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0));
    for (int i = 0; i < 30; ++i) alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo);
    QelUint permille = 0;
    QelUint bytes = 0;
    QelBandwidthManagerGetQueueFill(&alice.get()->bandwidthManager, 1, QEL_RATESHAPERQUEUE_Normal, &permille, &bytes);
    EXPECT_GT(bytes, 0u);
  }
  EXPECT_EQ(0u, allocator.liveBlocks());
}

// A shaper that refuses a packet leaves it with the session, which frees it
// with the payload, extension and FEC packets it holds (before, every refused
// packet kept them for good).
TEST_F(ClientMediaSessionPair, PacketsTheShaperRefusesAreFreed) {
  qel::test::CountingAllocator allocator;
  {
    TestSession alice("alice", false, &registry, srtp, timers, allocator);
    TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
    ASSERT_NO_FATAL_FAILURE(Connect(alice, bob, false));
    ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0x201));
    // A stopped shaper refuses every packet fed to it.
    QelBandwidthManagerStop(&alice.get()->bandwidthManager, 1);
    for (int i = 0; i < 10; ++i) alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo);
    QelUint permille = 0;
    QelUint bytes = 0;
    QelBandwidthManagerGetQueueFill(&alice.get()->bandwidthManager, 1, QEL_RATESHAPERQUEUE_Normal, &permille, &bytes);
    EXPECT_EQ(0u, bytes);
  }
  EXPECT_EQ(0u, allocator.liveBlocks());
}

// Counts the blocks handed out by size, on every thread, while watching.
class SizeCountingAllocator : public qel::test::CountingAllocator {
 public:
  void Watch(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    watching_ = on;
  }
  std::size_t CountOf(std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = counts_.find(size);
    return found == counts_.end() ? 0 : found->second;
  }

 protected:
  bool Refuse(std::size_t, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watching_) ++counts_[size];
    return false;
  }

 private:
  std::mutex mutex_;
  bool watching_ = false;
  std::map<std::size_t, std::size_t> counts_;
};

// Once warm, a camera's packets wait in the shaper in records, and carry FEC
// lists, whose blocks the session hands out again and again: neither costs
// the session's allocator a block (before, each packet cost one of each).
TEST_F(ClientMediaSessionPair, QueuedVideoReusesItsRecordsAndFecNodes) {
  SizeCountingAllocator allocator;
  TestSession alice("alice", false, &registry, srtp, timers, allocator);
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob, false));
  ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0x201));
  ASSERT_TRUE(bob.ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x200, 0x201));
  constexpr std::size_t kWarm = 5;
  constexpr std::size_t kWatched = 20;
  const auto send = [&](std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
      ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
    }
  };
  ASSERT_NO_FATAL_FAILURE(send(kWarm));
  ASSERT_TRUE(bob.record().WaitFor([&](SessionRecord& r) { return r.frames.size() >= kWarm; }));
  allocator.Watch(true);
  ASSERT_NO_FATAL_FAILURE(send(kWatched));
  ASSERT_TRUE(bob.record().WaitFor([&](SessionRecord& r) { return r.frames.size() >= kWarm + kWatched; }));
  allocator.Watch(false);
  EXPECT_EQ(0u, allocator.CountOf(sizeof(QelMediaConnectionPacket)));
  EXPECT_EQ(0u, allocator.CountOf(sizeof(QelListNode_QelSharedPtr_QelUlpFecPacket)));
}

}  // namespace
