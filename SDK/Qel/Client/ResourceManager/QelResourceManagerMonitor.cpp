#include "Client/ResourceManager/QelResourceManagerMonitor.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Client/ResourceManager/QelResourceManagerUpdates.h"
#include "Os/QelLog.h"

namespace {

constexpr QelInt64 kMonitorNsPerMs = 1000000;
constexpr QelUint kMonitorUnknown = 0xFFFFFFFFu;

QelInt64 MonitorElapsedMs(QelInt64 now, QelInt64 since) { return now > since ? (now - since) / kMonitorNsPerMs : 0; }

struct MonitorWindowSums {
  QelUint64 count = 0;
  QelUint64 used = 0;
  QelUint64 available = 0;
  QelUint64 headroom = 0;
};

// Walks the ring back from the newest sample into the two windows.
void MonitorWalk(const QelResourceManagerBandwidthSample* ring, QelUint windowA, QelUint windowB, QelUint writeIndex,
                 QelInt64 now, bool stopAtUnknown, MonitorWindowSums* a, MonitorWindowSums* b) {
  const QelInt64 longest = static_cast<QelInt64>(windowA > windowB ? windowA : windowB) * kMonitorNsPerMs;
  for (QelSizeT step = 0; step < QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES; ++step) {
    const QelSizeT index =
        (writeIndex + QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES - 1 - step) % QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES;
    const QelResourceManagerBandwidthSample* sample = &ring[index];
    if (sample->time == 0 || now - sample->time > longest) break;
    if (stopAtUnknown && sample->available == kMonitorUnknown) break;
    const QelInt64 age = now - sample->time;
    if (age < static_cast<QelInt64>(windowA) * kMonitorNsPerMs) {
      ++a->count;
      a->used += sample->used;
      a->available += sample->available;
      const bool headroom =
          sample->available > sample->used &&
          (sample->used == 0 || static_cast<QelUint64>(sample->available - sample->used) * 100 / sample->used > 10);
      if (headroom) ++a->headroom;
    }
    if (age < static_cast<QelInt64>(windowB) * kMonitorNsPerMs) {
      ++b->count;
      b->used += sample->used;
      b->available += sample->available;
    }
  }
}

void MonitorReport(QelResourceManagerBandwidthReport* report, QelUint level, const MonitorWindowSums* window) {
  report->reported = true;
  report->level = level;
  report->usage = static_cast<QelUint>(window->used / window->count);
  report->available = static_cast<QelUint>(window->available / window->count);
}

// The state machine both monitors share; false when the monitor holds or is off.
bool MonitorWindows(QelInt* state, QelInt64 enableTime, QelInt64 changeTime, QelInt64 now,
                    const QelResourceManagerRateBlock* block, QelUint* windowA, QelUint* windowB) {
  switch (*state) {
    case 3:
      if (MonitorElapsedMs(now, changeTime) <= block->startupHoldTime) return false;
      *state = 1;
      [[fallthrough]];
    case 1:
      if (MonitorElapsedMs(now, enableTime) > block->startupDuration) *state = 2;
      *windowA = *windowB = block->startupWindow;
      return true;
    case 4:
      if (MonitorElapsedMs(now, changeTime) <= block->steadyHoldTime) return false;
      *state = 2;
      [[fallthrough]];
    case 2:
      *windowA = block->steadyWindowA;
      *windowB = block->steadyWindowB;
      return true;
    default: return false;
  }
}

// One monitor step under the manager's lock: the windows of the state, the
// evaluation, and the hold when the evaluation asks for one.
template <class Evaluate>
void MonitorStep(QelResourceManager* manager, QelInt* state, QelInt64 enableTime, QelInt64* changeTime,
                 const QelResourceManagerRateBlock* block, QelResourceManagerBandwidthReport* report,
                 Evaluate evaluate) {
  report->reported = false;
  QelMutexLock(&manager->lock);
  const QelInt64 now = QelResourceManagerNow(manager);
  QelUint windowA = 0;
  QelUint windowB = 0;
  if (MonitorWindows(state, enableTime, *changeTime, now, block, &windowA, &windowB) &&
      evaluate(windowA, windowB, now)) {
    *state = *state == 1 ? 3 : 4;
    *changeTime = now;
  }
  QelMutexUnlock(&manager->lock);
}

const char* MonitorSendMessage(QelUint level) {
  switch (level) {
    case QEL_BANDWIDTHLEVEL_Low:
      return "Reporting Send bandwidth measurement change, LOW USAGE, usage: %u, available: %u.";
    case QEL_BANDWIDTHLEVEL_High:
      return "Reporting Send bandwidth measurement change, HIGH USAGE, usage: %u, available: %u.";
    default: return "Reporting Send bandwidth measurement change, NORMAL USAGE, usage: %u, available: %u.";
  }
}

}  // namespace

void QelResourceManagerEvaluateSendBandwidth(const QelResourceManagerBandwidthSample* ring, QelUint minBitrateSum,
                                             QelUint maxBitrateSum, QelUint windowA, QelUint windowB,
                                             QelUint writeIndex, QelInt64 now,
                                             QelResourceManagerBandwidthReport* report) {
  report->reported = false;
  const QelUint64 threshold = static_cast<QelUint64>(minBitrateSum) * 60 / 100;
  MonitorWindowSums a;
  MonitorWindowSums b;
  MonitorWalk(ring, windowA, windowB, writeIndex, now, false, &a, &b);
  if (a.count < 2 || b.count < 2) return;
  const QelUint64 usedB = b.used / b.count;
  const QelUint64 availableB = b.available / b.count;
  if (availableB < threshold && availableB < usedB) {
    MonitorReport(report, QEL_BANDWIDTHLEVEL_High, &b);
  } else if (a.headroom == a.count &&
             a.available / a.count > (7 * static_cast<QelUint64>(maxBitrateSum) + threshold) / 8) {
    MonitorReport(report, QEL_BANDWIDTHLEVEL_Low, &a);
  } else {
    MonitorReport(report, QEL_BANDWIDTHLEVEL_Normal, &a);
  }
}

void QelResourceManagerEvaluateRecvBandwidth(const QelResourceManagerBandwidthSample* ring, QelUint windowA,
                                             QelUint windowB, QelUint writeIndex, QelInt64 now,
                                             QelResourceManagerBandwidthReport* report) {
  report->reported = false;
  MonitorWindowSums a;
  MonitorWindowSums b;
  MonitorWalk(ring, windowA, windowB, writeIndex, now, true, &a, &b);
  if (a.count < 2 || b.count < 2) return;
  if (b.available / b.count < b.used / b.count) {
    MonitorReport(report, QEL_BANDWIDTHLEVEL_High, &b);
  } else {
    MonitorReport(report, a.headroom == a.count ? QEL_BANDWIDTHLEVEL_Low : QEL_BANDWIDTHLEVEL_Normal, &a);
  }
}

void QelResourceManagerRecordCpuSample(QelResourceManager* manager, QelUint usage, QelBool* changed, QelUint* previous,
                                       QelUint* current) {
  *changed = false;
  const QelResourceManagerCpuSampling* cpu = &manager->config.cpu;
  const QelUint n = cpu->cpuSampleCount;
  const QelInt category = QelResourceManagerLogCategory_();
  QelMutexLock(&manager->lock);
  if (n == 0) {
    QelMutexUnlock(&manager->lock);
    return;
  }
  const QelUint newest = manager->cpuSampleIndex;
  manager->cpuSamples[newest] = static_cast<QelInt>(usage);
  manager->cpuSampleIndex = (newest + 1) % n;
  const QelInt64 now = QelResourceManagerNow(manager);
  if (manager->cpuSilenceStart != 0) {
    const QelInt64 elapsed = MonitorElapsedMs(now, manager->cpuSilenceStart);
    if (elapsed <= cpu->silenceTime) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category,
              "Currently in silence duration.  %d msecs remaining.  CPU update not triggered.",
              static_cast<QelInt>(cpu->silenceTime - elapsed));
      QelMutexUnlock(&manager->lock);
      return;
    }
    manager->cpuSilenceStart = 0;
  }
  QelUint valid = 0;
  QelUint over = 0;
  QelUint under = 0;
  QelUint64 sum = 0;
  for (QelUint i = 0; i < n; ++i) {
    const QelInt sample = manager->cpuSamples[(newest + n - i) % n];
    if (sample < 0) continue;
    ++valid;
    sum += static_cast<QelUint>(sample);
    if (static_cast<QelUint>(sample) > cpu->overUseThreshold) ++over;
    if (static_cast<QelUint>(sample) < cpu->underUseThreshold) ++under;
  }
  if (valid < n) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category,
            "Not enough valid samples.  Number of samples: %d, Number of valid samples: %d.  CPU update not triggered.",
            static_cast<QelInt>(n), static_cast<QelInt>(valid));
    QelMutexUnlock(&manager->lock);
    return;
  }
  const QelUint average = static_cast<QelUint>(sum / n);
  if (manager->cpuUsage < 0) manager->cpuUsage = static_cast<QelInt>(average);
  *previous = static_cast<QelUint>(manager->cpuUsage);
  *current = average;
  if (over == n || under == n) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category,
            "Number of Samples over threshold: %d, Number of Samples Under Threshold: %d, Number of Cpu Samples: %d.  "
            "CPU update triggered.",
            static_cast<QelInt>(over), static_cast<QelInt>(under), static_cast<QelInt>(n));
    QEL_LOG(QEL_LOGLEVEL_Info, category,
            "Reporting CPU usage change, Prev: %u, Curr: %u. numSamples=%u, curIndex=%u, nextIndex=%u", *previous,
            average, n, newest - n, manager->cpuSampleIndex);
    manager->cpuSilenceStart = now;
    *changed = true;
  } else {
    QEL_LOG(QEL_LOGLEVEL_Debug, category,
            "Number of Samples over threshold: %d, Number of Samples Under Threshold: %d, Number of Cpu Samples: %d.  "
            "CPU update not triggered.",
            static_cast<QelInt>(over), static_cast<QelInt>(under), static_cast<QelInt>(n));
  }
  manager->cpuUsage = static_cast<QelInt>(average);
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerComputeCpuUtilization(QelResourceManager* manager, QelBool* changed, QelUint* previous,
                                             QelUint* current) {
  *changed = false;
  const QelProcessorInfo* info = manager->processorInfo;
  QelProcessorTimes now;
  if (info == nullptr || !info->getTotalTimes(info, &now)) return;
  QelMutexLock(&manager->lock);
  const QelProcessorTimes before = manager->cpuSnapshotTaken ? manager->cpuSnapshot : now;
  manager->cpuSnapshot = now;
  manager->cpuSnapshotTaken = 1;
  QelMutexUnlock(&manager->lock);
  QelResourceManagerRecordCpuSample(manager, QelProcessorTimesGetLoad(&before, &now), changed, previous, current);
}

void QelResourceManagerComputeSendBandwidthUtilization(QelResourceManager* manager,
                                                       QelResourceManagerBandwidthReport* report) {
  MonitorStep(manager, &manager->sendMonitorState, manager->sendMonitorEnableTime, &manager->sendMonitorChangeTime,
              &manager->config.send, report, [&](QelUint windowA, QelUint windowB, QelInt64 now) {
                QelUint minimum = 0;
                QelUint maximum = 0;
                const QelResourceManagerSessionFunctions* functions = manager->sessionFunctions;
                if (functions != nullptr && functions->getSendBitrateSums != nullptr) {
                  functions->getSendBitrateSums(manager->session, &minimum, &maximum);
                }
                QelResourceManagerEvaluateSendBandwidth(manager->sendSamples, minimum, maximum, windowA, windowB,
                                                        manager->sendSampleIndex, now, report);
                // Only a change of level holds the send monitor, and chooses the camera to move.
                if (!report->reported || report->level == QEL_BANDWIDTHLEVEL_Normal) return false;
                QelResourceManagerSelectBandwidthSource(manager, report->level);
                return true;
              });
}

void QelResourceManagerComputeRecvBandwidthUtilization(QelResourceManager* manager,
                                                       QelResourceManagerBandwidthReport* report) {
  MonitorStep(manager, &manager->recvMonitorState, manager->recvMonitorEnableTime, &manager->recvMonitorChangeTime,
              &manager->config.receive, report, [&](QelUint windowA, QelUint windowB, QelInt64 now) {
                QelResourceManagerEvaluateRecvBandwidth(manager->recvSamples, windowA, windowB,
                                                        manager->recvSampleIndex, now, report);
                return static_cast<bool>(report->reported);
              });
}

void QelResourceManagerSelectBandwidthSource(QelResourceManager* manager, QelUint level) {
  const QelResourceManagerSessionFunctions* functions = manager->sessionFunctions;
  if (functions == nullptr || functions->getTargetEncodeBitrate == nullptr ||
      functions->getEncoderMinBitrate == nullptr) {
    return;
  }
  QelMutexLock(&manager->lock);
  const QelString* chosen = nullptr;
  QelInt64 best = 0;
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    const QelString* id = &(*s)->sourceId;
    if (QelResourceManagerGetSourceType(manager, id) != QEL_SOURCETYPE_InteractiveVideo) continue;
    const QelUint target = functions->getTargetEncodeBitrate(manager->session, id);
    const QelUint minimum = functions->getEncoderMinBitrate(manager->session, id);
    if (target == 0 || minimum == 0) continue;
    const QelInt64 margin = static_cast<QelInt64>(target) - minimum;
    const bool better = level == QEL_BANDWIDTHLEVEL_Low ? margin > 0 && (chosen == nullptr || margin > best)
                                                        : margin < 0 && (chosen == nullptr || margin < best);
    if (better) {
      chosen = id;
      best = margin;
    }
  }
  if (chosen != nullptr) (void)QelStringAssign(&manager->bandwidthSource, chosen);
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerComputeUtilization(QelResourceManager* manager) {
  QelMutexLock(&manager->lock);
  QelUint* counters = manager->tickCounters;
  const QelUint cpuTicks = counters[QEL_RESOURCEMANAGERTICK_CpuTicks];
  const bool cpuDue = cpuTicks != 0 && counters[QEL_RESOURCEMANAGERTICK_CpuCounter]++ % cpuTicks == 0;
  const bool sendStartup = manager->sendMonitorState == 1 || manager->sendMonitorState == 3;
  const QelUint sendPeriod =
      counters[sendStartup ? QEL_RESOURCEMANAGERTICK_SendStartupTicks : QEL_RESOURCEMANAGERTICK_SendSteadyTicks];
  const bool sendDue = manager->sendMonitorState != 0 && sendPeriod != 0 &&
                       counters[QEL_RESOURCEMANAGERTICK_SendCounter]++ % sendPeriod == 0;
  const bool recvStartup = manager->recvMonitorState == 1 || manager->recvMonitorState == 3;
  const QelUint recvPeriod =
      counters[recvStartup ? QEL_RESOURCEMANAGERTICK_ReceiveStartupTicks : QEL_RESOURCEMANAGERTICK_ReceiveSteadyTicks];
  const bool recvDue = manager->recvMonitorState != 0 && recvPeriod != 0 &&
                       counters[QEL_RESOURCEMANAGERTICK_ReceiveCounter]++ % recvPeriod == 0;
  const QelUint perSecond = counters[QEL_RESOURCEMANAGERTICK_TicksPerSecond];
  const bool secondDue = perSecond != 0 && counters[QEL_RESOURCEMANAGERTICK_SecondCounter]++ % perSecond == 0;
  QelMutexUnlock(&manager->lock);
  QelBool cpuChanged = false;
  QelUint previous = 0;
  QelUint current = 0;
  if (cpuDue) QelResourceManagerComputeCpuUtilization(manager, &cpuChanged, &previous, &current);
  QelResourceManagerBandwidthReport send{false, 0, 0, QEL_BANDWIDTHLEVEL_Normal};
  QelResourceManagerBandwidthReport receive{false, 0, 0, QEL_BANDWIDTHLEVEL_Normal};
  if (sendDue) QelResourceManagerComputeSendBandwidthUtilization(manager, &send);
  if (recvDue) QelResourceManagerComputeRecvBandwidthUtilization(manager, &receive);
  // The second's event only matters to a manager that has sinks to count.
  const bool sinkEvent = secondDue && QelResourceManagerHasVideoSinks(manager);
  if (!cpuChanged && !send.reported && !receive.reported && !sinkEvent) return;
  QelResourceManagerUpdateRequest request;
  QelResourceManagerUpdateRequestConstruct(&request, manager->alloc);
  const QelInt category = QelResourceManagerLogCategory_();
  if (cpuChanged) QelResourceManagerUpdateRequestSetCpuUsage(&request, previous, current);
  if (send.reported) {
    QEL_LOG(QEL_LOGLEVEL_Info, category, MonitorSendMessage(send.level), send.usage, send.available);
    const QelResourceManagerBandwidthMeasurement measurement{send.usage, send.available, send.level};
    QelResourceManagerUpdateRequestSetSendBandwidth(&request, &measurement);
  }
  if (receive.reported) {
    QEL_LOG(
        QEL_LOGLEVEL_Info, category,
        receive.level == QEL_BANDWIDTHLEVEL_Low
            ? "Reporting Receive bandwidth measurement change, LOW USAGE, usage: %u, available: %u."
            : "Reporting Receive bandwidth measurement change, HIGH USAGE for current config, usage: %u, available: "
              "%u.",
        receive.usage, receive.available);
    const QelResourceManagerBandwidthMeasurement measurement{receive.usage, receive.available, receive.level};
    QelResourceManagerUpdateRequestSetReceiveBandwidth(&request, &measurement);
  }
  if (sinkEvent) QelResourceManagerUpdateRequestMarkSinkCountChanged(&request);
  QelResourceManagerProcessUpdate(manager, &request);
  QelResourceManagerUpdateRequestDestruct(&request);
}
