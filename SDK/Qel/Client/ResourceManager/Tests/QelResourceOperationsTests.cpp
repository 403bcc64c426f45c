#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Client/ResourceManager/QelResourceManagerBandwidth.h"
#include "Client/ResourceManager/QelResourceManagerMonitor.h"
#include "Client/ResourceManager/QelResourceManagerSources.h"
#include "Client/ResourceManager/QelResourceManagerUpdates.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"

#include "Support/QelFakeResourceSession.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CapabilitySpec;
using qel::test::SourceRecord;

constexpr QelInt64 kOperationsFps7 = 142857142;
constexpr QelInt64 kOperationsFps30 = 33333333;

class OperationsTest : public qel::test::ResourceManagerModuleTest {
 protected:
  void SetUp() override {
    ResourceManagerModuleTest::SetUp();
    ASSERT_NE(QelResourceManagerConstruct(&manager_, true, nullptr, nullptr, allocator_), nullptr);
    manager_.processorInfo = processor_.get();
    QelResourceManagerConstraintsSetProcessorInfo(&manager_.constraints, processor_.get());
    session_.Attach(&manager_);
    recorder_.Attach(&manager_);
    clock_.Attach(&manager_);
  }
  void TearDown() override {
    QelResourceManagerDestruct(&manager_);
    ResourceManagerModuleTest::TearDown();
  }
  // Adds a camera with the ladder sizes at 7 to 30 fps.
  QelBool AddCamera(const char* id, QelUint tag,
                    std::initializer_list<CapabilitySpec> caps = {{640, 360, kOperationsFps7, kOperationsFps30},
                                                                  {960, 540, kOperationsFps7, kOperationsFps30},
                                                                  {1280, 720, kOperationsFps7, kOperationsFps30}}) {
    session_.sourceTypes[id] = QEL_SOURCETYPE_InteractiveVideo;
    SourceRecord constraints(allocator_, id, tag, caps);
    QelString name;
    QelStringConstructCStr(&name, id, allocator_);
    QelResourceManagerLocalSource source;
    QelResourceManagerLocalSourceConstruct(&source, &name, tag);
    const QelBool added = QelResourceManagerAddVideoSourceConstraints(&manager_, constraints.get(), &source);
    QelResourceManagerLocalSourceDestruct(&source);
    QelStringDestruct(&name);
    return added;
  }
  QelString Id(const char* id) {
    QelString name;
    QelStringConstructCStr(&name, id, allocator_);
    return name;
  }
  const QelVideoSourceConfiguration* Current(const char* id) {
    for (const QelVideoSourceConfiguration* c = manager_.currentUpdate.videoSources.begin;
         c != manager_.currentUpdate.videoSources.end; ++c) {
      if (QelStringEqualCStr(&c->sourceId, id)) return c;
    }
    return nullptr;
  }
  void Send(QelUint level, QelUint usage, QelUint available) {
    QelResourceManagerUpdateRequest request;
    QelResourceManagerUpdateRequestConstruct(&request, allocator_);
    const QelResourceManagerBandwidthMeasurement measurement{usage, available, level};
    QelResourceManagerUpdateRequestSetSendBandwidth(&request, &measurement);
    QelResourceManagerProcessUpdate(&manager_, &request);
    QelResourceManagerUpdateRequestDestruct(&request);
  }

  qel::test::CountingAllocator allocator_;
  qel::test::ProcessorRecord processor_{allocator_, 4, 2500};  // score 10000
  QelResourceManager manager_;
  qel::test::QelFakeResourceSession session_;
  qel::test::QelResourceManagerCallbackRecorder recorder_;
  qel::test::QelFakeManagerClock clock_;
};

TEST_F(OperationsTest, TheFirstSourceStartsFromWhatTheProcessorLeavesFree) {
  const struct {
    QelUint average;
    QelFloat32 distribution;
  } cases[] = {{30, 69.0f}, {99, 1.0f}};
  for (const auto& c : cases) {
    QelResourceManagerReset(&manager_);
    QelBool changed = false;
    QelUint previous = 0;
    QelUint current = 0;
    QelResourceManagerRecordCpuSample(&manager_, c.average, &changed, &previous, &current);
    ASSERT_TRUE(AddCamera("cam", 1));
    EXPECT_FLOAT_EQ(QelResourceManagerConstraintsGetDynamicCpuDistribution(&manager_.constraints), c.distribution);
    EXPECT_TRUE(manager_.sendStarted);
    EXPECT_EQ(manager_.sendMonitorState, 1);
    EXPECT_EQ(manager_.sendMonitorEnableTime, clock_.now);
  }
}

// A second add of the same id used to append a twin record that a removal
// by id left behind; the manager refuses it.
TEST_F(OperationsTest, ADuplicateSourceIsRefused) {
  ASSERT_TRUE(AddCamera("cam", 1));
  qel::test::LogCapture log(allocator_);
  EXPECT_FALSE(AddCamera("cam", 2));
  EXPECT_EQ(log.Count("Duplicate video source constraint for source cam"), 1);
  EXPECT_EQ(QelVector_QelResourceManagerLocalSourcePtrSize(&manager_.localSources), 1u);
  QelString id = Id("cam");
  EXPECT_TRUE(QelResourceManagerRemoveVideoSourceConstraints(&manager_, &id));
  EXPECT_TRUE(QelVector_QelResourceManagerLocalSourcePtrIsEmpty(&manager_.localSources));
  EXPECT_TRUE(QelVector_QelVideoSourceConstraintsIsEmpty(&manager_.constraints.videoSources));
  QelStringDestruct(&id);
}

TEST_F(OperationsTest, AddingAndRemovingSourcesDrivesTheSendMonitor) {
  ASSERT_TRUE(AddCamera("a", 1));
  const QelInt64 enabled = manager_.sendMonitorEnableTime;
  clock_.AdvanceMs(500);
  ASSERT_TRUE(AddCamera("b", 2));
  EXPECT_EQ(manager_.sendMonitorEnableTime, enabled);
  EXPECT_NE(Current("a"), nullptr);
  EXPECT_NE(Current("b"), nullptr);
  for (const char* id : {"a", "b"}) {
    QelString name = Id(id);
    EXPECT_TRUE(QelResourceManagerRemoveVideoSourceConstraints(&manager_, &name));
    QelStringDestruct(&name);
  }
  EXPECT_FALSE(manager_.sendStarted);
  EXPECT_EQ(manager_.sendMonitorState, 0);
  EXPECT_TRUE(QelVector_QelVideoSourceConfigurationIsEmpty(&manager_.currentUpdate.videoSources));
}

TEST_F(OperationsTest, ADisabledManagerRefusesSourcesAndSinks) {
  QelResourceManager disabled;
  ASSERT_NE(QelResourceManagerConstruct(&disabled, false, nullptr, nullptr, allocator_), nullptr);
  SourceRecord constraints(allocator_, "cam", 1);
  QelString name = Id("cam");
  QelResourceManagerLocalSource source;
  QelResourceManagerLocalSourceConstruct(&source, &name, 1);
  EXPECT_FALSE(QelResourceManagerAddVideoSourceConstraints(&disabled, constraints.get(), &source));
  EXPECT_FALSE(QelResourceManagerSetMaxSinkCount(&disabled, 4));
  EXPECT_FALSE(QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(&disabled));
  QelResourceManagerLocalSourceDestruct(&source);
  QelStringDestruct(&name);
  QelResourceManagerDestruct(&disabled);
}

TEST_F(OperationsTest, AnEncoderIsConfiguredOnceAndGetsItsPacingSetUp) {
  ASSERT_TRUE(AddCamera("cam", 5));
  qel::test::QelFakePacingEncoder encoder("cam", allocator_);
  recorder_.encoderConfigs.clear();
  QelString id = Id("cam");
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  ASSERT_EQ(recorder_.encoderConfigs.size(), 1u);
  EXPECT_EQ(recorder_.encoderConfigs[0].tag, 5u);
  EXPECT_EQ(recorder_.encoderConfigs[0].mask, 0xFu);  // point, mode, threads, bit rate
  EXPECT_EQ(recorder_.encoderConfigs[0].encoder, encoder.Instance());
  ASSERT_EQ(encoder.Pacer().inputs.size(), 1u);
  const qel::test::QelFakePacerInput& setup = encoder.Pacer().inputs[0];
  EXPECT_EQ(setup.kind, QEL_PACEINPUT_Setup);
  EXPECT_TRUE(setup.withCallback);
  EXPECT_EQ(setup.current.width, Current("cam")->operatingPoint.width);
  EXPECT_EQ(setup.admissible.size(), 3u * 24);  // three sizes at 7 to 30 fps
  // Lost and created again: the pacing is set up anew, no configuration.
  QelResourceManagerSetEncoderDestroyed(&manager_, &id);
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  EXPECT_EQ(recorder_.encoderConfigs.size(), 1u);
  EXPECT_EQ(encoder.Pacer().inputs.size(), 2u);
  QelStringDestruct(&id);
}

TEST_F(OperationsTest, ShowParametersReachTheSessionAndChangeOnlyWhenNew) {
  ASSERT_TRUE(AddCamera("cam", 1));
  QelString id = Id("cam");
  QelLocalSourceShowParameters show{};
  QelResourceManagerSetSourceShow(&manager_, &id, &show);  // equal to the record's: no update
  EXPECT_EQ(session_.shows.size(), 1u);
  show.mask = 1u << QEL_SHOW_TRADEOFF_BIT;
  show.words[11] = 4;
  qel::test::LogCapture log(allocator_);
  QelResourceManagerSetSourceShow(&manager_, &id, &show);
  EXPECT_EQ(session_.shows.size(), 2u);
  EXPECT_TRUE(log.Has("Show param change. Setting new temporal spatial tradeoff for source: cam, value: 4"));
  const QelVideoSourceConstraints* record = manager_.constraints.videoSources.begin;
  EXPECT_EQ(QelVideoSourceConstraintsGetDynamicTradeoff(record), 4u);
  EXPECT_EQ(record->tradeoffLevels[1], 5u);
  // The same again changes nothing.
  QelVector_QelResourceManagerLocalSourcePtr sources;
  QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&sources, allocator_);
  ASSERT_TRUE(QelVector_QelResourceManagerLocalSourcePtrPushBack(&sources, manager_.localSources.begin));
  EXPECT_FALSE(QelResourceManagerSetResourceConstraintsForShowParams(&manager_, &sources));
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&sources);
  QelStringDestruct(&id);
}

TEST_F(OperationsTest, SinkCountsAndSinkRemovals) {
  EXPECT_FALSE(QelResourceManagerClearMaxSinkCount(&manager_));
  qel::test::SinkRecord sink(allocator_, QEL_VIDEOSINKKIND_Source, "remote", 0xFFFFFFFFu);
  EXPECT_FALSE(QelResourceManagerRemoveVideoSinkConstraints(&manager_, &sink.get()->key));
  ASSERT_TRUE(QelResourceManagerSetMaxSinkCount(&manager_, 4));
  EXPECT_EQ(manager_.recvMonitorState, 1);
  ASSERT_EQ(recorder_.sinkCounts.size(), 1u);
  EXPECT_EQ(recorder_.sinkCounts[0], 4u);
  ASSERT_TRUE(QelResourceManagerUpdateVideoSinkConstraints(&manager_, sink.get()));
  qel::test::SinkRecord unknown(allocator_, QEL_VIDEOSINKKIND_Source, "other", 0xFFFFFFFFu);
  qel::test::LogCapture log(allocator_);
  EXPECT_TRUE(QelResourceManagerRemoveVideoSinkConstraints(&manager_, &unknown.get()->key));
  EXPECT_TRUE(log.Has("Removed video sink constraint for source other"));
  // The maximum goes; the sink (without a size to share by) fails the decode
  // part, and keeps the receive monitor on.
  EXPECT_FALSE(QelResourceManagerClearMaxSinkCount(&manager_));
  EXPECT_FALSE(QelBitSetIsSet(&manager_.constraints.setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT));
  EXPECT_EQ(manager_.recvMonitorState, 1);
}

TEST(ResourceManagerCpuStep, TheDistributionFollowsUsage) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  const struct {
    QelFloat32 before;
    QelUint usage;
    bool changed;
    QelFloat32 after;
  } cases[] = {{50, 95, true, 40},  {40, 95, true, 32},   {1.1f, 95, true, 0.88f}, {0.88f, 95, true, 1.0f},
               {97, 60, true, 100}, {100, 0, false, 100}, {50, 90, false, 50},     {50, 70, false, 50}};
  for (const auto& c : cases) {
    QelFloat32 distribution = c.before;
    EXPECT_EQ(QelResourceManagerStepCpuDistribution(&config.cpu, c.usage, &distribution), c.changed) << c.before;
    EXPECT_FLOAT_EQ(distribution, c.after) << c.before << " at " << c.usage;
  }
}

TEST_F(OperationsTest, NormalReportsAfterTheSteadyStateTimeReconfigureOnce) {
  ASSERT_TRUE(AddCamera("cam", 1));
  const QelUint before = QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(&manager_.constraints);
  clock_.AdvanceMs(5000);
  Send(QEL_BANDWIDTHLEVEL_Normal, 400000, 2000000);
  EXPECT_EQ(QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(&manager_.constraints), before);
  clock_.AdvanceMs(6000);
  Send(QEL_BANDWIDTHLEVEL_Normal, 400000, 2000000);
  EXPECT_EQ(QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(&manager_.constraints), 2000000u);
  EXPECT_FALSE(manager_.sendStarted);
  clock_.AdvanceMs(20000);
  Send(QEL_BANDWIDTHLEVEL_Normal, 400000, 3000000);
  EXPECT_EQ(QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(&manager_.constraints), 2000000u);
}

TEST_F(OperationsTest, AnEncoderChangedRequestAloneDoesNothing) {
  ASSERT_TRUE(AddCamera("cam", 1));
  const int updates = recorder_.updates;
  const size_t configs = recorder_.encoderConfigs.size();
  QelResourceManagerUpdateRequest request;
  QelResourceManagerUpdateRequestConstruct(&request, allocator_);
  ASSERT_TRUE(QelResourceManagerUpdateRequestAddEncoderChanged(&request, *manager_.localSources.begin));
  QelResourceManagerProcessUpdate(&manager_, &request);
  QelResourceManagerUpdateRequestDestruct(&request);
  EXPECT_EQ(recorder_.updates, updates);
  EXPECT_EQ(recorder_.encoderConfigs.size(), configs);
}

TEST_F(OperationsTest, PacingRequestsChangeTheSourcesConfiguration) {
  ASSERT_TRUE(AddCamera("cam", 1));
  qel::test::QelFakePacingEncoder encoder("cam", allocator_);
  QelString id = Id("cam");
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  const QelOperatingPoint before = Current("cam")->operatingPoint;
  const QelUint pace = Current("cam")->paceBitrate;
  const size_t configs = recorder_.encoderConfigs.size();
  encoder.Pacer().Report(1, 1, 1, false, false);  // no flag: no request
  EXPECT_EQ(recorder_.encoderConfigs.size(), configs);
  qel::test::LogCapture log(allocator_);
  encoder.Pacer().Report(0, 0, 15, false, true);
  EXPECT_EQ(Current("cam")->operatingPoint.width, before.width);
  EXPECT_EQ(Current("cam")->operatingPoint.height, before.height);
  EXPECT_EQ(Current("cam")->operatingPoint.frameInterval, 1000000000 / 15);
  EXPECT_EQ(Current("cam")->paceBitrate, pace);
  ASSERT_EQ(recorder_.encoderConfigs.size(), configs + 1);
  EXPECT_NE(recorder_.encoderConfigs.back().mask & 1u, 0u);
  // The manager holds its own reference while the settings are on their way,
  // so a sender giving its own back meanwhile cannot free the encoder.
  EXPECT_EQ(recorder_.encoderConfigs.back().encoderReferences, 2);
  EXPECT_EQ(encoder.Instance()->referenceCount, 1);
  EXPECT_TRUE(log.Has("PACE callback requesting framerate change to 15 fps for sourceId=cam"));
  EXPECT_EQ(log.Count("Entry point: PACE Callback, cpu usage: 4294967295, cpu distribution: 99.000000, send bandwidth "
                      "usage level: NORMAL"),
            1);
  QelStringDestruct(&id);
}

class ApplyTest : public OperationsTest {
 protected:
  void Push(QelResourceUpdate* update, const char* id, QelUint threads, bool active, bool invalid = false) {
    QelString name = Id(id);
    const QelOperatingPoint point =
        invalid ? QelOperatingPoint{0, 0, QEL_INVALID_FRAME_INTERVAL} : QelOperatingPoint{640, 360, kOperationsFps30};
    const QelUint values[5] = {threads, 500000, 0, active ? 1u : 0u, 9};
    QelVideoSourceConfiguration configuration;
    ASSERT_NE(QelVideoSourceConfigurationConstruct(&configuration, &name, &point, &mode_, values), nullptr);
    ASSERT_TRUE(QelVector_QelVideoSourceConfigurationPushBack(&update->videoSources, &configuration));
    QelVideoSourceConfigurationDestruct(&configuration);
    QelStringDestruct(&name);
  }
  void SetUp() override {
    OperationsTest::SetUp();
    ASSERT_NE(QelVideoOperatingModeConstruct(&mode_, 2, 1, 2, allocator_), nullptr);
    QelResourceUpdateConstruct(&update_, allocator_);
    session_.sourceTypes["cam"] = QEL_SOURCETYPE_InteractiveVideo;
  }
  void TearDown() override {
    QelResourceUpdateDestruct(&update_);
    QelVideoOperatingModeDestruct(&mode_);
    OperationsTest::TearDown();
  }
  QelVideoOperatingMode mode_;
  QelResourceUpdate update_;
};

TEST_F(ApplyTest, OnlyTheDifferencesReachTheEncoder) {
  Push(&manager_.currentUpdate, "cam", 4, true);
  Push(&update_, "cam", 2, true);
  EXPECT_TRUE(QelResourceManagerUpdateSourceConfiguration(&manager_, &manager_.currentUpdate, &update_, true, true));
  ASSERT_EQ(recorder_.encoderConfigs.size(), 1u);
  EXPECT_EQ(recorder_.encoderConfigs[0].mask, 1u << 2);
  EXPECT_EQ(recorder_.encoderConfigs[0].threads, 2u);
  // Not applied to cameras: nothing is told, the old configuration stays.
  QelResourceUpdateClear(&update_);
  Push(&update_, "cam", 3, true);
  EXPECT_FALSE(QelResourceManagerUpdateSourceConfiguration(&manager_, &manager_.currentUpdate, &update_, false, true));
  EXPECT_EQ(recorder_.encoderConfigs.size(), 1u);
  EXPECT_EQ(Current("cam")->encoderThreads, 2u);
}

TEST_F(ApplyTest, AnInvalidNewConfigurationIsToldAsNothing) {
  Push(&manager_.currentUpdate, "cam", 4, true);
  Push(&update_, "cam", 1, false, true);
  EXPECT_TRUE(QelResourceManagerNotifySourceFail(&manager_, &manager_.currentUpdate, &update_));
  ASSERT_EQ(recorder_.encoderConfigs.size(), 1u);
  EXPECT_EQ(recorder_.encoderConfigs[0].mask, 1u);
  EXPECT_EQ(recorder_.encoderConfigs[0].point.width, 0u);
  EXPECT_EQ(recorder_.encoderConfigs[0].point.frameInterval, QEL_INVALID_FRAME_INTERVAL);
}

TEST_F(ApplyTest, SinksAreReportedWhenNewOrChangedAndCountsWhenKnown) {
  qel::test::SinkRecord sink(allocator_, QEL_VIDEOSINKKIND_Source, "remote", 0xFFFFFFFFu);
  QelVideoSinkConfiguration configuration;
  ASSERT_NE(QelVideoSinkConfigurationConstruct(&configuration, &sink.get()->handle, &sink.get()->key, 640, 360,
                                               kOperationsFps30, 1000, ~QelUint64{0}, 0),
            nullptr);
  ASSERT_TRUE(QelVector_QelVideoSinkConfigurationPushBack(&update_.videoSinks, &configuration));
  QelVideoSinkConfigurationDestruct(&configuration);
  QelResourceManagerUpdateSinkConfigurations(&manager_, &manager_.currentUpdate, &update_);
  QelResourceManagerUpdateSinkConfigurations(&manager_, &manager_.currentUpdate, &update_);
  EXPECT_EQ(recorder_.sinkConfigs.size(), 1u);

  const struct {
    QelInt count;
    size_t reports;
  } steps[] = {{3, 1}, {3, 1}, {-1, 1}, {2, 2}};
  for (const auto& step : steps) {
    QelResourceUpdateSetVideoSinkCount(&update_, step.count);
    QelResourceManagerUpdateSinkCount(&manager_, &manager_.currentUpdate, &update_);
    EXPECT_EQ(recorder_.sinkCounts.size(), step.reports) << step.count;
    EXPECT_EQ(QelResourceUpdateGetVideoSinkCount(&manager_.currentUpdate), step.count);
  }
}

TEST(ResourceManagerFrameRateSteps, UpAndDownTheLadder) {
  const struct {
    QelFloat32 rate, up, down;
  } cases[] = {{5, 7.5f, 7.5f}, {15, 22.5f, 10}, {22, 22.5f, 15}, {30, 30, 22.5f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(QelResourceManagerFrameRateStepUp(30, c.rate), c.up) << c.rate;
    EXPECT_FLOAT_EQ(QelResourceManagerFrameRateStepDown(30, c.rate), c.down) << c.rate;
  }
}

// A camera held to about 7 fps at 1280x720 by the send limit steps up one
// frame rate on an increase; the pacing controller adopts the point and its
// report makes it the camera's configuration.
TEST_F(OperationsTest, AnIncreaseStepsTheCameraUpThroughItsPacingController) {
  QelResourceManagerConstraintsSetMaxVideoSendBitrate(&manager_.constraints, 400000, false);
  ASSERT_TRUE(AddCamera("cam", 1));
  qel::test::QelFakePacingEncoder encoder("cam", allocator_);
  QelString id = Id("cam");
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  const QelOperatingPoint before = Current("cam")->operatingPoint;
  ASSERT_EQ(before.width, 1280u);
  const QelUint fps = static_cast<QelUint>(1000000000 / before.frameInterval);
  QelResourceManagerProcessChangeBandwidth(&manager_, true, 300000);
  const QelOperatingPoint after = Current("cam")->operatingPoint;
  EXPECT_EQ(after.width, 1280u);
  EXPECT_EQ(static_cast<QelUint>(1000000000 / after.frameInterval), fps + 1);
  const QelUint64 required = 1280ull * 720 * (fps + 1);
  EXPECT_EQ(QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(&manager_.constraints),
            static_cast<QelUint>(static_cast<double>(required) * 1.1 / 17));
  EXPECT_EQ(encoder.Pacer().inputs.back().kind, QEL_PACEINPUT_OperatingPoint);
  QelStringDestruct(&id);
}

class MonitorTest : public OperationsTest {};

TEST_F(MonitorTest, AFullWindowOverTheThresholdReportsThenFallsSilent) {
  QelBool changed = false;
  QelUint previous = 0;
  QelUint current = 0;
  for (int i = 0; i < 49; ++i) {
    QelResourceManagerRecordCpuSample(&manager_, 95, &changed, &previous, &current);
    EXPECT_FALSE(changed);
  }
  QelResourceManagerRecordCpuSample(&manager_, 85, &changed, &previous, &current);
  EXPECT_FALSE(changed);  // one sample not over
  for (int i = 0; i < 50; ++i) QelResourceManagerRecordCpuSample(&manager_, 95, &changed, &previous, &current);
  EXPECT_TRUE(changed);
  EXPECT_EQ(current, 95u);
  clock_.AdvanceMs(10000);
  QelResourceManagerRecordCpuSample(&manager_, 95, &changed, &previous, &current);
  EXPECT_FALSE(changed);  // still silent
  clock_.AdvanceMs(1);
  QelResourceManagerRecordCpuSample(&manager_, 95, &changed, &previous, &current);
  EXPECT_TRUE(changed);
  EXPECT_EQ(previous, 95u);
}

TEST_F(MonitorTest, ASendRingBelowUsageAndTheMinimumsIsHigh) {
  QelResourceManagerBandwidthSample ring[QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES] = {};
  const QelInt64 now = 100000000000;
  for (QelUint i = 0; i < 20; ++i) ring[i] = {600000, 400000, now - (20 - i) * 250000000ll};
  QelResourceManagerBandwidthReport report;
  QelResourceManagerEvaluateSendBandwidth(ring, 1000000, 2000000, 5000, 5000, 20, now, &report);
  ASSERT_TRUE(report.reported);
  EXPECT_EQ(report.level, QEL_BANDWIDTHLEVEL_High);
  EXPECT_EQ(report.usage, 600000u);
  EXPECT_EQ(report.available, 400000u);
  // With headroom everywhere and more available than the encoders can use: LOW.
  for (QelUint i = 0; i < 20; ++i) ring[i].available = 3000000;
  QelResourceManagerEvaluateSendBandwidth(ring, 1000000, 2000000, 5000, 5000, 20, now, &report);
  EXPECT_EQ(report.level, QEL_BANDWIDTHLEVEL_Low);
  // One sample: nothing.
  QelResourceManagerEvaluateSendBandwidth(ring, 1000000, 2000000, 5000, 5000, 1, ring[0].time, &report);
  EXPECT_FALSE(report.reported);
}

TEST_F(MonitorTest, MonitorsHoldAfterAReport) {
  ASSERT_TRUE(AddCamera("cam", 1));
  manager_.sendMonitorState = 2;
  session_.minBitrateSum = 1000000;
  session_.maxBitrateSum = 2000000;
  for (int i = 0; i < 20; ++i) {
    QelResourceManagerAddSendSample(&manager_, 400000, 600000);
    clock_.AdvanceMs(250);
  }
  QelResourceManagerBandwidthReport report;
  QelResourceManagerComputeSendBandwidthUtilization(&manager_, &report);
  ASSERT_TRUE(report.reported);
  EXPECT_EQ(report.level, QEL_BANDWIDTHLEVEL_High);
  EXPECT_EQ(manager_.sendMonitorState, 4);
  clock_.AdvanceMs(2000);
  QelResourceManagerComputeSendBandwidthUtilization(&manager_, &report);
  EXPECT_FALSE(report.reported);
  clock_.AdvanceMs(1);
  QelResourceManagerComputeSendBandwidthUtilization(&manager_, &report);
  EXPECT_TRUE(report.reported);

  // A receive NORMAL report also holds the monitor.
  manager_.recvMonitorState = 2;
  for (int i = 0; i < 20; ++i) {
    QelResourceManagerAddRecvSample(&manager_, 1000000, 950000);
    clock_.AdvanceMs(250);
  }
  QelResourceManagerComputeRecvBandwidthUtilization(&manager_, &report);
  ASSERT_TRUE(report.reported);
  EXPECT_EQ(report.level, QEL_BANDWIDTHLEVEL_Normal);
  EXPECT_EQ(manager_.recvMonitorState, 4);
}

}  // namespace

namespace {

// The whole loop inside one process: send samples squeezed below what the
// camera uses make the monitor report HIGH, the camera steps down through its
// pacing controller until the samples leave room again, then LOW reports
// step it back up.
class SqueezeTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    session_.minBitrateSum = 1000000;
    session_.maxBitrateSum = 2000000;
    session_.targetBitrates["cam"] = 500000;
    session_.minBitrates["cam"] = 800000;  // below its minimum: the camera to step down
  }
  void Run(QelInt64 ms, QelUint used, QelUint available) {
    qel::test::QelDriveSendSamples(&manager_, &clock_, ms, used, available);
  }
  QelUint64 PixelRate() {
    const QelOperatingPoint p = Current("cam")->operatingPoint;
    return static_cast<QelUint64>(p.width) * p.height * (1000000000 / p.frameInterval);
  }
};

TEST_F(SqueezeTest, TheCameraStepsDownUnderASqueezeAndBackUpAfterIt) {
  ASSERT_TRUE(AddCamera("cam", 1));
  qel::test::QelFakePacingEncoder encoder("cam", allocator_);
  recorder_.deliver = true;
  QelString id = Id("cam");
  QelResourceManagerSetEncoderCreated(&manager_, &id, encoder.Instance());
  const QelUint64 start = PixelRate();

  Run(4000, 1000000, 300000);
  const QelUint64 squeezed = PixelRate();
  EXPECT_LT(squeezed, start);
  EXPECT_TRUE(QelStringEqualCStr(&manager_.bandwidthSource, "cam"));
  // Each step reached the encoder as an operating point, and its report came back.
  size_t points = 0;
  for (const auto& input : encoder.Pacer().inputs) points += input.kind == QEL_PACEINPUT_OperatingPoint;
  EXPECT_GE(points, 2u);
  EXPECT_EQ(encoder.Pacer().current.width, Current("cam")->operatingPoint.width);
  // The configurations chosen on the way reached the encoder through its slot too.
  size_t configurations = 0;
  for (const auto& input : encoder.Pacer().inputs) configurations += input.kind == QEL_PACEINPUT_Configuration;
  EXPECT_GE(configurations, 1u);

  Run(8000, 300000, 5000000);
  EXPECT_GT(PixelRate(), squeezed);
  QelStringDestruct(&id);
}

}  // namespace
