// Start and stop of the rate-control modules that have no type of their own
// to carry them: the log categories of the automatic bandwidth adjustment,
// its trackers and the energy ranker.
#pragma once

#include "Types/QelTypes.h"

// Use-counted; the first start registers "QelDelayDiffTracker", "QelAba",
// "QelAbaAlgorithm", "QelTfrcLoss" and "QelEnergyRanker" after the media
// tools.
QelBool QelBandwidthAdjustmentInitialize(void);
void QelBandwidthAdjustmentUninitialize(void);
