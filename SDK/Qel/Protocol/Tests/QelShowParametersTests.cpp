// The plain show parameters record: exact and tolerant equality, merging two
// requests, defaults and the accessors.
#include "Protocol/QelShowParameters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr QelUint kAllMembers = 0x7FF;
constexpr QelUint kMax = 0xFFFFFFFF;

// Every member present with distinct values.
QelShowParameters Full() {
  QelShowParameters p;
  p.presence = kAllMembers;
  p.preference = 5;
  p.windowSize = {1280, 720};
  p.framesPerSec = 30;
  p.pixelRate = 27648000;
  p.bandwidth = 2000000;
  p.minWindowSize = {320, 180};
  p.minFramesPerSec = 7;
  p.minPixelRate = 403200;
  p.minBandwidth = 100000;
  p.temporalSpatialTradeoff = 8;
  p.connectionId = 3;
  return p;
}

QelShowParameters Only(QelUint presence) {
  QelShowParameters p = Full();
  p.presence = presence;
  return p;
}

// ---------------------------------------------------------------- exact equality

TEST(QelShowParametersEqual, TheWordsOfAbsentMembersAreNeverCompared) {
  QelShowParameters a = Only(QEL_SHOWPARAMETERS_FramesPerSec);
  QelShowParameters b = a;
  b.preference = 99;
  b.windowSize = {1, 2};
  b.connectionId = 77;
  EXPECT_TRUE(QelShowParametersEqual(&a, &b));
  EXPECT_TRUE(QelShowParametersNearlyEqual(&a, &b));
  b.framesPerSec = 31;
  EXPECT_FALSE(QelShowParametersEqual(&a, &b));
}

TEST(QelShowParametersEqual, IdenticalValuesUnderDifferentPresenceWordsAreUnequalForBothOperations) {
  const QelShowParameters a = Only(QEL_SHOWPARAMETERS_Preference | QEL_SHOWPARAMETERS_Bandwidth);
  const QelShowParameters b = Only(QEL_SHOWPARAMETERS_Preference);
  EXPECT_FALSE(QelShowParametersEqual(&a, &b));
  EXPECT_FALSE(QelShowParametersNearlyEqual(&a, &b));
  const QelShowParameters none = Only(0);
  EXPECT_TRUE(QelShowParametersEqual(&none, &none));
}

struct Change {
  const char* name;
  QelUint bit;
  std::function<void(QelShowParameters*)> apply;
};

// One word changed in each member in turn (both words of a picture size).
const Change kChanges[] = {
    {"preference", QEL_SHOWPARAMETERS_Preference, [](QelShowParameters* p) { p->preference += 1; }},
    {"width", QEL_SHOWPARAMETERS_WindowSize, [](QelShowParameters* p) { p->windowSize.width += 1; }},
    {"height", QEL_SHOWPARAMETERS_WindowSize, [](QelShowParameters* p) { p->windowSize.height += 1; }},
    {"framesPerSec", QEL_SHOWPARAMETERS_FramesPerSec, [](QelShowParameters* p) { p->framesPerSec += 1; }},
    {"pixelRate", QEL_SHOWPARAMETERS_PixelRate, [](QelShowParameters* p) { p->pixelRate += 1; }},
    {"bandwidth", QEL_SHOWPARAMETERS_Bandwidth, [](QelShowParameters* p) { p->bandwidth += 1; }},
    {"minWidth", QEL_SHOWPARAMETERS_MinWindowSize, [](QelShowParameters* p) { p->minWindowSize.width += 1; }},
    {"minHeight", QEL_SHOWPARAMETERS_MinWindowSize, [](QelShowParameters* p) { p->minWindowSize.height += 1; }},
    {"minFramesPerSec", QEL_SHOWPARAMETERS_MinFramesPerSec, [](QelShowParameters* p) { p->minFramesPerSec += 1; }},
    {"minPixelRate", QEL_SHOWPARAMETERS_MinPixelRate, [](QelShowParameters* p) { p->minPixelRate += 1; }},
    {"minBandwidth", QEL_SHOWPARAMETERS_MinBandwidth, [](QelShowParameters* p) { p->minBandwidth += 1; }},
    {"tsto", QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, [](QelShowParameters* p) { p->temporalSpatialTradeoff += 1; }},
    {"connectionId", QEL_SHOWPARAMETERS_ConnectionId, [](QelShowParameters* p) { p->connectionId += 1; }},
};

TEST(QelShowParametersEqual, EveryPresentWordCountsTheConnectionIdIncluded) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    const QelShowParameters a = Full();
    QelShowParameters b = a;
    change.apply(&b);
    EXPECT_FALSE(QelShowParametersEqual(&a, &b));
    const QelShowParameters withoutIt = Only(kAllMembers & ~change.bit);
    QelShowParameters changedWithoutIt = withoutIt;
    change.apply(&changedWithoutIt);
    EXPECT_TRUE(QelShowParametersEqual(&withoutIt, &changedWithoutIt));
  }
}

// ---------------------------------------------------------------- tolerant equality

struct Tolerance {
  const char* name;
  QelUint bit;
  QelUint QelShowParameters::*member;  // null for the picture sizes, set by `size`
  QelShowParametersWindowSize QelShowParameters::*size;
  QelUint first;
  QelUint second;
  bool nearlyEqual;
};

constexpr auto kPref = &QelShowParameters::preference;
constexpr auto kTsto = &QelShowParameters::temporalSpatialTradeoff;
constexpr auto kFps = &QelShowParameters::framesPerSec;

const Tolerance kTolerances[] = {
    // Within 5 % of the first value: a twentieth of it, rounded down.
    {"fps 100 against 95", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 100, 95, true},
    {"fps 95 against 100", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 95, 100, false},
    {"fps 100 against 105", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 100, 105, true},
    {"fps 100 against 106", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 100, 106, false},
    {"fps 100 against 94", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 100, 94, false},
    {"fps 19 against 20", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 19, 20, false},
    {"fps 0 against 0", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 0, 0, true},
    {"fps 0 against 1", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 0, 1, false},
    {"pixel rate", QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate, nullptr, 2000, 2100, true},
    {"pixel rate beyond", QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate, nullptr, 2000, 2101, false},
    {"bandwidth", QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth, nullptr, 2000, 1900, true},
    {"bandwidth beyond", QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth, nullptr, 2000, 1899, false},
    {"min fps", QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec, nullptr, 40, 42, true},
    {"min fps beyond", QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec, nullptr, 40, 43, false},
    {"min pixel rate", QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate, nullptr, 40, 38, true},
    {"min pixel rate beyond", QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate, nullptr, 40, 37,
     false},
    {"min bandwidth", QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth, nullptr, 200, 210, true},
    {"min bandwidth beyond", QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth, nullptr, 200, 211,
     false},
    // Near the top of the range the bounds must not wrap around.
    {"fps near the top", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, 0xFFFFFFF0, kMax, true},
    {"fps at the top", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, kMax, 0xF3333333, true},
    {"fps below the top", QEL_SHOWPARAMETERS_FramesPerSec, kFps, nullptr, kMax, 0xF3333332, false},
    // Within 3, either way.
    {"preference 7 against 10", QEL_SHOWPARAMETERS_Preference, kPref, nullptr, 7, 10, true},
    {"preference 7 against 11", QEL_SHOWPARAMETERS_Preference, kPref, nullptr, 7, 11, false},
    {"preference 10 against 7", QEL_SHOWPARAMETERS_Preference, kPref, nullptr, 10, 7, true},
    {"preference 11 against 7", QEL_SHOWPARAMETERS_Preference, kPref, nullptr, 11, 7, false},
    {"preference at the top", QEL_SHOWPARAMETERS_Preference, kPref, nullptr, kMax, kMax - 3, true},
    {"tsto 15 against 12", QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, kTsto, nullptr, 15, 12, true},
    {"tsto 15 against 11", QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, kTsto, nullptr, 15, 11, false},
    {"tsto at the bottom", QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, kTsto, nullptr, 0, 3, true},
    // Each component of a picture size against its own counterpart.
    {"width", QEL_SHOWPARAMETERS_WindowSize, nullptr, &QelShowParameters::windowSize, 1000, 1050, true},
    {"width beyond", QEL_SHOWPARAMETERS_WindowSize, nullptr, &QelShowParameters::windowSize, 1000, 1051, false},
    {"min width", QEL_SHOWPARAMETERS_MinWindowSize, nullptr, &QelShowParameters::minWindowSize, 1000, 950, true},
    {"min width beyond", QEL_SHOWPARAMETERS_MinWindowSize, nullptr, &QelShowParameters::minWindowSize, 1000, 949,
     false},
};

TEST(QelShowParametersNearlyEqual, EachMemberWithinItsToleranceOfTheFirstRecord) {
  for (const Tolerance& row : kTolerances) {
    SCOPED_TRACE(row.name);
    QelShowParameters first = Only(row.bit);
    QelShowParameters second = first;
    if (row.member != nullptr) {
      first.*row.member = row.first;
      second.*row.member = row.second;
    } else {
      (first.*row.size).width = row.first;
      (second.*row.size).width = row.second;
    }
    EXPECT_EQ(QelShowParametersNearlyEqual(&first, &second), row.nearlyEqual);
    // The same pair under the other component: heights are held to their own counterpart.
    if (row.size != nullptr) {
      std::swap((first.*row.size).width, (first.*row.size).height);
      std::swap((second.*row.size).width, (second.*row.size).height);
      EXPECT_EQ(QelShowParametersNearlyEqual(&first, &second), row.nearlyEqual);
    }
  }
}

TEST(QelShowParametersNearlyEqual, TheConnectionIdIsNotComparedAndOneFailingMemberIsEnough) {
  const QelShowParameters a = Full();
  QelShowParameters b = a;
  b.connectionId = 4000;
  b.bandwidth += 1;
  EXPECT_TRUE(QelShowParametersNearlyEqual(&a, &b));
  EXPECT_FALSE(QelShowParametersEqual(&a, &b));
  b.minFramesPerSec = 100;
  EXPECT_FALSE(QelShowParametersNearlyEqual(&a, &b));
}

// ---------------------------------------------------------------- merge

QelShowParameters Record(QelUint presence, std::function<void(QelShowParameters*)> fill) {
  QelShowParameters p;
  std::memset(&p, 0xAB, sizeof p);  // absent words hold something that must not leak through
  p.presence = presence;
  fill(&p);
  return p;
}

struct MergeCase {
  const char* name;
  QelShowParameters into;
  QelShowParameters from;
  QelShowParameters expected;
};

constexpr QelUint kFpsBit = QEL_SHOWPARAMETERS_FramesPerSec;
constexpr QelUint kMinFpsBit = QEL_SHOWPARAMETERS_MinFramesPerSec;
constexpr QelUint kSizeBit = QEL_SHOWPARAMETERS_WindowSize;
constexpr QelUint kMinSizeBit = QEL_SHOWPARAMETERS_MinWindowSize;

std::vector<MergeCase> MergeCases() {
  const auto one = [](QelUint QelShowParameters::*member, QelUint value) {
    return [=](QelShowParameters* p) { p->*member = value; };
  };
  const auto pref = [&](QelUint value) { return one(&QelShowParameters::preference, value); };
  const auto tsto = [&](QelUint value) { return one(&QelShowParameters::temporalSpatialTradeoff, value); };
  const auto fps = [](QelUint max, QelUint min) {
    return [=](QelShowParameters* p) {
      p->framesPerSec = max;
      p->minFramesPerSec = min;
    };
  };
  const auto size = [](QelShowParametersWindowSize max, QelShowParametersWindowSize min) {
    return [=](QelShowParameters* p) {
      p->windowSize = max;
      p->minWindowSize = min;
    };
  };
  const auto nothing = [](QelShowParameters*) {};
  constexpr QelUint kPrefBit = QEL_SHOWPARAMETERS_Preference;
  constexpr QelUint kTstoBit = QEL_SHOWPARAMETERS_TemporalSpatialTradeoff;
  return {
      {"the larger preference", Record(kPrefBit, pref(3)), Record(kPrefBit, pref(9)), Record(kPrefBit, pref(9))},
      {"the preference of the one that has it", Record(kFpsBit, fps(30, 0)), Record(kPrefBit, pref(2)),
       Record(kFpsBit | kPrefBit,
              [&](QelShowParameters* p) {
                fps(30, 0)(p);
                pref(2)(p);
              })},
      {"the larger trade-off", Record(kTstoBit, tsto(12)), Record(kTstoBit, tsto(4)), Record(kTstoBit, tsto(12))},
      {"a maximum the target lacks comes with its minimum", Record(kPrefBit, nothing),
       Record(kFpsBit | kMinFpsBit, fps(30, 5)), Record(kPrefBit | kFpsBit | kMinFpsBit, fps(30, 5))},
      {"a maximum the target lacks, without a minimum", Record(kMinFpsBit, fps(0, 9)), Record(kFpsBit, fps(30, 0)),
       Record(kFpsBit | kMinFpsBit, fps(30, 9))},
      {"a minimum without its maximum is not merged", Record(kFpsBit, fps(30, 0)), Record(kMinFpsBit, fps(0, 2)),
       Record(kFpsBit, fps(30, 0))},
      {"two maxima span a range", Record(kFpsBit, fps(30, 0)), Record(kFpsBit, fps(15, 0)),
       Record(kFpsBit | kMinFpsBit, fps(30, 15))},
      {"the wider of two ranges", Record(kFpsBit | kMinFpsBit, fps(30, 10)), Record(kFpsBit | kMinFpsBit, fps(25, 5)),
       Record(kFpsBit | kMinFpsBit, fps(30, 5))},
      {"a range with a maximum alone", Record(kFpsBit | kMinFpsBit, fps(30, 10)), Record(kFpsBit, fps(60, 0)),
       Record(kFpsBit | kMinFpsBit, fps(60, 10))},
      {"equal maxima leave the minimum absent", Record(kFpsBit, fps(30, 0)), Record(kFpsBit, fps(30, 0)),
       Record(kFpsBit, fps(30, 0))},
      {"a lower bound at the maximum leaves the target's minimum as it was", Record(kFpsBit, fps(30, 4)),
       Record(kFpsBit | kMinFpsBit, fps(20, 30)), Record(kFpsBit, fps(30, 4))},
      {"picture sizes per component", Record(kSizeBit, size({640, 480}, {})), Record(kSizeBit, size({320, 720}, {})),
       Record(kSizeBit | kMinSizeBit, size({640, 720}, {320, 480}))},
      {"a picture size below in its width only", Record(kSizeBit, size({640, 480}, {})),
       Record(kSizeBit, size({320, 480}, {})), Record(kSizeBit | kMinSizeBit, size({640, 480}, {320, 480}))},
      {"equal picture sizes leave the minimum absent", Record(kSizeBit, size({640, 480}, {})),
       Record(kSizeBit, size({640, 480}, {})), Record(kSizeBit, size({640, 480}, {}))},
      {"picture size ranges", Record(kSizeBit | kMinSizeBit, size({1280, 720}, {640, 360})),
       Record(kSizeBit | kMinSizeBit, size({960, 960}, {160, 400})),
       Record(kSizeBit | kMinSizeBit, size({1280, 960}, {160, 360}))},
      {"the target keeps its own connection id", Record(kPrefBit, pref(1)),
       Record(QEL_SHOWPARAMETERS_ConnectionId, one(&QelShowParameters::connectionId, 5)), Record(kPrefBit, pref(1))},
      {"an empty target becomes the source", Record(0, nothing), Full(), Full()},
      {"an empty source changes nothing", Full(), Record(0, nothing), Full()},
  };
}

TEST(QelShowParametersMerge, TheResultAsksForTheUnionOfBothRequests) {
  for (MergeCase& row : MergeCases()) {
    SCOPED_TRACE(row.name);
    QelShowParameters into = row.into;
    QelShowParametersMerge(&into, &row.from);
    EXPECT_EQ(into.presence, row.expected.presence);
    EXPECT_TRUE(QelShowParametersEqual(&into, &row.expected));
  }
}

TEST(QelShowParametersMerge, AnEmptyTargetTakesEveryWordOfTheSource) {
  QelShowParameters into = Record(0, [](QelShowParameters*) {});
  const QelShowParameters from = Record(QEL_SHOWPARAMETERS_ConnectionId, [](QelShowParameters* p) {
    p->connectionId = 6;
    p->bandwidth = 1;  // absent, copied all the same
  });
  QelShowParametersMerge(&into, &from);
  EXPECT_EQ(std::memcmp(&into, &from, sizeof into), 0);
}

TEST(QelShowParametersMerge, ALowerBoundAtTheMaximumLeavesTheMinimumWordUntouched) {
  QelShowParameters into = Record(kFpsBit, [](QelShowParameters* p) {
    p->framesPerSec = 30;
    p->minFramesPerSec = 4;
  });
  const QelShowParameters before = into;
  const QelShowParameters from = Record(kFpsBit, [](QelShowParameters* p) { p->framesPerSec = 30; });
  QelShowParametersMerge(&into, &from);
  EXPECT_EQ(std::memcmp(&into, &before, sizeof into), 0);
}

// ---------------------------------------------------------------- defaults and accessors

TEST(QelShowParametersSetDefaults, EveryAbsentMemberButTheConnectionIdGetsItsDefault) {
  QelShowParameters p = Record(0, [](QelShowParameters*) {});
  QelShowParametersSetDefaults(&p);
  EXPECT_EQ(p.presence, 0x3FFu);
  EXPECT_EQ(p.preference, 7u);
  EXPECT_EQ(p.windowSize.width, kMax);
  EXPECT_EQ(p.windowSize.height, kMax);
  EXPECT_EQ(p.framesPerSec, kMax);
  EXPECT_EQ(p.pixelRate, kMax);
  EXPECT_EQ(p.bandwidth, kMax);
  EXPECT_EQ(p.minWindowSize.width, 0u);
  EXPECT_EQ(p.minWindowSize.height, 0u);
  EXPECT_EQ(p.minFramesPerSec, 0u);
  EXPECT_EQ(p.minPixelRate, 0u);
  EXPECT_EQ(p.minBandwidth, 0u);
  EXPECT_EQ(p.temporalSpatialTradeoff, 15u);
  EXPECT_FALSE(QelShowParametersHasConnectionId(&p));
}

TEST(QelShowParametersSetDefaults, PresentMembersKeepTheirValues) {
  QelShowParameters p = Full();
  p.presence = kAllMembers & ~(QEL_SHOWPARAMETERS_Preference | QEL_SHOWPARAMETERS_MinBandwidth);
  QelShowParametersSetDefaults(&p);
  QelShowParameters expected = Full();
  expected.preference = 7;
  expected.minBandwidth = 0;
  EXPECT_TRUE(QelShowParametersEqual(&p, &expected));
}

TEST(QelShowParametersConnectionId, StoredAndMarkedWithoutTouchingTheRest) {
  QelShowParameters p = Only(QEL_SHOWPARAMETERS_Bandwidth);
  p.connectionId = 12;
  EXPECT_FALSE(QelShowParametersHasConnectionId(&p));
  EXPECT_EQ(QelShowParametersGetConnectionId(&p), 12u);  // the word, present or not
  QelShowParametersSetConnectionId(&p, kMax);
  EXPECT_TRUE(QelShowParametersHasConnectionId(&p));
  EXPECT_EQ(QelShowParametersGetConnectionId(&p), kMax);
  QelShowParameters expected = Only(QEL_SHOWPARAMETERS_Bandwidth | QEL_SHOWPARAMETERS_ConnectionId);
  expected.connectionId = kMax;
  EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
}

TEST(QelShowParametersWindowSize, TheAddressesOfBothPairsPresentOrNot) {
  const QelShowParameters p = Only(0);
  EXPECT_EQ(QelShowParametersGetWindowSize(&p), &p.windowSize);
  EXPECT_EQ(QelShowParametersGetMinWindowSize(&p), &p.minWindowSize);
  EXPECT_EQ(QelShowParametersGetWindowSize(&p)->height, 720u);
  EXPECT_EQ(QelShowParametersGetMinWindowSize(&p)->width, 320u);
}

TEST(QelShowParameters, FourteenWordsInTheOrderOfTheMembers) {
  static_assert(sizeof(QelShowParameters) == 14 * sizeof(QelUint));
  EXPECT_EQ(offsetof(QelShowParameters, windowSize), 2 * sizeof(QelUint));
  EXPECT_EQ(offsetof(QelShowParameters, minWindowSize), 7 * sizeof(QelUint));
  EXPECT_EQ(offsetof(QelShowParameters, connectionId), 13 * sizeof(QelUint));
}

}  // namespace
