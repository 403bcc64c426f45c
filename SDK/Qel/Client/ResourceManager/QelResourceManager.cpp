#include "Client/ResourceManager/QelResourceManager.h"

#include "Client/ResourceManager/QelCpuScore.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceManagerMonitor.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Os/QelTimeInline.h"

#include <cstring>

namespace {

// Everything the thread's measurements keep, as construction and a stop leave
// it, the first eight tick counters among it.
void ManagerClearMeasurements(QelResourceManager* manager) {
  for (QelUint& sample : manager->sinkCountSamples) sample = 0xFFFFFFFFu;
  manager->sinkCountSampleCounter = 0;
  manager->sinkCountFirstSample = true;
  for (QelInt& sample : manager->cpuSamples) sample = -1;
  manager->cpuSampleIndex = 0;
  manager->cpuUsage = -1;
  manager->cpuSilenceStart = 0;
  manager->cpuSnapshotTaken = 0;
  manager->cpuSnapshot = QelProcessorTimes{0, 0};
  std::memset(manager->sendSamples, 0, sizeof manager->sendSamples);
  std::memset(manager->recvSamples, 0, sizeof manager->recvSamples);
  manager->sendSampleIndex = 0;
  manager->recvSampleIndex = 0;
  manager->sendMonitorState = 0;
  manager->recvMonitorState = 0;
  manager->sendMonitorEnableTime = 0;
  manager->sendMonitorChangeTime = 0;
  manager->recvMonitorEnableTime = 0;
  manager->recvMonitorChangeTime = 0;
  for (QelSizeT i = 0; i < 8; ++i) manager->tickCounters[i] = 0;
}

bool ManagerConfigIsUsable(const QelResourceManagerConfig* config) {
  return QelResourceManagerCodecParametersLadderIsValid(&config->codec) &&
         config->cpu.cpuSampleCount <= QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS;
}

}  // namespace

const char* QelResourceUpdateReasonGetName(QelInt reason) {
  static const char* const names[] = {"Local Source Added",
                                      "Local Source Removed",
                                      "Source Updated",
                                      "Sink Added",
                                      "Sink Removed",
                                      "Sink Updated",
                                      "Sink Count Changed",
                                      "Change Bandwidth",
                                      "Steady State Bandwidth",
                                      "PACE Callback",
                                      "Source Show",
                                      "CPU Update",
                                      "Mixed"};
  if (reason < 0 || static_cast<QelSizeT>(reason) >= sizeof names / sizeof names[0]) return "Unknown";
  return names[reason];
}

const char* QelResourceManagerBandwidthLevelGetName(QelInt level) {
  switch (level) {
    case QEL_BANDWIDTHLEVEL_Low: return "LOW";
    case QEL_BANDWIDTHLEVEL_Normal: return "NORMAL";
    case QEL_BANDWIDTHLEVEL_High: return "HIGH";
    default: return "Unknown";
  }
}

QelResourceManager* QelResourceManagerConstruct(QelResourceManager* manager, QelBool enabled,
                                                const QelResourceManagerConfig* config,
                                                const QelResourceManagerConstraints* constraints,
                                                QelAllocator* allocator) {
  if (config != nullptr && !ManagerConfigIsUsable(config)) return nullptr;
  if (QelBinarySemaphoreConstruct(&manager->wakeup) == nullptr) return nullptr;
  manager->threadState = QEL_RESOURCEMANAGERTHREAD_Stopped;
  if (QelMutexConstruct(&manager->threadLock) != nullptr) {
    if (QelConditionConstruct(&manager->threadCondition, &manager->threadLock) != nullptr) {
      if (QelMutexConstruct(&manager->lock) != nullptr) {
        QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&manager->localSources, allocator);
        if (config != nullptr) {
          QelResourceManagerConfigConstructCopy(&manager->config, config);
        } else {
          QelResourceManagerConfigConstructDefault(&manager->config);
        }
        const bool built =
            constraints != nullptr
                ? QelResourceManagerConstraintsConstructCopy(&manager->constraints, constraints) != nullptr
                : QelResourceManagerConstraintsConstruct(&manager->constraints, &manager->config, allocator) != nullptr;
        if (built) {
          QelResourceUpdateConstruct(&manager->currentUpdate, allocator);
          QelStringConstructDefault(&manager->bandwidthSource, allocator);
          manager->processorInfo = QelProcessorGetInfo();
          QelResourceManagerConstraintsSetProcessorInfo(&manager->constraints, manager->processorInfo);
          manager->enabled = enabled;
          manager->solverFlag = 0;
          manager->sendStarted = false;
          manager->sendLevelTime = 0;
          manager->sendBandwidthLevel = 0;
          manager->updateReason = 0;
          manager->sinkCountAverage = 0;
          ManagerClearMeasurements(manager);
          for (QelUint& sample : manager->sinkCountSamples) sample = 100;
          for (QelUint& counter : manager->tickCounters) counter = 0;
          manager->callbacks = QelResourceManagerCallbacks{};
          manager->session = nullptr;
          manager->sessionFunctions = nullptr;
          manager->bitrateConstraintEnabled = false;
          manager->clock = nullptr;
          manager->clockContext = nullptr;
          manager->alloc = allocator;
          return manager;
        }
        QelVector_QelResourceManagerLocalSourcePtrDestruct(&manager->localSources);
        QelMutexDestruct(&manager->lock);
      }
      QelConditionDestruct(&manager->threadCondition);
    }
    QelMutexDestruct(&manager->threadLock);
  }
  QelBinarySemaphoreDestruct(&manager->wakeup);
  return nullptr;
}

void QelResourceManagerDestruct(QelResourceManager* manager) {
  QelResourceManagerStop(manager);
  QelResourceManagerReleaseLocalSources(manager);
  QelStringDestruct(&manager->bandwidthSource);
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&manager->localSources);
  QelResourceUpdateDestruct(&manager->currentUpdate);
  QelResourceManagerConstraintsDestruct(&manager->constraints);
  QelMutexDestruct(&manager->lock);
  QelConditionDestruct(&manager->threadCondition);
  QelMutexDestruct(&manager->threadLock);
  QelBinarySemaphoreDestruct(&manager->wakeup);
}

QelBool QelResourceManagerStart(QelResourceManager* manager) {
  QelMutexLock(&manager->threadLock);
  while (manager->threadState == QEL_RESOURCEMANAGERTHREAD_Stopping) QelConditionWait(&manager->threadCondition);
  if (manager->threadState == QEL_RESOURCEMANAGERTHREAD_Running) {
    QelMutexUnlock(&manager->threadLock);
    return true;
  }
  manager->threadState = QEL_RESOURCEMANAGERTHREAD_Running;
  bool started = false;
  if (QelThreadConstruct(&manager->thread, "Resource Manager", QelThreadGetMaxPriority(), 0,
                         QelResourceManagerThreadMain, manager) != nullptr) {
    started = QelThreadStart(&manager->thread);
    if (!started) QelThreadDestruct(&manager->thread);
  }
  if (!started) {
    manager->threadState = QEL_RESOURCEMANAGERTHREAD_Stopped;
    QelConditionNotifyAll(&manager->threadCondition);
  }
  QelMutexUnlock(&manager->threadLock);
  return started;
}

QelBool QelResourceManagerStop(QelResourceManager* manager) {
  QelMutexLock(&manager->threadLock);
  if (manager->threadState != QEL_RESOURCEMANAGERTHREAD_Running) {
    QelMutexUnlock(&manager->threadLock);
    return true;
  }
  manager->threadState = QEL_RESOURCEMANAGERTHREAD_Stopping;
  QelMutexUnlock(&manager->threadLock);
  QelBinarySemaphorePost(&manager->wakeup);
  QelThreadJoin(&manager->thread);
  QelThreadDestruct(&manager->thread);
  QelMutexLock(&manager->threadLock);
  manager->threadState = QEL_RESOURCEMANAGERTHREAD_Stopped;
  QelMutexLock(&manager->lock);
  QelResourceManagerReset(manager);
  QelMutexUnlock(&manager->lock);
  QelConditionNotifyAll(&manager->threadCondition);
  QelMutexUnlock(&manager->threadLock);
  return true;
}

void QelResourceManagerReset(QelResourceManager* manager) {
  QelResourceUpdateClear(&manager->currentUpdate);
  QelResourceManagerConstraintsClear(&manager->constraints);
  QelResourceManagerReleaseLocalSources(manager);
  ManagerClearMeasurements(manager);
}

void QelResourceManagerReleaseLocalSources(QelResourceManager* manager) {
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    QelResourceManagerLocalSourceDestruct(*s);
    QelAllocatorDeallocate(manager->alloc, *s, sizeof **s);
  }
  QelVector_QelResourceManagerLocalSourcePtrClear(&manager->localSources);
}

QelUint QelResourceManagerGetSourceType(QelResourceManager* manager, const QelString* sourceId) {
  const QelResourceManagerSessionFunctions* functions = manager->sessionFunctions;
  if (functions == nullptr || functions->getSourceType == nullptr) return QEL_RESOURCE_MANAGER_UNKNOWN_SOURCE_TYPE;
  return functions->getSourceType(manager->session, sourceId);
}

QelUint QelResourceManagerGetCommonPeriod(const QelUint* periods, QelSizeT count) {
  if (count == 0) return 0;
  QelUint smallest = periods[0];
  for (QelSizeT i = 1; i < count; ++i) {
    if (periods[i] < smallest) smallest = periods[i];
  }
  for (QelUint candidate = smallest; candidate > 0; --candidate) {
    bool divides = true;
    for (QelSizeT i = 0; i < count && divides; ++i) divides = periods[i] % candidate == 0;
    if (divides) return candidate;
  }
  return 0;
}

QelInt QelResourceManagerThreadMain(QelThread*, void* argument) {
  auto* manager = static_cast<QelResourceManager*>(argument);
  const QelResourceManagerConfig* config = &manager->config;
  const QelUint periods[] = {config->cpu.threadPeriod,      config->send.startupPeriod,   config->send.steadyPeriod,
                             config->receive.startupPeriod, config->receive.steadyPeriod, 1000};
  QelUint tick = QelResourceManagerGetCommonPeriod(periods, sizeof periods / sizeof periods[0]);
  if (tick == 0) tick = 1000;  // a period of 0 measures nothing; the thread still waits for its stop
  QelMutexLock(&manager->lock);
  QelUint* counters = manager->tickCounters;
  counters[QEL_RESOURCEMANAGERTICK_CpuTicks] = config->cpu.threadPeriod / tick;
  counters[QEL_RESOURCEMANAGERTICK_SendStartupTicks] = config->send.startupPeriod / tick;
  counters[QEL_RESOURCEMANAGERTICK_SendSteadyTicks] = config->send.steadyPeriod / tick;
  counters[QEL_RESOURCEMANAGERTICK_ReceiveStartupTicks] = config->receive.startupPeriod / tick;
  counters[QEL_RESOURCEMANAGERTICK_ReceiveSteadyTicks] = config->receive.steadyPeriod / tick;
  counters[QEL_RESOURCEMANAGERTICK_TicksPerSecond] = 1000 / tick;
  QelMutexUnlock(&manager->lock);
  QelMutexLock(&manager->threadLock);
  while (manager->threadState == QEL_RESOURCEMANAGERTHREAD_Running) {
    QelResourceManagerComputeUtilization(manager);
    QelMutexUnlock(&manager->threadLock);
    QelBinarySemaphoreWaitTimeout(&manager->wakeup, QelTimeFromMilliseconds(tick));
    QelMutexLock(&manager->threadLock);
  }
  QelMutexUnlock(&manager->threadLock);
  return 0;
}

void QelResourceManagerAddSendSample(QelResourceManager* manager, QelInt available, QelUint used) {
  QelMutexLock(&manager->lock);
  manager->sendSamples[manager->sendSampleIndex] = QelResourceManagerBandwidthSample{
      used, available == -1 ? 0u : static_cast<QelUint>(available), QelResourceManagerNow(manager)};
  manager->sendSampleIndex = (manager->sendSampleIndex + 1) % QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES;
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerAddRecvSample(QelResourceManager* manager, QelInt available, QelUint used) {
  QelMutexLock(&manager->lock);
  manager->recvSamples[manager->recvSampleIndex] =
      QelResourceManagerBandwidthSample{used, static_cast<QelUint>(available), QelResourceManagerNow(manager)};
  manager->recvSampleIndex = (manager->recvSampleIndex + 1) % QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES;
  QelMutexUnlock(&manager->lock);
}

QelUint QelResourceManagerGetAverageCpuUsage(QelResourceManager* manager) {
  QelMutexLock(&manager->lock);
  QelSizeT slots = manager->config.cpu.cpuSampleCount;
  if (slots > QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS) slots = QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS;
  QelUint sum = 0;
  QelUint valid = 0;
  for (QelSizeT i = 0; i < slots; ++i) {
    if (manager->cpuSamples[i] == -1) continue;
    sum += static_cast<QelUint>(manager->cpuSamples[i]);
    ++valid;
  }
  QelMutexUnlock(&manager->lock);
  return valid == 0 ? 0 : sum / valid;
}

QelUint64 QelResourceManagerGetPixelRateCapacity(QelResourceManager* manager, QelBool encode) {
  return QelResourceManagerComputePixelRateCapacity(manager, encode, true);
}

void QelResourceManagerSetUpdateReason(QelResourceManager* manager, QelInt reason) {
  QelMutexLock(&manager->lock);
  manager->updateReason = reason;
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerSetMonitorEnabled(QelResourceManager* manager, QelBool receive, QelBool enabled) {
  QelMutexLock(&manager->lock);
  QelInt* state = receive ? &manager->recvMonitorState : &manager->sendMonitorState;
  if (enabled && *state == 0) {
    *state = 1;
    (receive ? manager->recvMonitorEnableTime : manager->sendMonitorEnableTime) = QelResourceManagerNow(manager);
  } else if (!enabled && *state != 0) {
    *state = 0;
  }
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerSetClock(QelResourceManager* manager, QelResourceManagerClock clock, void* context) {
  QelMutexLock(&manager->lock);
  manager->clock = clock;
  manager->clockContext = context;
  QelMutexUnlock(&manager->lock);
}

QelInt64 QelResourceManagerNow(const QelResourceManager* manager) {
  return manager->clock != nullptr ? manager->clock(manager->clockContext) : QelTimeGetCurrentMonotonicTime();
}
