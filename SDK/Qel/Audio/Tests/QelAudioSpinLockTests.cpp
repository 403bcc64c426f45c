// The audio spin lock: construction limits, try-lock and unlock results, and
// mutual exclusion between contending threads; also the timing statistic.
#include "Audio/QelAudioSpinLock.h"
#include "Audio/QelAudioTimingAnalysis.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>
#include <vector>

namespace {

TEST(AudioSpinLock, RefusesABackOffOfZeroOrLess) {
  QelAudioSpinLock lock;
  EXPECT_EQ(nullptr, QelAudioSpinLockConstruct(&lock, 0));
  EXPECT_EQ(nullptr, QelAudioSpinLockConstruct(&lock, -1));
  EXPECT_EQ(&lock, QelAudioSpinLockConstruct(&lock, 1000));
}

TEST(AudioSpinLock, TryLockAndUnlockReportTheState) {
  QelAudioSpinLock lock;
  ASSERT_NE(nullptr, QelAudioSpinLockConstruct(&lock, 1000));
  EXPECT_FALSE(QelAudioSpinLockUnlock(&lock));
  EXPECT_TRUE(QelAudioSpinLockTryLock(&lock));
  EXPECT_FALSE(QelAudioSpinLockTryLock(&lock));
  EXPECT_TRUE(QelAudioSpinLockUnlock(&lock));
  QelAudioSpinLockLock(&lock);
  EXPECT_FALSE(QelAudioSpinLockTryLock(&lock));
  EXPECT_TRUE(QelAudioSpinLockUnlock(&lock));
  QelAudioSpinLockDestruct(&lock);
}

TEST(AudioSpinLock, ExcludesContendingThreads) {
  QelAudioSpinLock lock;
  ASSERT_NE(nullptr, QelAudioSpinLockConstruct(&lock, 100000));
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        QelAudioSpinLockLock(&lock);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        QelAudioSpinLockUnlock(&lock);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(8000, counter);
}

TEST(AudioTimingAnalysis, KeepsMinimumMaximumAndTotal) {
  qel::test::CountingAllocator allocator;
  QelAudioTimingAnalysis analysis;
  ASSERT_NE(nullptr, QelAudioTimingAnalysisConstruct(&analysis, "encode", allocator));
  EXPECT_EQ(FLT_MAX, analysis.minimum);
  QelAudioTimingAnalysisPrintAnalysis(&analysis);
  QelAudioTimingAnalysisAddTime(&analysis, 5000);
  QelAudioTimingAnalysisAddTime(&analysis, 1500);
  QelAudioTimingAnalysisAddTime(&analysis, 9999);
  EXPECT_EQ(1.0f, analysis.minimum);
  EXPECT_EQ(9.0f, analysis.maximum);
  EXPECT_EQ(15.0f, analysis.total);
  EXPECT_EQ(3u, analysis.count);
  QelAudioTimingAnalysisPrintAnalysis(&analysis);
  QelAudioTimingAnalysisReset(&analysis);
  EXPECT_EQ(0u, analysis.count);
  EXPECT_EQ(FLT_MIN, analysis.maximum);
  QelAudioTimingAnalysisDestruct(&analysis);
  allocator.ExpectNoLeaks();
}

}  // namespace
