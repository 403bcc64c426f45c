// The log categories of rate control, valid while their modules run (-1
// before, which the log ignores).
#pragma once

#include "Os/QelLog.h"
#include "Os/QelMutex.h"

namespace qel::rate {

QelInt LogRateTracker();
QelInt LogBandwidthManager();
QelInt LogDelayDiffTracker();
QelInt LogAba();
QelInt LogAbaAlgorithm();
QelInt LogTfrcLoss();
QelInt LogEnergyRanker();
QelInt LogFrameRateTracker();
QelInt LogFrameTracker();

// The rate shaper's categories, in the order of RateShaperCategory.
enum RateShaperCategory : QelInt {
  kShaper,
  kShaperSend,
  kShaperDrop,
  kShaperClean,
  kShaperFeed,
  kShaperTimer,
  kShaperWatch,
  kShaperSeqNum,
  kShaperThresh,
  kShaperDelayStats,
  kShaperCategoryCount
};
QelInt LogRateShaper(RateShaperCategory category);

// The module-wide mutex of the rate trackers.
QelMutex* RateTrackerModuleMutex();

}  // namespace qel::rate

#define QEL_RATE_LOG(level, category, ...) QEL_LOG((level), ::qel::rate::category(), __VA_ARGS__)
