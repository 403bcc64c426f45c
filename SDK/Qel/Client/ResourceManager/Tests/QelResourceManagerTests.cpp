#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ResourceManagerTest : public qel::test::ResourceManagerModuleTest {
 protected:
  qel::test::CountingAllocator allocator_;
};

TEST_F(ResourceManagerTest, StartAndStopAreIdempotentEnabledOrNot) {
  for (const bool enabled : {true, false}) {
    QelResourceManager manager;
    ASSERT_NE(QelResourceManagerConstruct(&manager, enabled, nullptr, nullptr, allocator_), nullptr);
    EXPECT_EQ(QelResourceManagerIsEnabled(&manager), enabled);
    EXPECT_EQ(manager.threadState, QEL_RESOURCEMANAGERTHREAD_Stopped);
    EXPECT_TRUE(QelResourceManagerStop(&manager));  // stopped: nothing to do
    ASSERT_TRUE(QelResourceManagerStart(&manager));
    const pthread_t thread = manager.thread.handle;
    EXPECT_TRUE(QelResourceManagerStart(&manager));
    EXPECT_TRUE(pthread_equal(thread, manager.thread.handle));
    EXPECT_TRUE(QelResourceManagerStop(&manager));
    EXPECT_TRUE(QelResourceManagerStop(&manager));
    EXPECT_EQ(manager.threadState, QEL_RESOURCEMANAGERTHREAD_Stopped);
    ASSERT_TRUE(QelResourceManagerStart(&manager));  // again after a stop
    QelResourceManagerDestruct(&manager);            // stops it
  }
}

TEST_F(ResourceManagerTest, StopResetsWhatTheRunCollected) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  EXPECT_EQ(manager.sinkCountSamples[0], 100u);
  // Stopped: a stop resets nothing.
  QelResourceManagerAddSendSample(&manager, 1000, 900);
  QelResourceManagerConstraintsSetMaxSinkCount(&manager.constraints, 3);
  QelResourceManagerStop(&manager);
  EXPECT_EQ(manager.sendSampleIndex, 1u);
  ASSERT_TRUE(QelResourceManagerStart(&manager));
  QelResourceManagerSetMonitorEnabled(&manager, false, true);
  QelResourceManagerStop(&manager);
  EXPECT_EQ(manager.sendSampleIndex, 0u);
  EXPECT_EQ(manager.sendSamples[0].used, 0u);
  EXPECT_EQ(manager.sendMonitorState, 0);
  EXPECT_EQ(manager.cpuUsage, -1);
  EXPECT_EQ(manager.sinkCountSamples[0], 0xFFFFFFFFu);
  EXPECT_FALSE(QelBitSetIsSet(&manager.constraints.setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT));
  EXPECT_EQ(QelVector_QelOperatingPointSize(&manager.constraints.ladder16x9), 44u);
  QelResourceManagerDestruct(&manager);
}

TEST_F(ResourceManagerTest, StartDuringAStopWaitsForIt) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, false, nullptr, nullptr, allocator_), nullptr);
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(QelResourceManagerStart(&manager));
    std::atomic<bool> started{false};
    std::thread starter([&] { started = QelResourceManagerStart(&manager); });
    QelResourceManagerStop(&manager);
    starter.join();
    EXPECT_TRUE(started);
    // Whichever came first, the manager ends running or stopped, never stopping.
    EXPECT_NE(manager.threadState, QEL_RESOURCEMANAGERTHREAD_Stopping);
    QelResourceManagerStop(&manager);
  }
  QelResourceManagerDestruct(&manager);
}

TEST_F(ResourceManagerTest, BandwidthRingsWrapAtAThousand) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  QelResourceManagerAddSendSample(&manager, -1, 5);
  QelResourceManagerAddRecvSample(&manager, -1, 5);
  EXPECT_EQ(manager.sendSamples[0].available, 0u);
  EXPECT_EQ(manager.recvSamples[0].available, 0xFFFFFFFFu);
  EXPECT_NE(manager.sendSamples[0].time, 0);
  for (int i = 1; i < 1000; ++i) QelResourceManagerAddSendSample(&manager, 100, static_cast<QelUint>(i));
  EXPECT_EQ(manager.sendSampleIndex, 0u);
  QelResourceManagerAddSendSample(&manager, 100, 1001);
  EXPECT_EQ(manager.sendSampleIndex, 1u);
  EXPECT_EQ(manager.sendSamples[0].used, 1001u);
  QelResourceManagerDestruct(&manager);
}

TEST_F(ResourceManagerTest, AverageCpuUsageOfTheValidSamples) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  EXPECT_EQ(QelResourceManagerGetAverageCpuUsage(&manager), 0u);
  manager.config.cpu.cpuSampleCount = 3;
  manager.cpuSamples[0] = 60;
  manager.cpuSamples[2] = 90;
  manager.cpuSamples[3] = 10;  // beyond the sample count
  EXPECT_EQ(QelResourceManagerGetAverageCpuUsage(&manager), 75u);
  manager.config.cpu.cpuSampleCount = 0;
  EXPECT_EQ(QelResourceManagerGetAverageCpuUsage(&manager), 0u);
  QelResourceManagerDestruct(&manager);
}

TEST_F(ResourceManagerTest, ConfigurationsOutOfRangeAreRefused) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  config.cpu.cpuSampleCount = 101;
  QelResourceManager manager;
  EXPECT_EQ(QelResourceManagerConstruct(&manager, true, &config, nullptr, allocator_), nullptr);
  QelResourceManagerConfigConstructDefault(&config);
  config.codec.ladderHeightStep = 0;
  EXPECT_EQ(QelResourceManagerConstruct(&manager, true, &config, nullptr, allocator_), nullptr);
  allocator_.ExpectNoLeaks();
}

TEST_F(ResourceManagerTest, MonitorEnablingMovesOnlyFromIdle) {
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, allocator_), nullptr);
  QelResourceManagerSetMonitorEnabled(&manager, true, true);
  EXPECT_EQ(manager.recvMonitorState, 1);
  EXPECT_NE(manager.recvMonitorEnableTime, 0);
  manager.recvMonitorState = 2;
  QelResourceManagerSetMonitorEnabled(&manager, true, true);
  EXPECT_EQ(manager.recvMonitorState, 2);
  QelResourceManagerSetMonitorEnabled(&manager, true, false);
  EXPECT_EQ(manager.recvMonitorState, 0);
  EXPECT_EQ(manager.sendMonitorState, 0);
  QelResourceManagerDestruct(&manager);
}

TEST(ResourceManagerPeriod, CommonPeriod) {
  const struct {
    std::vector<QelUint> periods;
    QelUint expected;
  } cases[] = {{{1000, 250, 250, 250, 250, 1000}, 250u},
               {{1000, 300, 300, 250, 250, 1000}, 50u},
               {{}, 0u},
               {{7}, 7u},
               {{0, 250}, 0u}};
  for (const auto& c : cases) {
    EXPECT_EQ(QelResourceManagerGetCommonPeriod(c.periods.data(), c.periods.size()), c.expected);
  }
}

TEST_F(ResourceManagerTest, NamesOfReasonsAndLevels) {
  EXPECT_STREQ(QelResourceUpdateReasonGetName(0), "Local Source Added");
  EXPECT_STREQ(QelResourceUpdateReasonGetName(9), "PACE Callback");
  EXPECT_STREQ(QelResourceUpdateReasonGetName(12), "Mixed");
  EXPECT_STREQ(QelResourceUpdateReasonGetName(13), "Unknown");
  EXPECT_STREQ(QelResourceUpdateReasonGetName(-1), "Unknown");
  EXPECT_STREQ(QelResourceManagerBandwidthLevelGetName(1), "NORMAL");
  EXPECT_STREQ(QelResourceManagerBandwidthLevelGetName(3), "Unknown");
}

TEST_F(ResourceManagerTest, TheThreadSamplesTheProcessor) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  config.cpu.threadPeriod = 10;
  config.send.startupPeriod = config.send.steadyPeriod = 10;
  config.receive.startupPeriod = config.receive.steadyPeriod = 10;
  QelResourceManager manager;
  ASSERT_NE(QelResourceManagerConstruct(&manager, false, &config, nullptr, allocator_), nullptr);
  ASSERT_TRUE(QelResourceManagerStart(&manager));
  for (int wait = 0; wait < 500; ++wait) {
    QelMutexLock(&manager.lock);
    const bool sampled = manager.cpuSampleIndex >= 2;
    QelMutexUnlock(&manager.lock);
    if (sampled) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  QelMutexLock(&manager.lock);
  EXPECT_GE(manager.cpuSampleIndex, 2u);
  EXPECT_LE(manager.cpuSamples[1], 100);
  EXPECT_GE(manager.cpuSamples[1], 0);
  EXPECT_EQ(manager.tickCounters[QEL_RESOURCEMANAGERTICK_CpuTicks], 1u);
  QelMutexUnlock(&manager.lock);
  QelResourceManagerDestruct(&manager);
}

}  // namespace
