// Helpers of the rate-control tests: a fixture that starts the rate modules
// and records the log, and a clock the tests move by hand.
#pragma once

#include "Rtp/Tests/QelRtpTestSupport.h"

namespace qel::test {

constexpr QelTime kMs = 1000000;
constexpr QelTime kUs = 1000;
constexpr QelTime kS = 1000000000;

class RateTest : public RtpTest {
 protected:
  void SetUp() override {
    RtpTest::SetUp();
    ASSERT_TRUE(QelRateShaperInitialize());
    ASSERT_TRUE(QelBandwidthAdjustmentInitialize());
  }
  void TearDown() override {
    QelBandwidthAdjustmentUninitialize();
    QelRateShaperUninitialize();
    RtpTest::TearDown();
  }
};

// A clock that stands still until moved; starts well away from 0, which the
// shaper reads as "no time".
struct ManualClock {
  QelTime now = 100 * kS;
  static QelTime Read(void* context) { return static_cast<ManualClock*>(context)->now; }
};

}  // namespace qel::test
