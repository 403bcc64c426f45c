// What a local video source can produce: picture sizes, each with the frame
// intervals the device delivers at that size, and their expansion into the
// operating points the resource manager chooses among.
#pragma once

#include "Client/ResourceManager/QelOperatingPoint.h"
#include "Os/QelTimeRange.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

// A capability's ranges hold the longest interval (the lowest frame rate) in
// their first member and the shortest in their second, as the capturers and
// the client API fill them; these two read them by meaning.
inline QelInt64 QelVideoCapabilityRangeGetMaxInterval(const QelTimeRange* range) { return range->minimum; }
inline QelInt64 QelVideoCapabilityRangeGetMinInterval(const QelTimeRange* range) { return range->maximum; }
inline QelTimeRange QelVideoCapabilityRangeMake(QelInt64 maxInterval, QelInt64 minInterval) {
  return QelTimeRange{maxInterval, minInterval};
}

struct QelVideoCapability {
  QelUint width;
  QelUint height;
  QelVector_QelTimeRange frameIntervalRanges;
};

// Copies the ranges with their vector's allocator; null when that fails.
QelVideoCapability* QelVideoCapabilityConstruct(QelVideoCapability* capability, QelUint width, QelUint height,
                                                const QelVector_QelTimeRange* ranges);
QelVideoCapability* QelVideoCapabilityConstructCopy(QelVideoCapability* capability, const QelVideoCapability* other);
void QelVideoCapabilityDestruct(QelVideoCapability* capability);
// Null when the ranges cannot be copied; width and height are written already.
QelVideoCapability* QelVideoCapabilityAssign(QelVideoCapability* capability, const QelVideoCapability* other);
// Through a temporary copy; false when a copy fails (the two may then be
// partly exchanged).
QelBool QelVideoCapabilitySwap(QelVideoCapability* a, QelVideoCapability* b);
QelUint QelVideoCapabilityGetWidth(const QelVideoCapability* capability);
QelUint QelVideoCapabilityGetHeight(const QelVideoCapability* capability);
// Both ends of every range included.
QelBool QelVideoCapabilitySupportsFrameInterval(const QelVideoCapability* capability, QelInt64 interval);
// The smallest shortest interval; the largest int64 without ranges.
QelInt64 QelVideoCapabilityGetMinFrameInterval(const QelVideoCapability* capability);
// The largest longest interval; 0 without ranges.
QelInt64 QelVideoCapabilityGetMaxFrameInterval(const QelVideoCapability* capability);

QEL_VECTOR_DECLARE(QelVideoCapability)

// Most points one range adds between its two ends. A range from a week to a
// nanosecond with a step of a hundredth of a frame per second would otherwise
// ask for about 10^11 points; real devices need a few hundred.
constexpr QelUint QEL_OPERATING_POINT_MAX_STEPS_PER_RANGE = 65536;

// Appends to `out`, for each capability in order and each of its ranges in
// order: the longest interval, the intervals of the frame rates between the
// range's ends in steps of numerator/denominator frames per second (ascending
// rate), then the shortest interval. A range with a non-positive interval is
// skipped; a step of 0 (or a denominator of 0) keeps only the two ends.
void QelVideoCapabilityListGetOperatingPoints(QelVector_QelOperatingPoint* out,
                                              const QelVector_QelVideoCapability* capabilities, QelUint stepNumerator,
                                              QelUint stepDenominator);
