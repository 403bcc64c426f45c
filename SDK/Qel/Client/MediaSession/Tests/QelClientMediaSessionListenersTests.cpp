#include "MediaSession/QelClientMediaSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

// Each call is written down as "<event>:<listener>".
using ListenersLog = std::vector<std::string>;

struct ListenersTag {
  ListenersLog* log;
  const char* name;
};

void ListenersRecord(void* userData, const char* event) {
  auto* tag = static_cast<ListenersTag*>(userData);
  tag->log->push_back(std::string(event) + ":" + tag->name);
}

void ListenersOnCodec(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance*,
                      void* userData, void*) {
  ListenersRecord(userData, "codec");
}
void ListenersOnBandwidth(QelClientMediaSession*, QelInt, void* userData) { ListenersRecord(userData, "bandwidth"); }
void ListenersOnShow(QelClientMediaSession*, const QelString*, const QelLocalSourceShowParameters*, void* userData) {
  ListenersRecord(userData, "show");
}
void ListenersOnHide(QelClientMediaSession*, const QelString*, void* userData) { ListenersRecord(userData, "hide"); }

struct ListenersFixture : ::testing::Test {
  void SetUp() override {
    QelClientMediaSessionListenersConstruct(&listeners, allocator);
    ASSERT_NE(nullptr, QelUsageGuardConstruct(&guard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator));
    QelStringConstructCStr(&sourceId, "camera", allocator);
  }
  void TearDown() override {
    QelStringDestruct(&sourceId);
    QelUsageGuardDestruct(&guard);
    QelClientMediaSessionListenersDestruct(&listeners);
  }
  void AddEverywhere(ListenersTag* tag) {
    QelClientMediaSessionListenersAddEncoderCreated(&listeners, ListenersOnCodec, tag);
    QelClientMediaSessionListenersAddEncoderDestroyed(&listeners, ListenersOnCodec, tag);
    QelClientMediaSessionListenersAddDecoderCreated(&listeners, ListenersOnCodec, tag);
    QelClientMediaSessionListenersAddDecoderDestroyed(&listeners, ListenersOnCodec, tag);
    QelClientMediaSessionListenersAddSourceShow(&listeners, ListenersOnShow, tag);
    QelClientMediaSessionListenersAddSourceHide(&listeners, ListenersOnHide, tag);
  }
  // Raises every event once.
  void RaiseAll() {
    QelClientMediaSessionListenersNotifyEncoderCreated(&listeners, &guard, nullptr, nullptr, 1, nullptr, nullptr);
    QelClientMediaSessionListenersNotifyEncoderDestroyed(&listeners, &guard, nullptr, nullptr, 1, nullptr, nullptr);
    QelClientMediaSessionListenersNotifyDecoderCreated(&listeners, &guard, nullptr, nullptr, 2, nullptr, nullptr);
    QelClientMediaSessionListenersNotifyDecoderDestroyed(&listeners, &guard, nullptr, nullptr, 2, nullptr, nullptr);
    QelClientMediaSessionListenersNotifySendBandwidth(&listeners, nullptr, 1000);
    QelClientMediaSessionListenersNotifyRecvBandwidth(&listeners, nullptr, -1);
    QelClientMediaSessionListenersNotifySourceShow(&listeners, nullptr, &sourceId, nullptr);
    QelClientMediaSessionListenersNotifySourceHide(&listeners, nullptr, &sourceId);
  }
  CountingAllocator allocator;
  QelClientMediaSessionListeners listeners;
  QelUsageGuard guard;
  QelString sourceId;
  ListenersLog log;
};

TEST_F(ListenersFixture, NoListenersNoEffect) {
  RaiseAll();
  EXPECT_TRUE(log.empty());
}

TEST_F(ListenersFixture, ListenersAreCalledInTheOrderTheyCame) {
  ListenersTag room{&log, "room"};
  ListenersTag call{&log, "call"};
  AddEverywhere(&room);
  AddEverywhere(&call);
  RaiseAll();
  const ListenersLog expected = {"codec:room", "codec:call", "codec:room", "codec:call", "codec:room", "codec:call",
                                 "codec:room", "codec:call", "show:room",  "show:call",  "hide:room",  "hide:call"};
  EXPECT_EQ(expected, log);
}

// The codec lists race with the session's stop; the packet-driven lists do not.
TEST_F(ListenersFixture, AStoppedGuardSilencesOnlyTheCodecLists) {
  ListenersTag room{&log, "room"};
  AddEverywhere(&room);
  QelClientMediaSessionSendBandwidthListener bandwidth = {ListenersOnBandwidth, &room};
  ASSERT_TRUE(QelVector_QelClientMediaSessionSendBandwidthListenerPushBack(&listeners.sendBandwidth, &bandwidth));
  ASSERT_TRUE(QelUsageGuardStop(&guard));
  RaiseAll();
  EXPECT_EQ((ListenersLog{"bandwidth:room", "show:room", "hide:room"}), log);
}

TEST_F(ListenersFixture, ANullCallbackIsSkipped) {
  ListenersTag room{&log, "room"};
  QelClientMediaSessionListenersAddEncoderCreated(&listeners, nullptr, &room);
  QelClientMediaSessionListenersAddEncoderCreated(&listeners, ListenersOnCodec, &room);
  QelClientMediaSessionListenersAddSourceHide(&listeners, nullptr, &room);
  QelClientMediaSessionListenersAddSourceHide(&listeners, ListenersOnHide, &room);
  RaiseAll();
  EXPECT_EQ((ListenersLog{"codec:room", "hide:room"}), log);
}

// A callback runs inside a use of the guard, so a stop on another thread
// waits for it.
TEST_F(ListenersFixture, ACodecCallbackHoldsOffTheStop) {
  struct Held {
    QelUsageGuard* guard;
    std::thread stopper;
    bool stoppedInside = true;
  } held{&guard, {}, true};
  QelClientMediaSessionListenersAddDecoderCreated(
      &listeners,
      [](QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance*, void* userData, void*) {
        auto* h = static_cast<Held*>(userData);
        h->stopper = std::thread([h] { QelUsageGuardStop(h->guard); });
        // Wait until the stop has begun: from then on no new use is granted.
        while (QelUsageGuardAcquire(h->guard)) {
          QelUsageGuardRelease(h->guard);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qel::MutexLock lock(&h->guard->lock);
        h->stoppedInside = h->guard->state == QEL_USAGEGUARDSTATE_Stopped;
      },
      &held);
  QelClientMediaSessionListenersNotifyDecoderCreated(&listeners, &guard, nullptr, nullptr, 0, nullptr, nullptr);
  held.stopper.join();
  EXPECT_EQ(QEL_USAGEGUARDSTATE_Stopped, guard.state);
  // The stop had begun inside the callback but could not finish before it returned.
  EXPECT_FALSE(held.stoppedInside);
}

TEST(ClientMediaSessionListeners, AnAppendWithoutMemoryLeavesTheListAsItWas) {
  RefusingAllocator allocator;
  QelClientMediaSessionListeners listeners;
  QelClientMediaSessionListenersConstruct(&listeners, allocator);
  int marker = 0;
  QelClientMediaSessionListenersAddSourceHide(&listeners, ListenersOnHide, &marker);
  QelClientMediaSessionListenersAddSourceHide(&listeners, ListenersOnHide, &marker);
  allocator.RefuseAbove(0);
  QelClientMediaSessionListenersAddSourceHide(&listeners, ListenersOnHide, &marker);
  EXPECT_EQ(2u, QelVector_QelClientMediaSessionSourceHideListenerSize(&listeners.sourceHide));
  allocator.RefuseAbove(RefusingAllocator::kNoLimit);
  QelClientMediaSessionListenersDestruct(&listeners);
}

}  // namespace
