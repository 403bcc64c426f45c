// The encode half of a solve: for every local video source one operating
// point, operating mode, thread count and bit rate within the source's share
// of the encode pixel-rate budget. Cameras get the best-scoring candidate of
// their share; other sources (shared screens) keep the size of their first
// usable candidate and get the frame rate their share allows.
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceUpdate.h"

#include <limits>

struct QelResourceManager;

// The frame interval of the configuration a source gets when nothing fits;
// with a size of 0 x 0 it marks the configuration invalid.
constexpr QelInt64 QEL_INVALID_FRAME_INTERVAL = std::numeric_limits<QelInt64>::max();

inline QelBool QelVideoSourceConfigurationIsInvalid(const QelVideoSourceConfiguration* configuration) {
  return configuration->operatingPoint.width == 0 && configuration->operatingPoint.height == 0 &&
         configuration->operatingPoint.frameInterval == QEL_INVALID_FRAME_INTERVAL;
}

// The operating points a source chooses among: its capabilities' expansion
// when it has capabilities, else a copy of the set's ladder for its aspect.
void QelResourceManagerGetSourceCandidates(const QelResourceManagerConstraints* set,
                                           const QelResourceManagerConfig* config,
                                           const QelVideoSourceConstraints* source, QelVector_QelOperatingPoint* out);

// Whether a point keeps to the source's size and frame-interval limits
// (each tested only when present).
QelBool QelVideoSourceConstraintsAdmits(const QelVideoSourceConstraints* source, const QelOperatingPoint* point);

// A source's preference for sharing the budget: 5 when absent, 0 or above 10.
QelUint QelResourceManagerGetSharePreference(const QelVideoSourceConstraints* source);

// The tallest ladder height whose aspect width x height x the minimum frame
// rate fits the allocation; the ladder's top when none does.
QelUint QelResourceManagerComputeHeightLimit(QelUint64 allocation, const QelResourceManagerCodecParameters* codec);
// The source's tradeoff as a level (at most `half`) towards frame rate
// (`favourFrameRate`) or size; level 0 and half 1 without a tradeoff.
void QelResourceManagerComputeTradeoff(const QelVideoSourceConstraints* source, QelUint* level, QelUint* half,
                                       QelBool* favourFrameRate);

// The point a source aims at inside its allocation, walked up the diagonal of
// the ladder and then moved towards frame rate or size by the tradeoff level.
void QelResourceManagerComputeTargetOperatingPoint(QelUint64 allocation, QelUint minLadderHeight, QelUint heightLimit,
                                                   QelBool favourFrameRate, QelUint level, QelUint half,
                                                   const QelResourceManagerConfig* config, QelUint* width,
                                                   QelUint* height, QelInt64* frameInterval);

// Appends one configuration per source in list order; false when a source got
// the invalid configuration. Without a manager every source is a camera.
QelBool QelResourceManagerProcessVideoSourceConstraints(QelResourceManager* manager,
                                                        const QelResourceManagerConstraints* set,
                                                        const QelResourceManagerConfig* config,
                                                        QelUint64 encodePixelRate,
                                                        QelVector_QelVideoSourceConfiguration* out);

// The encoder threads for a pixel rate: one more than 0.8 of the rate over
// one core's share of the encode budget, at most 8.
QelUint QelResourceManagerComputeEncoderThreads(QelUint64 pixelRate, QelUint64 encodeBudget, QelUint cores);
