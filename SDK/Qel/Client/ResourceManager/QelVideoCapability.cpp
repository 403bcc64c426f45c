#include "Client/ResourceManager/QelVideoCapability.h"

#include "Client/ResourceManager/Private/QelSwapThroughCopy.h"
#include "Os/QelVectorDefine.h"

#include <limits>

QEL_RECORD_ELEMENT(QelVideoCapability)

QelVideoCapability* QelVideoCapabilityConstruct(QelVideoCapability* capability, QelUint width, QelUint height,
                                                const QelVector_QelTimeRange* ranges) {
  capability->width = width;
  capability->height = height;
  if (QelVector_QelTimeRangeConstructCopy(&capability->frameIntervalRanges, ranges) == nullptr) return nullptr;
  return capability;
}

QelVideoCapability* QelVideoCapabilityConstructCopy(QelVideoCapability* capability, const QelVideoCapability* other) {
  return QelVideoCapabilityConstruct(capability, other->width, other->height, &other->frameIntervalRanges);
}

void QelVideoCapabilityDestruct(QelVideoCapability* capability) {
  QelVector_QelTimeRangeDestruct(&capability->frameIntervalRanges);
}

QelVideoCapability* QelVideoCapabilityAssign(QelVideoCapability* capability, const QelVideoCapability* other) {
  if (capability == other) return capability;
  capability->width = other->width;
  capability->height = other->height;
  QelVector_QelTimeRangeClear(&capability->frameIntervalRanges);
  if (QelVector_QelTimeRangeAssign(&capability->frameIntervalRanges, &other->frameIntervalRanges) == nullptr) {
    return nullptr;
  }
  return capability;
}

QelBool QelVideoCapabilitySwap(QelVideoCapability* a, QelVideoCapability* b) {
  return qel::resource::SwapThroughCopy(a, b);
}

QelUint QelVideoCapabilityGetWidth(const QelVideoCapability* capability) { return capability->width; }

QelUint QelVideoCapabilityGetHeight(const QelVideoCapability* capability) { return capability->height; }

QelBool QelVideoCapabilitySupportsFrameInterval(const QelVideoCapability* capability, QelInt64 interval) {
  const QelVector_QelTimeRange* ranges = &capability->frameIntervalRanges;
  for (const QelTimeRange* range = ranges->begin; range != ranges->end; ++range) {
    if (QelVideoCapabilityRangeGetMinInterval(range) <= interval &&
        interval <= QelVideoCapabilityRangeGetMaxInterval(range)) {
      return true;
    }
  }
  return false;
}

QelInt64 QelVideoCapabilityGetMinFrameInterval(const QelVideoCapability* capability) {
  QelInt64 result = std::numeric_limits<QelInt64>::max();
  const QelVector_QelTimeRange* ranges = &capability->frameIntervalRanges;
  for (const QelTimeRange* range = ranges->begin; range != ranges->end; ++range) {
    if (QelVideoCapabilityRangeGetMinInterval(range) < result) result = QelVideoCapabilityRangeGetMinInterval(range);
  }
  return result;
}

QelInt64 QelVideoCapabilityGetMaxFrameInterval(const QelVideoCapability* capability) {
  QelInt64 result = 0;
  const QelVector_QelTimeRange* ranges = &capability->frameIntervalRanges;
  for (const QelTimeRange* range = ranges->begin; range != ranges->end; ++range) {
    if (QelVideoCapabilityRangeGetMaxInterval(range) > result) result = QelVideoCapabilityRangeGetMaxInterval(range);
  }
  return result;
}

QEL_VECTOR_DEFINE(QelVideoCapability)

namespace {

constexpr QelUint64 kVideoCapabilityNanosecondsPerSecond = 1000000000;

void VideoCapabilityAppendPoint(QelVector_QelOperatingPoint* out, QelUint width, QelUint height, QelInt64 interval) {
  QelOperatingPoint point;
  // A point that cannot be appended is left out; the ladder stays usable.
  (void)QelVector_QelOperatingPointPushBack(out, QelOperatingPointConstruct(&point, width, height, interval));
}

// Frame rates are in hundredths of a frame per second, in 64 bits: an
// interval of a few nanoseconds gives a rate whose hundredths overflow 32.
void VideoCapabilityExpandRange(QelVector_QelOperatingPoint* out, const QelVideoCapability* capability,
                                const QelTimeRange* range, QelUint64 step) {
  const QelInt64 longest = QelVideoCapabilityRangeGetMaxInterval(range);
  const QelInt64 shortest = QelVideoCapabilityRangeGetMinInterval(range);
  if (longest <= 0 || shortest <= 0) return;  // no frame rate belongs to such a range
  VideoCapabilityAppendPoint(out, capability->width, capability->height, longest);
  if (longest == shortest) return;
  if (step != 0) {
    const QelUint64 low = kVideoCapabilityNanosecondsPerSecond / static_cast<QelUint64>(longest) * 100;
    const QelUint64 high = kVideoCapabilityNanosecondsPerSecond / static_cast<QelUint64>(shortest) * 100;
    QelUint steps = 0;
    for (QelUint64 rate = low + step; rate < high && steps < QEL_OPERATING_POINT_MAX_STEPS_PER_RANGE;
         rate += step, ++steps) {
      VideoCapabilityAppendPoint(out, capability->width, capability->height,
                                 static_cast<QelInt64>(kVideoCapabilityNanosecondsPerSecond * 100 / rate));
    }
  }
  VideoCapabilityAppendPoint(out, capability->width, capability->height, shortest);
}

}  // namespace

void QelVideoCapabilityListGetOperatingPoints(QelVector_QelOperatingPoint* out,
                                              const QelVector_QelVideoCapability* capabilities, QelUint stepNumerator,
                                              QelUint stepDenominator) {
  const QelUint64 step = stepDenominator == 0 ? 0 : static_cast<QelUint64>(stepNumerator) * 100 / stepDenominator;
  for (const QelVideoCapability* capability = capabilities->begin; capability != capabilities->end; ++capability) {
    const QelVector_QelTimeRange* ranges = &capability->frameIntervalRanges;
    for (const QelTimeRange* range = ranges->begin; range != ranges->end; ++range) {
      VideoCapabilityExpandRange(out, capability, range, step);
    }
  }
}
