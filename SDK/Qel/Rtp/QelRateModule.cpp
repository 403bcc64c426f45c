#include "Rtp/QelRateModule.h"

#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Rtp/Private/QelRateLog.h"
#include "Rtp/Private/QelRateShaperPrivate.h"
#include "Rtp/QelRateShaper.h"
#include "Rtp/QelRateTracker.h"
#include "Rtp/QelRtpModule.h"

#include <iterator>

namespace {

struct RateModuleCategory {
  const char* name;
  const char* description;
  QelInt index;
};

RateModuleCategory rateTrackerCategories[] = {
    {"QelRateTracker", "Rate tracker and calculator", -1},
    {"QelBandwidthManager", "Bandwidth Manager", -1},
};

// In the order of qel::rate::RateShaperCategory.
RateModuleCategory rateShaperCategories[] = {
    {"QelRateShaper", "Tx bit rate shaper", -1},
    {"QelRateShaperSend", "Packets sent by bit rate shaper", -1},
    {"QelRateShaperDrop", "Packets dropped by bit rate shaper", -1},
    {"QelRateShaperClean", "Packets cleaned from rate shaper queue", -1},
    {"QelRateShaperFeed", "Packets fed to the rate shaper", -1},
    {"QelRateShaperTimer", "Rate Shaper timer", -1},
    {"QelRateShaperWatch", "Rate Shaper watch for bandwidth change", -1},
    {"QelRateShaperSeqNum", "Sequence number tracking", -1},
    {"QelRateShaperThresh", "Thresholds registered by user", -1},
    {"QelRateShaperDelayStats", "Delay statistics", -1},
};

RateModuleCategory frameTrackerCategories[] = {
    {"QelFrameRateTracker", "Frame rate tracker and calculator", -1},
    {"QelFrameTracker", "Tracker of relayed/dropped frames", -1},
};

RateModuleCategory adjustmentCategories[] = {
    {"QelDelayDiffTracker", "Delay Difference Calculation", -1},
    {"QelAba", "Automatic Bandwidth Adjustment Framework", -1},
    {"QelAbaAlgorithm", "Automatic Bandwidth Adjustment Algorithm", -1},
    {"QelTfrcLoss", "TCP-Friendly Rate Control Loss Event Rate Calculation", -1},
    {"QelEnergyRanker", "Energy Ranker logging", -1},
};

template <QelSizeT N>
bool Register(RateModuleCategory (&categories)[N]) {
  for (RateModuleCategory& category : categories) {
    category.index = QelLogRegisterCategory(category.name, category.description);
    if (category.index < 0) return false;
  }
  return true;
}

template <QelSizeT N>
void Forget(RateModuleCategory (&categories)[N]) {
  for (RateModuleCategory& category : categories) category.index = -1;
}

QelBool RegisterRateTrackerCategories() { return Register(rateTrackerCategories); }
void ForgetRateTrackerCategories() { Forget(rateTrackerCategories); }
// The delay statistics start from zero with every first start.
QelBool RegisterRateShaperCategories() {
  qel::rate::ResetDelayStats();
  return Register(rateShaperCategories);
}
void ForgetRateShaperCategories() { Forget(rateShaperCategories); }
QelBool RegisterFrameTrackerCategories() { return Register(frameTrackerCategories); }
void ForgetFrameTrackerCategories() { Forget(frameTrackerCategories); }
QelBool RegisterAdjustmentCategories() { return Register(adjustmentCategories); }
void ForgetAdjustmentCategories() { Forget(adjustmentCategories); }

// Created statically so that trackers built before any start-up are safe.
QelMutex rateTrackerModuleMutex = QEL_MUTEX_INITIALIZER;

const QelModuleTableEntry kRateTrackerModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {RegisterRateTrackerCategories, ForgetRateTrackerCategories},
};

const QelModuleTableEntry kRateShaperModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelMediaToolsInitialize, QelMediaToolsUninitialize},
    {RegisterFrameTrackerCategories, ForgetFrameTrackerCategories},
    {QelRateTrackerInitialize, QelRateTrackerUninitialize},
    {RegisterRateShaperCategories, ForgetRateShaperCategories},
};

const QelModuleTableEntry kAdjustmentModules[] = {
    {QelMediaToolsInitialize, QelMediaToolsUninitialize},
    {RegisterAdjustmentCategories, ForgetAdjustmentCategories},
};

QelInt rateTrackerUseCount = 0;
QelInt rateShaperUseCount = 0;
QelInt adjustmentUseCount = 0;

}  // namespace

namespace qel::rate {

QelInt LogRateTracker() { return rateTrackerCategories[0].index; }
QelInt LogBandwidthManager() { return rateTrackerCategories[1].index; }
QelInt LogDelayDiffTracker() { return adjustmentCategories[0].index; }
QelInt LogAba() { return adjustmentCategories[1].index; }
QelInt LogAbaAlgorithm() { return adjustmentCategories[2].index; }
QelInt LogTfrcLoss() { return adjustmentCategories[3].index; }
QelInt LogEnergyRanker() { return adjustmentCategories[4].index; }
QelInt LogFrameRateTracker() { return frameTrackerCategories[0].index; }
QelInt LogFrameTracker() { return frameTrackerCategories[1].index; }
QelInt LogRateShaper(RateShaperCategory category) { return rateShaperCategories[category].index; }
QelMutex* RateTrackerModuleMutex() { return &rateTrackerModuleMutex; }

}  // namespace qel::rate

QelBool QelRateTrackerInitialize(void) {
  return QelModuleInitialize(kRateTrackerModules, std::size(kRateTrackerModules), &rateTrackerUseCount);
}

void QelRateTrackerUninitialize(void) {
  QelModuleUninitialize(kRateTrackerModules, std::size(kRateTrackerModules), &rateTrackerUseCount);
}

QelBool QelRateShaperInitialize(void) {
  return QelModuleInitialize(kRateShaperModules, std::size(kRateShaperModules), &rateShaperUseCount);
}

void QelRateShaperUninitialize(void) {
  QelModuleUninitialize(kRateShaperModules, std::size(kRateShaperModules), &rateShaperUseCount);
}

QelBool QelBandwidthAdjustmentInitialize(void) {
  return QelModuleInitialize(kAdjustmentModules, std::size(kAdjustmentModules), &adjustmentUseCount);
}

void QelBandwidthAdjustmentUninitialize(void) {
  QelModuleUninitialize(kAdjustmentModules, std::size(kAdjustmentModules), &adjustmentUseCount);
}
