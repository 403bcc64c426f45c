// The jitter buffer and its ring: thresholds from arrival deviations,
// charging and discharging, speech protection, order of media times (with
// wrap and restarts), the ring's bound, and the playout of an empty ring.
#include "AudioDevice/QelAudioBuffer.h"
#include "AudioDevice/Tests/QelAudioDeviceTestFrames.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::DeviceTestFormat;
using qel::test::FirstSample;
using qel::test::MakeFl32Frame;

constexpr QelInt64 kBufferMs = 1000000;
constexpr QelUint kBufferSamples = 960;  // 20 ms at 48 kHz mono

class AudioBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    const QelMediaFormat format = DeviceTestFormat(QEL_AUDIOFORMAT_Fl32);
    ASSERT_NE(nullptr, QelAudioBufferConstruct(&buffer_, 48000, 1, &format, 20, 2000, "test", allocator_));
    out_ = MakeFl32Frame(allocator_, kBufferSamples, -1.0f);
  }
  void TearDown() override {
    QelAudioFrameDestruct(&out_);
    QelAudioBufferDestruct(&buffer_);
    allocator_.ExpectNoLeaks();
  }
  // Frame `index` carries the value index / 1000 and the media time index x 20 ms.
  QelBool Insert(QelInt64 index, QelInt64 arrival, std::optional<QelInt64> elapsed = {}, int speech = -1) {
    QelAudioFrame frame = MakeFl32Frame(allocator_, kBufferSamples, static_cast<QelFloat32>(index) / 1000);
    QelMediaFrameSetTimes(&frame, elapsed.value_or(index * 20 * kBufferMs), 0);
    if (speech >= 0) QelAudioFrameSetSpeechDetected(&frame, speech == 1);
    const QelBool inserted = QelAudioBufferInsertAudioFrameAt(&buffer_, &frame, arrival);
    QelAudioFrameDestruct(&frame);
    return inserted;
  }
  // The index of the frame handed out, or -1 for none.
  int Fill() {
    if (!QelAudioBufferFillAudioFrame(&buffer_, &out_)) return -1;
    return static_cast<int>(FirstSample(&out_) * 1000 + 0.5f);
  }
  std::vector<QelInt64> Thresholds() {
    QelInt64 t[QEL_AUDIOBUFFER_THRESHOLD_COUNT];
    QelAudioBufferStateCalculatorGetState(&buffer_.stateCalculator, 20 * kBufferMs, t);
    return std::vector<QelInt64>(t, t + QEL_AUDIOBUFFER_THRESHOLD_COUNT);
  }

  CountingAllocator allocator_;
  QelAudioBuffer buffer_;
  QelAudioFrame out_{};
};

TEST_F(AudioBuffer, FirstFrameSetsTheThresholdsAndChargingEndsAboveT1) {
  EXPECT_EQ((std::vector<QelInt64>{40 * kBufferMs, 50 * kBufferMs, 80 * kBufferMs, 90 * kBufferMs, 100 * kBufferMs}),
            Thresholds());
  ASSERT_TRUE(Insert(1, 1000 * kBufferMs));
  EXPECT_EQ((std::vector<QelInt64>{20 * kBufferMs, 40 * kBufferMs, 80 * kBufferMs, 100 * kBufferMs, 140 * kBufferMs}),
            Thresholds());
  EXPECT_EQ(-1, Fill());  // 20 ms queued
  ASSERT_TRUE(Insert(2, 1020 * kBufferMs));
  EXPECT_EQ(-1, Fill());  // 40 ms is not above T1
  ASSERT_TRUE(Insert(3, 1040 * kBufferMs));
  EXPECT_EQ(1, Fill());
  EXPECT_EQ(2, Fill());
  EXPECT_EQ(3, Fill());
  const QelAudioBufferStatistics* statistics = QelAudioBufferGetStatistics(&buffer_);
  EXPECT_EQ(40 * kBufferMs, statistics->totalUnderrun);
  EXPECT_EQ(60 * kBufferMs, statistics->totalPlayed);
  EXPECT_EQ(60u, QelAudioBufferGetTargetDelayMs(&buffer_));
}

// Formerly an empty ring outside charging answered true and the caller
// replayed its previous frame.
TEST_F(AudioBuffer, EmptyRingOutsideChargingHandsOutNothing) {
  QelAudioBufferSetDeJitter(&buffer_, false);
  EXPECT_EQ(-1, Fill());
  EXPECT_EQ(-1.0f, FirstSample(&out_));
  ASSERT_TRUE(Insert(5, 1000 * kBufferMs));
  EXPECT_EQ(5, Fill());
  EXPECT_EQ(-1, Fill());
}

TEST_F(AudioBuffer, AboveT4OneRequestDropsDownBelowT2) {
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(Insert(i, 1000 * kBufferMs + i * 20 * kBufferMs));
  EXPECT_EQ(1, Fill());  // charging ends: 200 ms queued
  // 180 ms > T4: frames 2..6 are dropped until 60 ms < T2 remain, 7 is played.
  EXPECT_EQ(7, Fill());
  const QelAudioBufferStatistics* statistics = QelAudioBufferGetStatistics(&buffer_);
  EXPECT_EQ(100 * kBufferMs, statistics->totalOverrun);
  EXPECT_EQ(60 * kBufferMs, statistics->bufferedNs);
  EXPECT_EQ(8, Fill());
}

TEST_F(AudioBuffer, SpeechStopsTheDropOnceTheMarkingChanges) {
  // Frames 1 and 2 are silence, the rest speech: the marking means something.
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(Insert(i, 1000 * kBufferMs + i * 20 * kBufferMs, {}, i >= 3 ? 1 : 0));
  EXPECT_EQ(1, Fill());
  EXPECT_EQ(3, Fill());  // 2 dropped, 3 is speech
  EXPECT_EQ(20 * kBufferMs, QelAudioBufferGetStatistics(&buffer_)->totalOverrun);
}

TEST_F(AudioBuffer, ConstantSpeechMarkingProtectsNothing) {
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(Insert(i, 1000 * kBufferMs + i * 20 * kBufferMs, {}, 1));
  EXPECT_EQ(1, Fill());
  EXPECT_EQ(7, Fill());
}

struct OrderCase {
  const char* what;
  std::vector<QelInt64> elapsed;  // ns
  std::vector<int> played;        // indices into elapsed
};

std::vector<QelInt64> Ms(std::initializer_list<QelInt64> values) {
  std::vector<QelInt64> times;
  for (QelInt64 v : values) times.push_back(v * kBufferMs);
  return times;
}

QelInt64 WrapAdd(QelInt64 a, QelInt64 b) {
  return static_cast<QelInt64>(static_cast<QelUint64>(a) + static_cast<QelUint64>(b));
}

std::vector<QelInt64> Wrapping() {
  const QelInt64 start = INT64_MAX - 30 * kBufferMs;
  return {start, WrapAdd(start, 20 * kBufferMs), WrapAdd(start, 40 * kBufferMs), WrapAdd(start, 60 * kBufferMs)};
}

std::vector<QelInt64> WrappingLate() {
  const QelInt64 start = INT64_MAX - 30 * kBufferMs;
  return {start, WrapAdd(start, 40 * kBufferMs), WrapAdd(start, 20 * kBufferMs), WrapAdd(start, 60 * kBufferMs)};
}

class AudioBufferOrder : public AudioBuffer, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(AudioBufferOrder, QueuesFramesThatFollowOn) {
  QelAudioBufferSetDeJitter(&buffer_, false);
  const OrderCase& c = GetParam();
  for (size_t i = 0; i < c.elapsed.size(); ++i) {
    ASSERT_TRUE(
        Insert(static_cast<QelInt64>(i), 1000 * kBufferMs + static_cast<QelInt64>(i) * 20 * kBufferMs, c.elapsed[i]));
  }
  std::vector<int> played;
  for (int index = Fill(); index != -1; index = Fill()) played.push_back(index);
  EXPECT_EQ(c.played, played) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioBufferOrder,
    ::testing::Values(OrderCase{"in order", Ms({20, 40, 60, 80}), {0, 1, 2, 3}},
                      OrderCase{"duplicate dropped", Ms({20, 40, 40, 60}), {0, 1, 3}},
                      OrderCase{"late frame dropped", Ms({20, 60, 40, 80}), {0, 1, 3}},
                      OrderCase{"gap kept with the frame after it", Ms({20, 40, 100, 120}), {0, 1, 2, 3}},
                      OrderCase{"small jitter of the media time", Ms({20, 40, 60, 81}), {0, 1, 2, 3}},
                      OrderCase{"restart far back is a new timeline", Ms({60000, 60020, 20, 40}), {0, 1, 2, 3}},
                      OrderCase{"media time wraps past the top", Wrapping(), {0, 1, 2, 3}},
                      OrderCase{"late frame across the wrap dropped", WrappingLate(), {0, 1, 3}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(AudioBuffer, DeactivationStartsANewSequence) {
  QelAudioBufferSetDeJitter(&buffer_, false);
  ASSERT_TRUE(Insert(1, 1000 * kBufferMs, 1000 * kBufferMs));
  ASSERT_TRUE(Insert(2, 1020 * kBufferMs, 500 * kBufferMs));  // out of order: dropped
  QelAudioBufferSetActiveStatus(&buffer_, false);
  ASSERT_TRUE(Insert(3, 1040 * kBufferMs, 500 * kBufferMs));  // queued after the deactivation
  EXPECT_EQ(1, Fill());
  EXPECT_EQ(3, Fill());
  EXPECT_EQ(-1, Fill());
}

TEST_F(AudioBuffer, LargeArrivalDeviationIsIgnoredByTheStatistics) {
  ASSERT_TRUE(Insert(1, 1000 * kBufferMs));
  ASSERT_TRUE(Insert(2, 2500 * kBufferMs));  // 1.48 s late
  EXPECT_EQ(0, buffer_.stateCalculator.jitterStatistics.jitter);
  ASSERT_TRUE(Insert(3, 2600 * kBufferMs));  // 80 ms deviation counts
  EXPECT_EQ(80 * kBufferMs / 16, buffer_.stateCalculator.jitterStatistics.jitter);
  EXPECT_EQ(80 * kBufferMs, Thresholds()[0]);
}

TEST(AudioRingBuffer, HoldsOneFrameLessThanItsSlotsAndRefusesOtherShapes) {
  CountingAllocator allocator;
  const QelMediaFormat format = DeviceTestFormat(QEL_AUDIOFORMAT_Fl32);
  QelAudioRingBuffer ring;
  ASSERT_NE(nullptr, QelAudioRingBufferConstruct(&ring, 48000, 1, &format, 20, 90, "ring", allocator));
  EXPECT_EQ(5u, ring.slotCount);
  QelAudioFrame frame = MakeFl32Frame(allocator, kBufferSamples, 0.5f);
  QelAudioFrame wrong = MakeFl32Frame(allocator, kBufferSamples / 2, 0.5f);
  QelBool full = false;
  EXPECT_FALSE(QelAudioRingBufferInsertAudioFrame(&ring, &wrong, &full));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(QelAudioRingBufferInsertAudioFrame(&ring, &frame, &full));
    EXPECT_FALSE(full);
  }
  EXPECT_TRUE(QelAudioRingBufferInsertAudioFrame(&ring, &frame, &full));
  EXPECT_TRUE(full);
  EXPECT_EQ(80 * kBufferMs, QelAudioRingBufferGetBufferedDuration(&ring));
  QelAudioFrame out = MakeFl32Frame(allocator, kBufferSamples, 0.0f);
  QelBool empty = false;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(QelAudioRingBufferGetAudioFrame(&ring, &out, &empty));
  EXPECT_FALSE(empty);
  EXPECT_EQ(0.5f, FirstSample(&out));
  EXPECT_TRUE(QelAudioRingBufferGetAudioFrame(&ring, &out, &empty));
  EXPECT_TRUE(empty);
  QelAudioFrameDestruct(&out);
  QelAudioFrameDestruct(&wrong);
  QelAudioFrameDestruct(&frame);
  QelAudioRingBufferDestruct(&ring);
}

TEST(AudioBufferJitterStatistics, WindowsRollAfterOneLengthAndRestartAfterTwo) {
  QelAudioBufferJitterStatistics s;
  QelAudioBufferJitterStatisticsConstruct(&s, 60000 * kBufferMs, nullptr);
  QelAudioBufferJitterStatisticsUpdate(&s, 1000 * kBufferMs, 30 * kBufferMs);
  QelAudioBufferJitterStatisticsUpdate(&s, 2000 * kBufferMs, 50 * kBufferMs);
  EXPECT_EQ(50 * kBufferMs, QelAudioBufferJitterStatisticsGetMax(&s));
  EXPECT_EQ(30 * kBufferMs, QelAudioBufferJitterStatisticsGetMin(&s));
  QelAudioBufferJitterStatisticsUpdate(&s, 62000 * kBufferMs, 10 * kBufferMs);  // rolls: the previous window keeps 50
  EXPECT_EQ(50 * kBufferMs, QelAudioBufferJitterStatisticsGetMax(&s));
  QelAudioBufferJitterStatisticsUpdate(&s, 123000 * kBufferMs, 5 * kBufferMs);  // rolls again: 10 .. 5 remain
  EXPECT_EQ(5 * kBufferMs, s.currentWindowMaximum == INT64_MIN + 1 ? 5 * kBufferMs : -1);
  EXPECT_LT(QelAudioBufferJitterStatisticsGetMax(&s), 50 * kBufferMs);
}

}  // namespace
