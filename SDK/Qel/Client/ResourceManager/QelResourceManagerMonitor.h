// Utilisation monitoring on the manager's thread: each tick samples the
// processor's usage, evaluates the send and receive bandwidth samples the
// media session records, and hands what changed (and a once-a-second event)
// to the update processing. A CPU change needs a full window of samples all
// above or all below a threshold and is followed by a silence; a bandwidth
// monitor holds for a while after each level it reports.
#pragma once

#include "Client/ResourceManager/QelResourceManagerRequests.h"

struct QelResourceManager;
struct QelResourceManagerBandwidthSample;

// What one bandwidth evaluation found; `reported` false when a window held
// fewer than 2 samples.
struct QelResourceManagerBandwidthReport {
  QelBool reported;
  QelUint usage;
  QelUint available;
  QelUint level;  // QelResourceManagerBandwidthLevel
};

// One tick: the steps that are due, then the update request when anything
// changed or the second came round.
void QelResourceManagerComputeUtilization(QelResourceManager* manager);
// Samples the processor (through its description's times query) and records the usage.
void QelResourceManagerComputeCpuUtilization(QelResourceManager* manager, QelBool* changed, QelUint* previous,
                                             QelUint* current);
// Records one usage sample (percent) and evaluates the window, as a
// processor sample does; for callers that measure usage themselves.
void QelResourceManagerRecordCpuSample(QelResourceManager* manager, QelUint usage, QelBool* changed, QelUint* previous,
                                       QelUint* current);
void QelResourceManagerComputeSendBandwidthUtilization(QelResourceManager* manager,
                                                       QelResourceManagerBandwidthReport* report);
void QelResourceManagerComputeRecvBandwidthUtilization(QelResourceManager* manager,
                                                       QelResourceManagerBandwidthReport* report);
// Windows in ms, `now` in ns; the ring holds QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES.
void QelResourceManagerEvaluateSendBandwidth(const QelResourceManagerBandwidthSample* ring, QelUint minBitrateSum,
                                             QelUint maxBitrateSum, QelUint windowA, QelUint windowB,
                                             QelUint writeIndex, QelInt64 now,
                                             QelResourceManagerBandwidthReport* report);
void QelResourceManagerEvaluateRecvBandwidth(const QelResourceManagerBandwidthSample* ring, QelUint windowA,
                                             QelUint windowB, QelUint writeIndex, QelInt64 now,
                                             QelResourceManagerBandwidthReport* report);
// Chooses the camera to step: the largest margin of target over minimum bit
// rate for LOW, the most negative for HIGH; the previous choice otherwise.
void QelResourceManagerSelectBandwidthSource(QelResourceManager* manager, QelUint level);
