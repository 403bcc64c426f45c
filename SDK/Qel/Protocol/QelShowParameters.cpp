#include "Protocol/QelShowParameters.h"

#include <algorithm>
#include <cstdint>

namespace {

using Size = QelShowParametersWindowSize;

constexpr QelUint kDefaultPreference = 7;
constexpr QelUint kDefaultTradeoff = 15;
constexpr QelUint kNoUpperLimit = 0xFFFFFFFF;
constexpr QelUint kNoLowerLimit = 0;

bool Has(const QelShowParameters* parameters, QelUint bit) { return (parameters->presence & bit) != 0; }

// ---------------------------------------------------------------- comparisons

bool Same(QelUint a, QelUint b) { return a == b; }
bool Same(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }

// b against a tolerance of a twentieth of a, the first record's value. The
// bounds are taken in 64 bits: near the top of the range a wrapped sum would
// call two values within 5 % of each other different.
bool WithinFivePercent(QelUint a, QelUint b) {
  if (a == b) return true;
  const std::uint64_t tolerance = a / 20;
  return b <= a + tolerance && b + tolerance >= a;
}
bool WithinFivePercent(const Size& a, const Size& b) {
  return WithinFivePercent(a.width, b.width) && WithinFivePercent(a.height, b.height);
}

bool WithinThree(QelUint a, QelUint b) {
  return static_cast<std::uint64_t>(a) <= b + std::uint64_t{3} && static_cast<std::uint64_t>(b) <= a + std::uint64_t{3};
}

// True when the member is absent from the first record (the presence words
// are equal by then) or its values pass the check.
template <class T, class Check>
bool MemberPasses(const QelShowParameters* first, const QelShowParameters* second, QelUint bit,
                  T QelShowParameters::*member, Check check) {
  return !Has(first, bit) || check(first->*member, second->*member);
}

// ---------------------------------------------------------------- merging

QelUint Larger(QelUint a, QelUint b) { return std::max(a, b); }
Size Larger(const Size& a, const Size& b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }
QelUint Smaller(QelUint a, QelUint b) { return std::min(a, b); }
Size Smaller(const Size& a, const Size& b) { return {std::min(a.width, b.width), std::min(a.height, b.height)}; }
bool Below(QelUint lower, QelUint upper) { return lower < upper; }
bool Below(const Size& lower, const Size& upper) { return lower.width < upper.width || lower.height < upper.height; }

void MergeLarger(QelShowParameters* into, const QelShowParameters* from, QelUint bit,
                 QelUint QelShowParameters::*member) {
  if (!Has(from, bit)) return;
  into->*member = Has(into, bit) ? Larger(into->*member, from->*member) : from->*member;
  into->presence |= bit;
}

// A side's lower bound: its minimum when it has one, else its maximum.
template <class T>
T LowerBound(const QelShowParameters* side, QelUint minBit, T QelShowParameters::*max, T QelShowParameters::*min) {
  return Has(side, minBit) ? side->*min : side->*max;
}

// One range (a maximum with its minimum), merged only when `from` has the
// maximum.
template <class T>
void MergeRange(QelShowParameters* into, const QelShowParameters* from, QelUint maxBit, QelUint minBit,
                T QelShowParameters::*max, T QelShowParameters::*min) {
  if (!Has(from, maxBit)) return;
  if (!Has(into, maxBit)) {
    into->*max = from->*max;
    into->presence |= maxBit;
    if (Has(from, minBit)) {
      into->*min = from->*min;
      into->presence |= minBit;
    }
    return;
  }
  const T upper = Larger(into->*max, from->*max);
  const T lower = Smaller(LowerBound(into, minBit, max, min), LowerBound(from, minBit, max, min));
  into->*max = upper;
  // A lower bound that is no bound leaves the minimum as it was.
  if (Below(lower, upper)) {
    into->*min = lower;
    into->presence |= minBit;
  }
}

template <class T>
void Default(QelShowParameters* parameters, QelUint bit, T QelShowParameters::*member, T value) {
  if (Has(parameters, bit)) return;
  parameters->*member = value;
  parameters->presence |= bit;
}

}  // namespace

QelBool QelShowParametersEqual(const QelShowParameters* first, const QelShowParameters* second) {
  if (first->presence != second->presence) return false;
  const auto same = [](const auto& a, const auto& b) { return Same(a, b); };
  const auto passes = [&](QelUint bit, auto member) { return MemberPasses(first, second, bit, member, same); };
  return passes(QEL_SHOWPARAMETERS_Preference, &QelShowParameters::preference) &&
         passes(QEL_SHOWPARAMETERS_WindowSize, &QelShowParameters::windowSize) &&
         passes(QEL_SHOWPARAMETERS_FramesPerSec, &QelShowParameters::framesPerSec) &&
         passes(QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate) &&
         passes(QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth) &&
         passes(QEL_SHOWPARAMETERS_MinWindowSize, &QelShowParameters::minWindowSize) &&
         passes(QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec) &&
         passes(QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate) &&
         passes(QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth) &&
         passes(QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, &QelShowParameters::temporalSpatialTradeoff) &&
         passes(QEL_SHOWPARAMETERS_ConnectionId, &QelShowParameters::connectionId);
}

QelBool QelShowParametersNearlyEqual(const QelShowParameters* first, const QelShowParameters* second) {
  if (first->presence != second->presence) return false;
  const auto withinThree = [](QelUint a, QelUint b) { return WithinThree(a, b); };
  const auto withinFivePercent = [](const auto& a, const auto& b) { return WithinFivePercent(a, b); };
  const auto close = [&](QelUint bit, auto member) {
    return MemberPasses(first, second, bit, member, withinFivePercent);
  };
  return MemberPasses(first, second, QEL_SHOWPARAMETERS_Preference, &QelShowParameters::preference, withinThree) &&
         close(QEL_SHOWPARAMETERS_WindowSize, &QelShowParameters::windowSize) &&
         close(QEL_SHOWPARAMETERS_FramesPerSec, &QelShowParameters::framesPerSec) &&
         close(QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate) &&
         close(QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth) &&
         close(QEL_SHOWPARAMETERS_MinWindowSize, &QelShowParameters::minWindowSize) &&
         close(QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec) &&
         close(QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate) &&
         close(QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth) &&
         MemberPasses(first, second, QEL_SHOWPARAMETERS_TemporalSpatialTradeoff,
                      &QelShowParameters::temporalSpatialTradeoff, withinThree);
}

void QelShowParametersMerge(QelShowParameters* into, const QelShowParameters* from) {
  if (from->presence == 0) return;
  if (into->presence == 0) {
    *into = *from;
    return;
  }
  MergeLarger(into, from, QEL_SHOWPARAMETERS_Preference, &QelShowParameters::preference);
  MergeRange(into, from, QEL_SHOWPARAMETERS_WindowSize, QEL_SHOWPARAMETERS_MinWindowSize,
             &QelShowParameters::windowSize, &QelShowParameters::minWindowSize);
  MergeRange(into, from, QEL_SHOWPARAMETERS_FramesPerSec, QEL_SHOWPARAMETERS_MinFramesPerSec,
             &QelShowParameters::framesPerSec, &QelShowParameters::minFramesPerSec);
  MergeRange(into, from, QEL_SHOWPARAMETERS_PixelRate, QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::pixelRate,
             &QelShowParameters::minPixelRate);
  MergeRange(into, from, QEL_SHOWPARAMETERS_Bandwidth, QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::bandwidth,
             &QelShowParameters::minBandwidth);
  MergeLarger(into, from, QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, &QelShowParameters::temporalSpatialTradeoff);
}

void QelShowParametersSetDefaults(QelShowParameters* parameters) {
  Default(parameters, QEL_SHOWPARAMETERS_Preference, &QelShowParameters::preference, kDefaultPreference);
  Default(parameters, QEL_SHOWPARAMETERS_WindowSize, &QelShowParameters::windowSize,
          Size{kNoUpperLimit, kNoUpperLimit});
  Default(parameters, QEL_SHOWPARAMETERS_FramesPerSec, &QelShowParameters::framesPerSec, kNoUpperLimit);
  Default(parameters, QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate, kNoUpperLimit);
  Default(parameters, QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth, kNoUpperLimit);
  Default(parameters, QEL_SHOWPARAMETERS_MinWindowSize, &QelShowParameters::minWindowSize,
          Size{kNoLowerLimit, kNoLowerLimit});
  Default(parameters, QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec, kNoLowerLimit);
  Default(parameters, QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate, kNoLowerLimit);
  Default(parameters, QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth, kNoLowerLimit);
  Default(parameters, QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, &QelShowParameters::temporalSpatialTradeoff,
          kDefaultTradeoff);
}

QelUint QelShowParametersGetConnectionId(const QelShowParameters* parameters) { return parameters->connectionId; }

QelBool QelShowParametersHasConnectionId(const QelShowParameters* parameters) {
  return Has(parameters, QEL_SHOWPARAMETERS_ConnectionId);
}

void QelShowParametersSetConnectionId(QelShowParameters* parameters, QelUint connectionId) {
  parameters->connectionId = connectionId;
  parameters->presence |= QEL_SHOWPARAMETERS_ConnectionId;
}

const QelShowParametersWindowSize* QelShowParametersGetWindowSize(const QelShowParameters* parameters) {
  return &parameters->windowSize;
}

const QelShowParametersWindowSize* QelShowParametersGetMinWindowSize(const QelShowParameters* parameters) {
  return &parameters->minWindowSize;
}
