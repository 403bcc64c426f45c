// The shaper on a real timer thread, fed from several threads: every packet
// leaves exactly once (sent or dropped), and destroying the shaper from its
// own send callback on the timer thread is safe. Waits are bounded; nothing
// here measures time.
#include "Rtp/Tests/QelRateShaperTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using namespace qel::test;

class ShaperThreadTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelTimerManagerThreaded timers{};
  std::atomic<QelUint> sent{0};
  std::atomic<QelUint> dropped{0};

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr,
              QelTimerManagerConstructThreaded(&timers, "ShaperTest", QelThreadGetNormalPriority(), 1, allocator));
  }
  void TearDown() override {
    QelTimerManagerThreadedStop(&timers);
    QelTimerManagerDestructThreaded(&timers);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  static QelBool Send(void* context, void*, QelUint, QelUint) {
    static_cast<ShaperThreadTest*>(context)->sent++;
    return true;
  }
  static void Drop(void* context, void*) { static_cast<ShaperThreadTest*>(context)->dropped++; }
};

TEST_F(ShaperThreadTest, FeedsFromSeveralThreadsAllLeaveOnceConcurrency) {
  QelRateShaper shaper;
  const QelRateShaperConfig config = InteractiveVideoConfig(4000);
  ASSERT_NE(nullptr, QelRateShaperConstruct(&shaper, &config, QelTimerManagerThreadedGetManager(&timers), this, &Send,
                                            &Drop, allocator));
  QelRateShaperSetAvailableBandwidth(&shaper, 50000000);
  constexpr QelUint kThreads = 3;
  constexpr QelUint kPackets = 600;
  std::atomic<QelUint> accepted{0};
  std::vector<std::thread> feeders;
  for (QelUint t = 0; t < kThreads; ++t) {
    feeders.emplace_back([&, t] {
      for (QelUint i = 0; i < kPackets; ++i) {
        const QelUint queue = i % 3;
        if (QelRateShaperFeed(&shaper, nullptr, 500, i, static_cast<QelUint16>(i), queue, i % 2, t)) accepted++;
        if (i % 50 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& feeder : feeders) feeder.join();
  EXPECT_EQ(kThreads * kPackets, accepted.load());
  EXPECT_TRUE(WaitFor([&] { return sent + dropped == accepted; }));
  QelRateShaperDestruct(&shaper);
  EXPECT_EQ(accepted.load(), sent + dropped);
}

struct SelfDestroying {
  QelRateShaper* shaper;
  std::atomic<QelUint> sent{0};
  std::atomic<QelUint> dropped{0};
  std::atomic<bool> destroyed{false};
  static QelBool Send(void* context, void*, QelUint, QelUint) {
    auto* self = static_cast<SelfDestroying*>(context);
    if (self->sent++ == 2) {
      QelRateShaperDestruct(self->shaper);
      self->destroyed = true;
    }
    return true;
  }
  static void Drop(void* context, void*) { static_cast<SelfDestroying*>(context)->dropped++; }
};

TEST_F(ShaperThreadTest, DestroyedFromItsOwnSendCallbackConcurrency) {
  auto* shaper = static_cast<QelRateShaper*>(QelAllocatorAllocate(allocator, sizeof(QelRateShaper)));
  SelfDestroying owner;
  owner.shaper = shaper;
  const QelRateShaperConfig config = InteractiveVideoConfig();
  ASSERT_NE(nullptr, QelRateShaperConstruct(shaper, &config, QelTimerManagerThreadedGetManager(&timers), &owner,
                                            &SelfDestroying::Send, &SelfDestroying::Drop, allocator));
  // Nothing leaves before every packet is queued: the owner never feeds a shaper being destroyed.
  QelRateShaperSetAvailableBandwidth(shaper, 0);
  for (QelUint i = 0; i < 10; ++i) ASSERT_TRUE(QelRateShaperFeed(shaper, nullptr, 100, i, i, 1, 1, 1));
  QelRateShaperSetAvailableBandwidth(shaper, 100000000);
  ASSERT_TRUE(WaitFor([&] { return owner.destroyed.load(); }));
  // Poisoned, then freed: a timer run that touched the shaper again would show under the sanitizer.
  std::memset(static_cast<void*>(shaper), 0xa5, sizeof *shaper);
  QelAllocatorDeallocate(allocator, shaper, sizeof(QelRateShaper));
  EXPECT_EQ(3u, owner.sent.load());
  EXPECT_EQ(7u, owner.dropped.load());
}

// A flush drops while another thread configures the shaper: the drop
// callback waits (bounded) for that thread, which blocks until the flush
// ends if the flush drops under the shaper's lock (an owner's feed takes its
// own lock, then the shaper's; its drop callback takes the owner's lock).
TEST_F(ShaperThreadTest, FlushDropsWithTheShaperLockReleasedConcurrency) {
  QelRateShaper shaper;
  struct Owner {
    QelRateShaper* shaper;
    std::thread configurer;
    std::atomic<QelUint> dropped{0};
    std::atomic<bool> configured{false};
    std::atomic<bool> waitedInVain{false};
    static QelBool Send(void*, void*, QelUint, QelUint) { return true; }
    static void Drop(void* context, void*) {
      auto* owner = static_cast<Owner*>(context);
      if (owner->dropped++ != 0) return;
      owner->configurer = std::thread([owner] {
        QelRateShaperSetDropThresholdBase(owner->shaper, 300);
        owner->configured = true;
      });
      if (!WaitFor([&] { return owner->configured.load(); })) owner->waitedInVain = true;
    }
  } owner;
  owner.shaper = &shaper;
  // Timers that run only when polled: every drop is the flush's own.
  QelTimerManager manual{};
  ASSERT_NE(nullptr, QelTimerManagerConstruct(&manual, 16, 1, allocator));
  const QelRateShaperConfig config = InteractiveVideoConfig();
  ASSERT_NE(nullptr, QelRateShaperConstruct(&shaper, &config, &manual, &owner, &Owner::Send, &Owner::Drop, allocator));
  QelRateShaperSetAvailableBandwidth(&shaper, 0);
  for (QelUint i = 0; i < 4; ++i) ASSERT_TRUE(QelRateShaperFeed(&shaper, nullptr, 100, i, i, 1, 1, 1));
  QelRateShaperFlush(&shaper);
  ASSERT_TRUE(owner.configurer.joinable());
  owner.configurer.join();
  EXPECT_EQ(4u, owner.dropped.load());
  EXPECT_FALSE(owner.waitedInVain.load());
  QelRateShaperDestruct(&shaper);
  QelTimerManagerDestruct(&manual);
}

}  // namespace
