#include "Client/ResourceManager/QelResourceManagerUpdates.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Client/ResourceManager/QelResourceManagerBandwidth.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceManagerLogReports.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"

namespace {

bool UpdatesCpu(QelResourceManager* manager, QelUint usage) {
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints* set = &manager->constraints;
  QelFloat32 distribution = QelResourceManagerConstraintsHasCpuDistribution(set)
                                ? QelResourceManagerConstraintsGetCpuDistribution(set)
                                : 100.0f;
  const QelFloat32 before = distribution;
  const bool changed = QelResourceManagerStepCpuDistribution(&manager->config.cpu, usage, &distribution);
  if (changed) {
    QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(),
            usage > manager->config.cpu.overUseThreshold
                ? "Cpu Update, attempting to decrease, cpu usage: %d, cpu distribution: %f"
                : "Cpu Update, attempting to increase, cpu usage: %d, cpu distribution: %f",
            static_cast<QelInt>(usage), static_cast<double>(before));
    QelResourceManagerConstraintsSetCpuDistribution(set, distribution, false);
  }
  QelMutexUnlock(&manager->lock);
  return changed;
}

void UpdatesSend(QelResourceManager* manager, const QelResourceManagerBandwidthMeasurement* send) {
  bool change = true;
  bool increase = false;
  bool steady = false;
  QelMutexLock(&manager->lock);
  if (send->level == QEL_BANDWIDTHLEVEL_Low) {
    increase = true;
    manager->sendBandwidthLevel = QEL_BANDWIDTHLEVEL_Low;
  } else if (send->level == QEL_BANDWIDTHLEVEL_High) {
    manager->sendBandwidthLevel = QEL_BANDWIDTHLEVEL_High;
  } else {
    change = false;
    const QelInt64 now = QelResourceManagerNow(manager);
    if (manager->sendStarted && manager->sendBandwidthLevel == QEL_BANDWIDTHLEVEL_Normal) {
      const QelInt64 elapsed = now - manager->sendLevelTime > 0 ? now - manager->sendLevelTime : 0;
      if (elapsed > static_cast<QelInt64>(manager->config.codec.steadyStateTime) * 1000000) {
        steady = true;
        manager->sendStarted = false;
      }
    } else if (manager->sendBandwidthLevel != QEL_BANDWIDTHLEVEL_Normal) {
      manager->sendBandwidthLevel = QEL_BANDWIDTHLEVEL_Normal;
      manager->sendLevelTime = now;
    }
  }
  QelMutexUnlock(&manager->lock);
  const QelInt category = QelResourceManagerUpdatesLogCategory_();
  const QelInt usage = static_cast<QelInt>(send->usage);
  const QelInt available = static_cast<QelInt>(send->available);
  if (steady) {
    QEL_LOG(QEL_LOGLEVEL_Info, category,
            "Bandwidth update attempt steady state, send bandwidth usage: %d, send bandwidth available: %d", usage,
            available);
    (void)QelResourceManagerProcessResourceConstraintsReconfigureCapability(manager, send->available);
  }
  if (change) {
    QEL_LOG(QEL_LOGLEVEL_Info, category,
            increase ? "Bandwidth update attempt increase, send bandwidth usage: %d, send bandwidth available: %d"
                     : "Bandwidth update attempt decrease, send bandwidth usage: %d, send bandwidth available: %d",
            usage, available);
    QelResourceManagerProcessChangeBandwidth(manager, increase, send->available);
  }
}

void UpdatesPace(QelResourceManager* manager, const QelResourceManagerPaceRequest* pace) {
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelString sourceId;
  QelMutexLock(&manager->lock);
  const bool known = pace->source != nullptr && QelStringConstructCopy(&sourceId, &pace->source->sourceId) != nullptr;
  QelMutexUnlock(&manager->lock);
  if (known) {
    QelResourceManagerProcessPaceOperatingModeChange(
        manager, &sourceId, &pace->operatingMode, pace->width, pace->height, pace->frameRate, pace->bitrate,
        pace->changeResolution, pace->changeFrameRate, pace->changeBitrate, &update);
    QelStringDestruct(&sourceId);
    const bool changed =
        QelResourceManagerUpdateSourceConfiguration(manager, &manager->currentUpdate, &update, true, false);
    if (changed && manager->callbacks.update != nullptr) {
      manager->callbacks.update(manager, manager->callbacks.updateContext);
    }
  }
  QelResourceManagerLogResourceUpdate(manager, QEL_RESOURCEUPDATEREASON_PaceCallback);
  QelResourceUpdateDestruct(&update);
}

struct UpdatesChanges {
  bool cpu = false;
  bool receive = false;
  bool show = false;
  bool sinks = false;
};

void UpdatesSolve(QelResourceManager* manager, const UpdatesChanges* changes) {
  const bool encode = changes->cpu || changes->show;
  const bool decode = changes->cpu || changes->receive;
  const QelUint kinds = (changes->sinks ? QEL_SOLVEKIND_SinkCount : 0u) | (encode ? QEL_SOLVEKIND_Encode : 0u) |
                        (decode ? QEL_SOLVEKIND_Decode : 0u);
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  QelResourceManagerLogResourceConstraints(&manager->constraints, &manager->config);
  const bool ok = QelResourceManagerProcessConstraints(manager, &manager->constraints, kinds, &update);
  QelMutexUnlock(&manager->lock);
  QelResourceUpdate* current = &manager->currentUpdate;
  if (encode) QelResourceManagerUpdateSourceActivity(manager, current, &update);
  if (ok) {
    if (encode) {
      (void)QelResourceManagerUpdateSourceConfiguration(manager, current, &update, false, true);
      QelResourceManagerRequestPaceUpdate(manager, current, &update);
    }
    if (decode) QelResourceManagerUpdateSinkConfigurations(manager, current, &update);
    if (changes->sinks) QelResourceManagerUpdateSinkCount(manager, current, &update);
  } else if (encode) {
    const bool notified = QelResourceManagerNotifySourceFail(manager, current, &update);
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(), "Unable to satisfy encode constraints.");
    if (notified && manager->callbacks.update != nullptr) {
      manager->callbacks.update(manager, manager->callbacks.updateContext);
    }
  }
  QelResourceUpdateDestruct(&update);
}

}  // namespace

QelBool QelResourceManagerStepCpuDistribution(const QelResourceManagerCpuSampling* cpu, QelUint usage,
                                              QelFloat32* distribution) {
  const QelFloat32 d = *distribution;
  bool changed = false;
  if (usage > cpu->overUseThreshold) {
    *distribution = d > cpu->minCpuDistribution ? cpu->cpuDistributionDecreaseFactor * d : cpu->minCpuDistribution;
    changed = true;
  }
  if (usage < cpu->underUseThreshold && d < 100) {
    const QelFloat32 raised = d + static_cast<QelFloat32>(cpu->cpuDistributionIncreaseStep);
    *distribution = raised > 100 ? 100 : raised;
    changed = true;
  }
  return changed;
}

void QelResourceManagerProcessUpdate(QelResourceManager* manager, const QelResourceManagerUpdateRequest* request) {
  UpdatesChanges changes;
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_Cpu)) {
    changes.cpu = UpdatesCpu(manager, request->currentCpuUsage);
  }
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_SendBandwidth)) {
    UpdatesSend(manager, &request->send);
  }
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_ReceiveBandwidth)) {
    QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(),
            "Bandwidth update attempt, receive bandwidth usage: %d, receive available: %d",
            static_cast<QelInt>(request->receive.usage), static_cast<QelInt>(request->receive.available));
    QelMutexLock(&manager->lock);
    QelResourceManagerConstraintsSetMaxVideoReceiveBitrate(&manager->constraints, request->receive.available, false);
    QelMutexUnlock(&manager->lock);
    changes.receive = true;
  }
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_ShowChanged)) {
    changes.show = QelResourceManagerSetResourceConstraintsForShowParams(manager, &request->showChanged);
  }
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_SinkCount)) changes.sinks = true;
  if (changes.cpu || changes.receive || changes.show || changes.sinks) UpdatesSolve(manager, &changes);
  if (QelResourceManagerUpdateRequestHas(request, QEL_RESOURCEUPDATEKIND_Pace)) UpdatesPace(manager, &request->pace);
}
