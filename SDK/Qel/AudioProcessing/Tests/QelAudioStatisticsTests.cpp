// Running statistics and extremes: what leaves a window, when an extreme is
// recomputed, and when a peak counts as confirmed.
#include "AudioProcessing/QelAudioExtremes.h"
#include "AudioProcessing/QelAudioPeakPicking.h"
#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <vector>

namespace {

using qel::test::CountingAllocator;

TEST(AudioSlidingWindow, TracksSumMeanAndExtremesOfTheLastValues) {
  CountingAllocator allocator;
  QelAudioSlidingWindow window;
  ASSERT_NE(nullptr, QelAudioSlidingWindowConstruct(&window, 3, allocator));
  EXPECT_EQ(0.0f, QelAudioSlidingWindowGetMean(&window));
  struct Step {
    float value;
    bool evicts;
    float sum, mean, maximum, minimum;
  };
  const Step steps[] = {
      {-2, false, -2, -2, -2, -2},    {5, false, 3, 1.5f, 5, -2},
      {1, false, 4, 4.0f / 3, 5, -2}, {0, true, 6, 2, 5, 0},  // -2 leaves: the minimum is recomputed
      {0, true, 1, 1.0f / 3, 1, 0},                           // 5 leaves: the maximum is recomputed
  };
  for (const Step& step : steps) {
    float evicted = 99;
    EXPECT_EQ(step.evicts, QelAudioSlidingWindowInsert(&window, step.value, &evicted)) << step.value;
    EXPECT_FLOAT_EQ(step.sum, QelAudioSlidingWindowGetSum(&window));
    EXPECT_FLOAT_EQ(step.mean, QelAudioSlidingWindowGetMean(&window));
    EXPECT_EQ(step.maximum, QelAudioSlidingWindowGetMaximum(&window));
    EXPECT_EQ(step.minimum, QelAudioSlidingWindowGetMinimum(&window));
  }
  // A NaN from upstream is not taken: the sum stays usable.
  EXPECT_FALSE(QelAudioSlidingWindowInsert(&window, std::numeric_limits<float>::quiet_NaN(), nullptr));
  EXPECT_FLOAT_EQ(1.0f, QelAudioSlidingWindowGetSum(&window));
  QelAudioSlidingWindowReset(&window);
  EXPECT_EQ(-FLT_MAX, QelAudioSlidingWindowGetMaximum(&window));
  QelAudioSlidingWindowDestruct(&window);
  allocator.ExpectNoLeaks();
}

TEST(AudioRowExtrema, EachRowKeepsItsExtremeOverTheLastColumns) {
  CountingAllocator allocator;
  QelAudioRowExtrema extrema;
  ASSERT_NE(nullptr, QelAudioRowExtremaConstruct(&extrema, 2, 2, QEL_AUDIOEXTREME_Maximum, allocator));
  const float columns[][2] = {{5, 1}, {3, 2}, {4, 0}};
  for (const auto& column : columns) ASSERT_TRUE(QelAudioRowExtremaInsertColumn(&extrema, column, 2));
  // Row 0 holds 3, 4 (5 left); row 1 holds 2, 0.
  EXPECT_EQ(4.0f, QelAudioRowExtremaGetExtremes(&extrema)[0]);
  EXPECT_EQ(2.0f, QelAudioRowExtremaGetExtremes(&extrema)[1]);
  EXPECT_FALSE(QelAudioRowExtremaInsertColumn(&extrema, columns[0], 3));
  QelAudioRowExtremaDestruct(&extrema);
  allocator.ExpectNoLeaks();
}

TEST(AudioMef, ExtremesOfTheRingIncludingItsInitialZeros) {
  CountingAllocator allocator;
  QelAudioMef mef;
  ASSERT_NE(nullptr, QelAudioMefConstruct(&mef, 3, allocator));
  const float values[] = {2, -1, 3, 1, 1};
  QelAudioMefInsert(&mef, values, 2);
  EXPECT_EQ(2.0f, QelAudioMefGetMaximum(&mef));
  EXPECT_EQ(-1.0f, QelAudioMefGetMinimum(&mef));
  QelAudioMefInsert(&mef, values + 2, 3);  // ring: 1, 1, 3
  EXPECT_EQ(3.0f, QelAudioMefGetMaximum(&mef));
  EXPECT_EQ(1.0f, QelAudioMefGetMinimum(&mef));
  QelAudioMefDestruct(&mef);
  allocator.ExpectNoLeaks();
}

TEST(AudioSortedExtremes, KeepsTheMostExtremeValuesInOrder) {
  CountingAllocator allocator;
  struct Case {
    QelInt mode;
    std::vector<float> inserted;
    std::vector<float> kept;
  };
  const Case cases[] = {
      {QEL_AUDIOSORTED_Largest, {1, 5, 3, 5, 0}, {5, 5, 3}},
      {QEL_AUDIOSORTED_Smallest, {4, 2, 9, 2, 1}, {1, 2, 2}},
      {QEL_AUDIOSORTED_Largest, {7}, {7, -FLT_MAX, -FLT_MAX}},
  };
  for (const Case& c : cases) {
    QelAudioSortedExtremes list;
    ASSERT_NE(nullptr, QelAudioSortedExtremesConstruct(&list, 3, c.mode, allocator));
    for (float v : c.inserted) QelAudioSortedExtremesInsert(&list, v);
    EXPECT_EQ(c.kept, std::vector<float>(list.values, list.values + 3));
    QelAudioSortedExtremesDestruct(&list);
  }
  allocator.ExpectNoLeaks();
}

TEST(AudioPeakTracker, FiresOnceTheDropReachesTheThreshold) {
  QelAudioPeakTracker tracker;
  QelAudioPeakTrackerInit(&tracker, QEL_AUDIOEXTREME_Maximum, 2.0f);
  const float values[] = {0, 3, 2, 1, 0.5f};
  std::vector<int> events;
  std::vector<QelUint> distances;
  for (float v : values) {
    QelBool event = false;
    QelUint distance = 0;
    QelAudioPeakTrackerProcess(&tracker, v, &event, &distance);
    events.push_back(event);
    if (event) distances.push_back(distance);
  }
  EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1}), events);
  EXPECT_EQ((std::vector<QelUint>{2, 3}), distances);
}

TEST(AudioExtremaPicker, ReportsAlternatingExtremesOnceConfirmed) {
  CountingAllocator allocator;
  QelAudioExtremaPicker picker;
  ASSERT_NE(nullptr, QelAudioExtremaPickerConstruct(&picker, 16, 2.0f, allocator));
  const float values[] = {0, 1, 4, 3, 1, -1, 0, 2, 0.5f};
  struct Report {
    QelUint sample;
    bool maximum;
    QelUint distance;
  };
  std::vector<Report> reports;
  for (QelUint i = 0; i < sizeof values / sizeof values[0]; ++i) {
    QelBool event = false, isMaximum = false;
    QelUint distance = 0;
    QelAudioExtremaPickerProcess(&picker, values[i], &event, &isMaximum, &distance);
    if (event) reports.push_back({i, static_cast<bool>(isMaximum), distance});
  }
  // The minimum 0 came first: confirmed at 4 (range 4); then the maximum 4 at
  // sample 4 (drop 3); then the minimum -1 at sample 7 (rise 3); the maximum 2
  // is not confirmed (drop 1.5).
  ASSERT_EQ(3u, reports.size());
  EXPECT_EQ(2u, reports[0].sample);
  EXPECT_FALSE(reports[0].maximum);
  EXPECT_EQ(2u, reports[0].distance);
  EXPECT_EQ(4u, reports[1].sample);
  EXPECT_TRUE(reports[1].maximum);
  EXPECT_EQ(2u, reports[1].distance);
  EXPECT_EQ(7u, reports[2].sample);
  EXPECT_FALSE(reports[2].maximum);
  EXPECT_EQ(2u, reports[2].distance);
  QelAudioExtremaPickerDestruct(&picker);
  allocator.ExpectNoLeaks();
}

}  // namespace
