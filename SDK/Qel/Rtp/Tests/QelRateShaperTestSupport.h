// A rate shaper on a manual clock whose timer never fires by itself: tests
// run the pacing callback at the times the shaper armed it for.
#pragma once

#include "Rtp/Tests/QelRateTestSupport.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qel::test {

// The interactive-video configuration of the media session.
inline QelRateShaperConfig InteractiveVideoConfig(QelUint queueSize = 2000) {
  return QelRateShaperConfig{queueSize, {4294967295u, 4294967295u, 200, 150, 120, 100, 80, 60}, false, 2, 2000, true};
}

class ShaperTest : public RateTest {
 protected:
  struct Sent {
    QelUint id;
    QelUint queue;
    QelTime time;
  };

  CountingAllocator allocator;
  QelTimerManager manager{};
  QelRateShaper shaper{};
  ManualClock clock;
  std::vector<Sent> sent;
  std::vector<QelUint> dropped;
  std::function<void()> onSend;  // runs inside the send callback
  bool built = false;

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelTimerManagerConstruct(&manager, 16, 1, allocator));
  }
  void TearDown() override {
    if (built) QelRateShaperDestruct(&shaper);
    QelTimerManagerDestruct(&manager);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  void Build(const QelRateShaperConfig& config, QelUint bandwidth) {
    ASSERT_NE(nullptr, QelRateShaperConstruct(&shaper, &config, &manager, this, &SendPacket, &DropPacket, allocator));
    built = true;
    QelRateShaperSetClock(&shaper, &ManualClock::Read, &clock);
    QelRateShaperSetAvailableBandwidth(&shaper, bandwidth);
  }
  bool Feed(QelUint id, QelUint length, QelUint rtpTimestamp, QelUint queue = QEL_RATESHAPERQUEUE_Normal,
            QelUint category = 2, QelUint source = 1) {
    return QelRateShaperFeed(&shaper, Packet(id), length, rtpTimestamp, static_cast<QelUint16>(id), queue, category,
                             source);
  }
  // One timer run at the time the timer was armed for.
  void Fire() {
    clock.now = std::max(clock.now, shaper.lastScheduledExpiry);
    QelRateShaperOnTimer(&shaper.timer, &shaper);
  }
  // Timer runs until the shaper goes idle or the clock passes the limit.
  void RunUntil(QelTime limit) {
    while (shaper.timerRunning && shaper.lastScheduledExpiry <= limit) Fire();
  }
  static void* Packet(QelUint id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
  static QelUint Id(void* packet) { return static_cast<QelUint>(reinterpret_cast<std::uintptr_t>(packet)); }

 private:
  static QelBool SendPacket(void* context, void* packet, QelUint queue, QelUint) {
    auto* self = static_cast<ShaperTest*>(context);
    self->sent.push_back({Id(packet), queue, self->clock.now});
    if (self->onSend) self->onSend();
    return true;
  }
  static void DropPacket(void* context, void* packet) {
    static_cast<ShaperTest*>(context)->dropped.push_back(Id(packet));
  }
};

}  // namespace qel::test
