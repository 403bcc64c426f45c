// A timer manager on a test clock: time moves only when a test advances it,
// and the timers due then run on the test's thread.
#pragma once

#include "Os/QelTimer.h"

#include <gtest/gtest.h>

namespace qel::test {

class ManualTimers {
 public:
  // `capacity`: how many timers may be armed at once.
  ManualTimers(QelAllocator* allocator, QelSizeT capacity) {
    EXPECT_NE(QelTimerManagerConstruct(&manager_, capacity, 1, allocator), nullptr);
    QelTimerManagerSetClock(&manager_, &ReadClock, &clock_);
  }
  ~ManualTimers() { QelTimerManagerDestruct(&manager_); }
  ManualTimers(const ManualTimers&) = delete;
  ManualTimers& operator=(const ManualTimers&) = delete;

  QelTimerManager* Manager() { return &manager_; }
  QelTime Now() const { return clock_; }
  void Advance(QelTime seconds) { AdvanceNanoseconds(seconds * 1'000'000'000); }
  void AdvanceNanoseconds(QelTime nanoseconds) {
    clock_ += nanoseconds;
    QelTimerManagerExecute(&manager_, 0);
  }

 private:
  static QelTime ReadClock(void* data) { return *static_cast<QelTime*>(data); }

  QelTimerManager manager_;
  QelTime clock_ = 1'000'000'000;
};

}  // namespace qel::test
