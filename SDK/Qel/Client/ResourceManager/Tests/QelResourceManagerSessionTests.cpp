// The resource manager inside a media session of ours, connected to another
// over loopback, with nothing standing in for the session: the manager asks
// the session's own table about the camera, the camera's sender tells it of
// its fake encoder, and configurations and operating points reach that
// encoder through its resource-manager slot while frames go to the far
// session and the send bandwidth is squeezed and relieved.
#include "Client/ResourceManager/QelClientResourceManager.h"
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeResourceSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qel::test::SessionRecord;
using qel::test::TestSession;

// What the far end's show and hide requests reached: the listeners' copies.
struct ResourceSessionShows {
  std::mutex mutex;
  std::vector<QelLocalSourceShowParameters> shows;
  int hides = 0;
};

class ResourceManagerInSession : public qel::test::SessionPairTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SessionPairTest::SetUp());
    // Encoders are made after this, from these settings: a camera that needs
    // 1 Mbps and whose cost lets a processor encode some 720p.
    settings.videoMinBitRate = 1000000;
    settings.pixelRateFactor = 2970;
    allocator = QelAllocatorGetDefault();
    QelStringConstructCStr(&id, "cam", allocator);
  }
  void TearDown() override {
    QelStringDestruct(&id);
    SessionPairTest::TearDown();
  }

  // Alice (with the manager) sends the camera to Bob; the room has told the
  // manager of the camera before the sender made its encoder.
  void Connect(TestSession& alice, TestSession& bob) {
    ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(alice.Gather());
    ASSERT_TRUE(bob.Gather());
    ASSERT_TRUE(alice.ConnectTo(bob));
    ASSERT_TRUE(bob.ConnectTo(alice));
    manager = QelClientMediaSessionGetResourceManager(alice.get());
    clock.Attach(manager);
    QelVideoSourceConstraints constraints;
    QelVideoSourceConstraintsConstruct(&constraints, allocator);
    ASSERT_TRUE(QelVideoSourceConstraintsSetSourceId(&constraints, &id));
    QelResourceManagerLocalSource local;
    QelResourceManagerLocalSourceConstruct(&local, &id, 1);
    ASSERT_TRUE(QelResourceManagerAddVideoSourceConstraints(manager, &constraints, &local));
    QelResourceManagerLocalSourceDestruct(&local);
    QelVideoSourceConstraintsDestruct(&constraints);
    ASSERT_TRUE(alice.SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x1234, 0));
    ASSERT_TRUE(bob.ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x1234, 0));
  }

  // Frames from Alice's camera until Bob has seen `total` in all.
  static void PushFrames(TestSession& alice, TestSession& bob, size_t total) {
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice.Encode("cam", QEL_SOURCETYPE_InteractiveVideo)) << i;
    }
    ASSERT_TRUE(bob.record().WaitFor([&](SessionRecord& r) { return r.frames.size() >= total; }))
        << bob.record().frames.size() << " frames";
  }

  QelUint64 PixelRate() {
    QelMutexLock(&manager->lock);
    const QelOperatingPoint p = manager->currentUpdate.videoSources.begin->operatingPoint;
    QelMutexUnlock(&manager->lock);
    return static_cast<QelUint64>(p.width) * p.height * (1000000000 / p.frameInterval);
  }

  QelAllocator* allocator = nullptr;
  QelString id{};
  QelResourceManager* manager = nullptr;
  qel::test::QelFakeManagerClock clock;
};

TEST_F(ResourceManagerInSession, ASqueezeStepsTheCameraDownAndReliefBackUp) {
  TestSession alice("alice", false, &registry, srtp, timers, allocator, true);
  TestSession bob("bob", false, &registry, srtp, timers, allocator);
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob));
  QelCodecPlugInInstance* encoder = QelClientMediaSessionGetEncoder(alice.get(), &id);
  ASSERT_NE(encoder, nullptr);
  qel::test::QelFakePacer* pacer = qel::test::QelFakeEncoderGetPacer(encoder);
  ASSERT_NE(pacer, nullptr);
  // The sender's encoder reached the manager, which (knowing the source for
  // a camera) set up its pacing and handed it the configuration it chose.
  ASSERT_FALSE(pacer->inputs.empty());
  EXPECT_TRUE(pacer->callback != nullptr);
  auto count = [&](QelUint kind) {
    size_t n = 0;
    for (const auto& input : pacer->inputs) n += input.kind == kind;
    return n;
  };
  EXPECT_EQ(1u, count(QEL_PACEINPUT_Setup));
  EXPECT_GE(count(QEL_PACEINPUT_Configuration), 1u);
  pacer->sourceId = "cam";
  ASSERT_NO_FATAL_FAILURE(PushFrames(alice, bob, 10));

  // The camera's range is 1 to 2 Mbps: a send estimate far above the
  // maximum is a relief, one under 60 % of the minimum a squeeze. The
  // session's own first estimate is low, so the camera starts small.
  const QelUint64 start = PixelRate();
  qel::test::QelDriveSendSamples(manager, &clock, 8000, 300000, 5000000);
  const QelUint64 relieved = PixelRate();
  EXPECT_GT(relieved, start);
  ASSERT_NO_FATAL_FAILURE(PushFrames(alice, bob, 20));
  const size_t configurations = count(QEL_PACEINPUT_Configuration);
  const size_t points = count(QEL_PACEINPUT_OperatingPoint);
  qel::test::QelDriveSendSamples(manager, &clock, 4000, 1000000, 300000);
  const QelUint64 squeezed = PixelRate();
  EXPECT_LT(squeezed, relieved);
  EXPECT_GT(count(QEL_PACEINPUT_OperatingPoint), points);
  EXPECT_GT(count(QEL_PACEINPUT_Configuration), configurations);
  ASSERT_NO_FATAL_FAILURE(PushFrames(alice, bob, 30));
  qel::test::QelDriveSendSamples(manager, &clock, 8000, 300000, 5000000);
  EXPECT_GT(PixelRate(), squeezed);
  ASSERT_NO_FATAL_FAILURE(PushFrames(alice, bob, 40));
  QelClientMediaSessionReleaseEncoder(encoder);
}

// What the session answers the manager comes from its senders: the camera's
// type, its encoder's cost and bit rates, its share of the send bandwidth.
TEST_F(ResourceManagerInSession, TheSessionTableAnswersFromTheSenders) {
  TestSession alice("alice", false, &registry, srtp, timers, allocator, true);
  TestSession bob("bob", false, &registry, srtp, timers, allocator);
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob));
  const QelResourceManagerSessionFunctions* table = manager->sessionFunctions;
  ASSERT_NE(table, nullptr);
  QelString other;
  QelStringConstructCStr(&other, "nobody", allocator);
  EXPECT_EQ(static_cast<QelUint>(QEL_SOURCETYPE_InteractiveVideo), QelResourceManagerGetSourceType(manager, &id));
  EXPECT_EQ(QEL_RESOURCE_MANAGER_UNKNOWN_SOURCE_TYPE, QelResourceManagerGetSourceType(manager, &other));
  EXPECT_EQ(2970u, table->getEncodeFactor(alice.get()));
  EXPECT_EQ(0u, table->getDecodeFactor(alice.get()));
  QelUint minimum = 0;
  QelUint maximum = 0;
  table->getSendBitrateSums(alice.get(), &minimum, &maximum);
  EXPECT_EQ(1000000u, minimum);
  EXPECT_EQ(2000000u, maximum);
  EXPECT_EQ(1000000u, table->getEncoderMinBitrate(alice.get(), &id));
  EXPECT_EQ(0u, table->getEncoderMinBitrate(alice.get(), &other));
  QelClientMediaSessionReallocateBandwidth(alice.get());
  const QelUint target = table->getTargetEncodeBitrate(alice.get(), &id);
  EXPECT_NE(0u, target);
  EXPECT_EQ(QelClientMediaSessionGetAllocatedBitRate(alice.get(), &id), target);
  EXPECT_EQ(0u, table->getTargetEncodeBitrate(alice.get(), &other));
  // A sender whose encoder is gone has no ceiling: the maximum saturates.
  QelClientMediaSessionStopEncoder(alice.get(), &id);
  table->getSendBitrateSums(alice.get(), &minimum, &maximum);
  EXPECT_EQ(0u, minimum);
  EXPECT_EQ(0xFFFFFFFFu, maximum);
  QelStringDestruct(&other);
}

// With the camera's encoder gone, a solve has no encoder to hand settings to;
// a new encoder is reported as a change and gets pacing again.
TEST_F(ResourceManagerInSession, ALostEncoderGetsNothingUntilItsSuccessorComes) {
  TestSession alice("alice", false, &registry, srtp, timers, allocator, true);
  TestSession bob("bob", false, &registry, srtp, timers, allocator);
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob));
  QelClientMediaSessionStopEncoder(alice.get(), &id);
  {
    QelMutexLock(&manager->lock);
    EXPECT_EQ(nullptr, (*manager->localSources.begin)->encoder);
    EXPECT_EQ(QEL_ENCODERSTATE_Lost, (*manager->localSources.begin)->encoderState);
    QelMutexUnlock(&manager->lock);
  }
  // A squeeze solves again; under ASan a settings hand-over to the freed
  // encoder would fail here.
  qel::test::QelDriveSendSamples(manager, &clock, 4000, 1000000, 300000);
  QelMediaCodec codec;
  QelUint payloadType = 0;
  ASSERT_TRUE(alice.LineCodec("FAKEV", &codec, &payloadType));
  ASSERT_TRUE(QelClientMediaSessionSelectCodec(alice.get(), &id, &codec, payloadType));
  QelMediaCodecDestruct(&codec);
  QelCodecPlugInInstance* successor = QelClientMediaSessionGetEncoder(alice.get(), &id);
  ASSERT_NE(successor, nullptr);
  qel::test::QelFakePacer* pacer = qel::test::QelFakeEncoderGetPacer(successor);
  ASSERT_NE(pacer, nullptr);
  ASSERT_FALSE(pacer->inputs.empty());
  EXPECT_EQ(static_cast<QelUint>(QEL_PACEINPUT_Setup), pacer->inputs.front().kind);
  EXPECT_TRUE(pacer->inputs.front().withCallback);
  QelMutexLock(&manager->lock);
  EXPECT_EQ(successor, (*manager->localSources.begin)->encoder);
  QelMutexUnlock(&manager->lock);
  QelClientMediaSessionReleaseEncoder(successor);
}

// Bob asks Alice to show her camera with parameters: the show listeners get
// them, the manager keeps them and the camera's encoder is handed a copy; a
// hide reaches the hide listeners.
TEST_F(ResourceManagerInSession, ShowRequestsFromTheFarEndReachListenersManagerAndEncoder) {
  TestSession alice("alice", false, &registry, srtp, timers, allocator, true);
  TestSession bob("bob", false, &registry, srtp, timers, allocator);
  ASSERT_NO_FATAL_FAILURE(Connect(alice, bob));
  ResourceSessionShows heard;
  QelClientMediaSessionListenersAddSourceShow(
      QelClientMediaSessionGetListeners(alice.get()),
      [](QelClientMediaSession*, const QelString*, const QelLocalSourceShowParameters* parameters, void* data) {
        auto* shows = static_cast<ResourceSessionShows*>(data);
        std::lock_guard<std::mutex> lock(shows->mutex);
        shows->shows.push_back(*parameters);
      },
      &heard);
  QelClientMediaSessionListenersAddSourceHide(
      QelClientMediaSessionGetListeners(alice.get()),
      [](QelClientMediaSession*, const QelString*, void* data) {
        auto* shows = static_cast<ResourceSessionShows*>(data);
        std::lock_guard<std::mutex> lock(shows->mutex);
        ++shows->hides;
      },
      &heard);
  QelLocalSourceShowParameters show{};
  show.mask = (1u << 0) | (1u << 1) | (1u << 5);
  show.words[0] = 3;    // preference
  show.words[1] = 640;  // two-word group
  show.words[2] = 360;
  show.words[6] = 15;  // two-word group
  show.words[7] = 30;
  show.words[4] = 99;  // group 3 is absent: not sent
  ASSERT_TRUE(QelClientMediaSessionShowSource(bob.get(), &id, &show));
  auto settled = [&](auto predicate) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(heard.mutex);
        if (predicate()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  QelCodecPlugInInstance* encoder = QelClientMediaSessionGetEncoder(alice.get(), &id);
  ASSERT_NE(encoder, nullptr);
  // The encoder is the last to hear of it: listeners, then the manager, then the encoder.
  ASSERT_TRUE(
      settled([&] { return !heard.shows.empty() && qel::test::QelFakeEncoderGetServerParams(encoder) != nullptr; }));
  QelLocalSourceShowParameters expected = show;
  expected.words[4] = 0;
  EXPECT_TRUE(QelLocalSourceShowParametersEqual(&expected, &heard.shows.front()));
  QelMutexLock(&manager->lock);
  EXPECT_TRUE(QelLocalSourceShowParametersEqual(&expected, &(*manager->localSources.begin)->show));
  QelMutexUnlock(&manager->lock);
  const auto* handed =
      static_cast<const QelLocalSourceShowParameters*>(qel::test::QelFakeEncoderGetServerParams(encoder));
  EXPECT_TRUE(QelLocalSourceShowParametersEqual(&expected, handed));
  QelClientMediaSessionReleaseEncoder(encoder);

  ASSERT_TRUE(QelClientMediaSessionHideSource(bob.get(), &id));
  ASSERT_TRUE(settled([&] { return heard.hides == 1; }));
}

// The items on the wire: present groups in mask order, both words of a pair,
// enable last; a pair counts only when both halves came, and a request
// without enable is refused.
using ShowWire = std::vector<std::pair<QelInt, QelUint64>>;

ShowWire ShowItemsOf(const QelVector_QelRtcpShowParameter* items) {
  ShowWire wire;
  for (const QelRtcpShowParameter* item = items->begin; item != items->end; ++item) {
    wire.emplace_back(item->type, item->value);
  }
  return wire;
}

TEST_F(ResourceManagerInSession, ShowItemsArePresentGroupsInMaskOrderThenEnable) {
  QelLocalSourceShowParameters show{};
  show.mask = (1u << 8) | (1u << 1);
  show.words[1] = 1280;
  show.words[2] = 720;
  show.words[3] = 55;  // group 2 absent
  show.words[10] = 7;
  QelVector_QelRtcpShowParameter items;
  QelVector_QelRtcpShowParameterConstructDefault(&items, QelAllocatorGetDefault());
  ASSERT_TRUE(QelClientMediaSessionEncodeShowItems(&show, &items));
  EXPECT_EQ((ShowWire{{3, 1280}, {4, 720}, {12, 7}, {1, 1}}), ShowItemsOf(&items));
  QelVector_QelRtcpShowParameterClear(&items);
  ASSERT_TRUE(QelClientMediaSessionEncodeShowItems(nullptr, &items));
  EXPECT_EQ((ShowWire{{1, 1}}), ShowItemsOf(&items));
  QelVector_QelRtcpShowParameterDestruct(&items);
}

TEST_F(ResourceManagerInSession, ShowItemsDecode) {
  struct Case {
    ShowWire wire;
    bool accepted;
    bool enable;
    QelUint mask;
  };
  const Case cases[] = {
      {{{2, 4}, {1, 1}}, true, true, 1u << 0},
      {{{3, 5}, {1, 1}}, true, true, 0},  // half a pair
      {{{9, 2}, {8, 1}, {10, 3}, {1, 0}}, true, false, (1u << 5) | (1u << 6)},
      {{{2, 4}}, false, false, 1u << 0},   // no enable
      {{{13, 4}, {1, 1}}, true, true, 0},  // a kind this end does not read
  };
  for (const Case& c : cases) {
    QelVector_QelRtcpShowParameter items;
    QelVector_QelRtcpShowParameterConstructDefault(&items, QelAllocatorGetDefault());
    for (const auto& [kind, value] : c.wire) {
      const QelRtcpShowParameter item{kind, value};
      ASSERT_TRUE(QelVector_QelRtcpShowParameterPushBack(&items, &item));
    }
    QelLocalSourceShowParameters show;
    QelBool enable = false;
    EXPECT_EQ(c.accepted, static_cast<bool>(QelClientMediaSessionDecodeShowItems(&items, &show, &enable)));
    EXPECT_EQ(c.enable, static_cast<bool>(enable));
    EXPECT_EQ(c.mask, show.mask);
    QelVector_QelRtcpShowParameterDestruct(&items);
  }
}

}  // namespace
