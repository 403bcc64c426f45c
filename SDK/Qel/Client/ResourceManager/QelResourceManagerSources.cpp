#include "Client/ResourceManager/QelResourceManagerSources.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Client/ResourceManager/QelResourceManagerLogReports.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Client/ResourceManager/QelResourceManagerUpdates.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "Os/QelLog.h"

namespace {

void SourcesNotifyUpdate(QelResourceManager* manager) {
  if (manager->callbacks.update != nullptr) manager->callbacks.update(manager, manager->callbacks.updateContext);
}

bool SourcesHasId(const QelResourceManagerConstraints* set, const QelString* id) {
  for (const QelVideoSourceConstraints* s = set->videoSources.begin; s != set->videoSources.end; ++s) {
    if (QelStringEqual(&s->sourceId, id)) return true;
  }
  return false;
}

bool SourcesHasSinksOrMax(const QelResourceManagerConstraints* set) {
  return !QelVector_QelVideoSinkConstraintsIsEmpty(&set->videoSinks) ||
         QelBitSetIsSet(&set->setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT);
}

// The first source's defaults, each only when the set has none.
void SourcesApplyFirstSourceLimits(QelResourceManager* manager, QelResourceManagerConstraints* set,
                                   QelFloat32 distribution) {
  if (!QelResourceManagerConstraintsHasCpuDistribution(set)) {
    QelResourceManagerConstraintsSetCpuDistribution(set, distribution, false);
  }
  if (!QelResourceManagerConstraintsHasMaxVideoSendBitrate(set)) {
    QelResourceManagerConstraintsSetMaxVideoSendBitrate(set, manager->config.send.maxBitrate, false);
  }
}

// The appliers after a change of the sources: activity first, then either the
// new configurations (and pacing points) or the failure.
QelBool SourcesApplyEncode(QelResourceManager* manager, const QelResourceUpdate* update, bool ok) {
  QelResourceManagerUpdateSourceActivity(manager, &manager->currentUpdate, update);
  if (ok) {
    (void)QelResourceManagerUpdateSourceConfiguration(manager, &manager->currentUpdate, update, false, true);
    QelResourceManagerRequestPaceUpdate(manager, &manager->currentUpdate, update);
  } else {
    const bool notified = QelResourceManagerNotifySourceFail(manager, &manager->currentUpdate, update);
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(), "Unable to satisfy constraints.");
    if (notified) SourcesNotifyUpdate(manager);
  }
  return ok;
}

QelResourceManagerLocalSource* SourcesFindLocal(QelResourceManager* manager, const QelString* id) {
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    if (QelStringEqual(&(*s)->sourceId, id)) return *s;
  }
  return nullptr;
}

}  // namespace

QelFloat32 QelResourceManagerGetInitialCpuDistribution(QelResourceManager* manager) {
  const QelFloat32 average = static_cast<QelFloat32>(QelResourceManagerGetAverageCpuUsage(manager));
  const QelFloat32 minimum = manager->config.cpu.minCpuDistribution;
  return minimum + average < 100 ? 100 - average - minimum : minimum;
}

QelBool QelResourceManagerAddVideoSourceConstraints(QelResourceManager* manager,
                                                    const QelVideoSourceConstraints* constraints,
                                                    const QelResourceManagerLocalSource* source) {
  if (!manager->enabled) return false;
  QelMutexLock(&manager->lock);
  const bool duplicate = SourcesHasId(&manager->constraints, &source->sourceId);
  QelMutexUnlock(&manager->lock);
  if (duplicate) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(), "Duplicate video source constraint for source %s",
            QelStringCStr(&source->sourceId));
    return false;
  }
  auto* record = static_cast<QelResourceManagerLocalSource*>(
      QelAllocatorAllocate(manager->alloc, sizeof(QelResourceManagerLocalSource)));
  if (record == nullptr) return false;
  if (QelResourceManagerLocalSourceConstructCopy(record, source) == nullptr) {
    QelAllocatorDeallocate(manager->alloc, record, sizeof *record);
    return false;
  }
  QelVideoSourceConstraints working;
  if (QelVideoSourceConstraintsConstructCopy(&working, constraints) == nullptr ||
      !QelVideoSourceConstraintsSetSourceId(&working, &record->sourceId)) {
    QelResourceManagerLocalSourceDestruct(record);
    QelAllocatorDeallocate(manager->alloc, record, sizeof *record);
    return false;
  }
  QelVideoSourceConstraintsSetSourceTag(&working, record->reference);
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  bool ok = false;
  QelResourceManagerConstraints trial;
  if (QelResourceManagerConstraintsConstructCopy(&trial, &manager->constraints) != nullptr) {
    (void)QelResourceManagerConstraintsAddVideoSourceConstraints(&trial, &working);
    const bool first = QelVector_QelResourceManagerLocalSourcePtrIsEmpty(&manager->localSources);
    const QelFloat32 distribution = first ? QelResourceManagerGetInitialCpuDistribution(manager) : 0;
    if (first) SourcesApplyFirstSourceLimits(manager, &trial, distribution);
    QelResourceManagerLogResourceConstraints(&trial, &manager->config);
    ok = QelResourceManagerProcessConstraints(manager, &trial, QEL_SOLVEKIND_Encode, &update);
    QelResourceManagerConstraintsDestruct(&trial);
    if (first) {
      QelResourceManagerSetMonitorEnabled(manager, false, true);
      manager->sendStarted = true;
      manager->sendBandwidthLevel = QEL_BANDWIDTHLEVEL_Normal;
      manager->sendLevelTime = QelResourceManagerNow(manager);
      SourcesApplyFirstSourceLimits(manager, &manager->constraints, distribution);
    }
  }
  (void)QelVector_QelResourceManagerLocalSourcePtrPushBack(&manager->localSources, &record);
  (void)QelResourceManagerConstraintsAddVideoSourceConstraints(&manager->constraints, &working);
  QelMutexUnlock(&manager->lock);
  if (ok) {
    (void)QelResourceManagerUpdateSourceConfiguration(manager, &manager->currentUpdate, &update, true, true);
    QelResourceManagerLogResourceUpdate(manager, QEL_RESOURCEUPDATEREASON_LocalSourceAdded);
    SourcesNotifyUpdate(manager);
  } else {
    (void)QelResourceManagerNotifySourceFail(manager, &manager->currentUpdate, &update);
    SourcesNotifyUpdate(manager);
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(), "Unable to satisfy constraints.");
  }
  QelResourceUpdateDestruct(&update);
  QelVideoSourceConstraintsDestruct(&working);
  return true;
}

QelBool QelResourceManagerUpdateVideoSourceConstraints(QelResourceManager* manager,
                                                       const QelVideoSourceConstraints* constraints,
                                                       const QelString* sourceId) {
  if (!manager->enabled) return false;
  QelVideoSourceConstraints working;
  if (QelVideoSourceConstraintsConstructCopy(&working, constraints) == nullptr) return true;
  if (!QelVideoSourceConstraintsSetSourceId(&working, sourceId)) {
    QelVideoSourceConstraintsDestruct(&working);
    return true;
  }
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelResourceManagerConstraintsUpdateVideoSourceConstraints(&manager->constraints, &working);
  QelResourceManagerSetPaceCallback(manager, sourceId, nullptr, nullptr);
  const bool ok = QelResourceManagerProcessConstraints(manager, &manager->constraints, QEL_SOLVEKIND_Encode, &update);
  QelMutexUnlock(&manager->lock);
  (void)SourcesApplyEncode(manager, &update, ok);
  QelResourceUpdateDestruct(&update);
  QelVideoSourceConstraintsDestruct(&working);
  return true;
}

QelBool QelResourceManagerRemoveVideoSourceConstraints(QelResourceManager* manager, const QelString* sourceId) {
  if (!manager->enabled) return false;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelResourceManagerConstraintsRemoveVideoSourceConstraints(&manager->constraints, sourceId);
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    if (!QelStringEqual(&(*s)->sourceId, sourceId)) continue;
    QelResourceManagerLocalSource* record = *s;
    QelVector_QelResourceManagerLocalSourcePtrErase(&manager->localSources, s);
    QelResourceManagerLocalSourceDestruct(record);
    QelAllocatorDeallocate(manager->alloc, record, sizeof *record);
    if (QelVector_QelResourceManagerLocalSourcePtrIsEmpty(&manager->localSources)) {
      QelResourceManagerSetMonitorEnabled(manager, false, false);
      manager->sendStarted = false;
    }
    break;
  }
  QelResourceManagerLogResourceConstraints(&manager->constraints, &manager->config);
  const bool ok = QelResourceManagerProcessConstraints(manager, &manager->constraints, QEL_SOLVEKIND_Encode, &update);
  QelMutexUnlock(&manager->lock);
  const QelBool result = SourcesApplyEncode(manager, &update, ok);
  QelResourceUpdateDestruct(&update);
  return result;
}

QelBool QelResourceManagerUpdateVideoSinkConstraints(QelResourceManager* manager, const QelVideoSinkConstraints* sink) {
  if (!manager->enabled) return false;
  const QelInt category = QelResourceManagerUpdatesLogCategory_();
  QelMutexLock(&manager->lock);
  QelBool added = false;
  (void)QelResourceManagerConstraintsUpdateVideoSinkConstraints(&manager->constraints, sink, &added);
  QelString description;
  QelStringConstructDefault(&description, manager->alloc);
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, category)) (void)QelConstraintListToString(sink, &description);
  QEL_LOG(QEL_LOGLEVEL_Info, category, "%s video sink constraint for source %s", added ? "Added" : "Updated",
          QelStringCStr(&description));
  QelStringDestruct(&description);
  QelMutexUnlock(&manager->lock);
  return true;
}

QelBool QelResourceManagerRemoveVideoSinkConstraints(QelResourceManager* manager, const QelVideoSinkKey* key) {
  if (!manager->enabled) return false;
  QelMutexLock(&manager->lock);
  if (!SourcesHasSinksOrMax(&manager->constraints)) {
    QelMutexUnlock(&manager->lock);
    return false;
  }
  (void)QelResourceManagerConstraintsRemoveVideoSinkConstraints(&manager->constraints, key);
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(), "Removed video sink constraint for source %s",
          QelStringCStr(&key->name));
  QelMutexUnlock(&manager->lock);
  return true;
}

QelBool QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(QelResourceManager* manager) {
  if (!manager->enabled) return false;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints* set = &manager->constraints;
  if (!QelResourceManagerConstraintsHasCpuDistribution(set)) {
    QelResourceManagerConstraintsSetCpuDistribution(set, QelResourceManagerGetInitialCpuDistribution(manager), false);
  }
  if (!QelResourceManagerConstraintsHasMaxVideoReceiveBitrate(set)) {
    QelResourceManagerConstraintsSetMaxVideoReceiveBitrate(set, manager->config.receive.maxBitrate, false);
  }
  const bool ok = QelResourceManagerProcessConstraints(manager, set, QEL_SOLVEKIND_Decode, &update);
  if (ok) {
    QelMutexUnlock(&manager->lock);
    QelResourceManagerUpdateSinkConfigurations(manager, &manager->currentUpdate, &update);
    QelResourceManagerLogResourceUpdate(manager, QEL_RESOURCEUPDATEREASON_SinkUpdated);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerUpdatesLogCategory_(),
            "Failed processing sink constraints after rendering update.");
    QelMutexUnlock(&manager->lock);
  }
  QelResourceUpdateDestruct(&update);
  return ok;
}

QelBool QelResourceManagerSetMaxSinkCount(QelResourceManager* manager, QelUint count) {
  if (!manager->enabled) return false;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints* set = &manager->constraints;
  if (QelVector_QelVideoSourceConstraintsIsEmpty(&set->videoSources) && !SourcesHasSinksOrMax(set)) {
    QelResourceManagerConstraintsSetCpuDistribution(set, QelResourceManagerGetInitialCpuDistribution(manager), false);
  }
  if (!SourcesHasSinksOrMax(set)) {
    QelResourceManagerSetMonitorEnabled(manager, true, true);
    QelResourceManagerConstraintsSetMaxVideoReceiveBitrate(set, manager->config.receive.maxBitrate, false);
  }
  (void)QelResourceManagerConstraintsSetMaxSinkCount(set, count);
  const bool ok = QelResourceManagerProcessConstraints(manager, set, QEL_SOLVEKIND_SinkCount, &update);
  if (ok) {
    QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(), "Set max video sinks to %u", count);
    QelMutexUnlock(&manager->lock);
    QelResourceManagerUpdateSinkCount(manager, &manager->currentUpdate, &update);
    QelResourceManagerLogResourceUpdate(manager, QEL_RESOURCEUPDATEREASON_SinkCountChanged);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(),
            "QelResourceManagerProcessConstraints failed when setting sink count to %u: overconstrained?", count);
    QelMutexUnlock(&manager->lock);
  }
  QelResourceUpdateDestruct(&update);
  return ok;
}

QelBool QelResourceManagerClearMaxSinkCount(QelResourceManager* manager) {
  if (!manager->enabled) return false;
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints* set = &manager->constraints;
  if (!SourcesHasSinksOrMax(set)) {
    QelMutexUnlock(&manager->lock);
    return false;
  }
  QelResourceManagerConstraintsClearMaxSinkCount(set);
  if (!SourcesHasSinksOrMax(set)) QelResourceManagerSetMonitorEnabled(manager, true, false);
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  const bool ok = QelResourceManagerProcessConstraints(manager, set, QEL_SOLVEKIND_Decode, &update);
  QelMutexUnlock(&manager->lock);
  if (ok) {
    QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(), "Cleared max video sinks");
    QelResourceManagerUpdateSinkCount(manager, &manager->currentUpdate, &update);
    QelResourceManagerLogResourceUpdate(manager, QEL_RESOURCEUPDATEREASON_SinkCountChanged);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(),
            "QelResourceManagerProcessConstraints failed when removing max sink count");
  }
  QelResourceUpdateDestruct(&update);
  return ok;
}

void QelResourceManagerSetEncoderCreated(QelResourceManager* manager, const QelString* sourceId,
                                         QelCodecPlugInInstance* encoder) {
  const QelInt category = QelResourceManagerLogCategory_();
  QelMutexLock(&manager->lock);
  QelResourceManagerLocalSource* record = SourcesFindLocal(manager, sourceId);
  if (record == nullptr || record->encoderState == QEL_ENCODERSTATE_Configured) {
    QelMutexUnlock(&manager->lock);
    return;
  }
  if (record->encoderState == QEL_ENCODERSTATE_None) {
    record->encoder = encoder;
    record->encoderState = QEL_ENCODERSTATE_Configured;
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Setup PACE callback for encoder of source: %s", QelStringCStr(sourceId));
    const QelVideoSourceConfiguration* found = nullptr;
    const QelVector_QelVideoSourceConfiguration* current = &manager->currentUpdate.videoSources;
    for (const QelVideoSourceConfiguration* c = current->begin; c != current->end && found == nullptr; ++c) {
      if (QelStringEqual(&c->sourceId, sourceId)) found = c;
    }
    if (found != nullptr && manager->callbacks.encoderConfig != nullptr) {
      QelResourceManagerEncoderSettings settings;
      QelResourceManagerEncoderSettingsConstruct(&settings, manager->alloc);
      QelResourceManagerEncoderSettingsSetOperatingPoint(&settings, &found->operatingPoint);
      if (!QelVideoSourceConfigurationIsInvalid(found)) {
        QelResourceManagerEncoderSettingsSetOperatingMode(&settings, &found->operatingMode);
        QelResourceManagerEncoderSettingsSetEncoderThreads(&settings, found->encoderThreads);
        QelResourceManagerEncoderSettingsSetBitrate(&settings, found->bitrate);
      }
      manager->callbacks.encoderConfig(manager, manager->callbacks.encoderConfigContext, found->encoderTag, &settings,
                                       encoder);
      QelResourceManagerEncoderSettingsDestruct(&settings);
    }
    SourcesNotifyUpdate(manager);
    QelResourceManagerSetPaceCallback(manager, sourceId, QelResourceManagerProcessPaceCallback, encoder);
    record->paceSetUp = true;
  } else {
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Reporting encoder change for source: %s", QelStringCStr(sourceId));
    QelResourceManagerSetPaceCallback(manager, sourceId, QelResourceManagerProcessPaceCallback, encoder);
    record->encoder = encoder;
    QelResourceManagerUpdateRequest request;
    QelResourceManagerUpdateRequestConstruct(&request, manager->alloc);
    (void)QelResourceManagerUpdateRequestAddEncoderChanged(&request, record);
    QelResourceManagerProcessUpdate(manager, &request);
    QelResourceManagerUpdateRequestDestruct(&request);
    record->encoderState = QEL_ENCODERSTATE_Configured;
  }
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerSetEncoderDestroyed(QelResourceManager* manager, const QelString* sourceId) {
  QelMutexLock(&manager->lock);
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    if (QelStringEqual(&(*s)->sourceId, sourceId) && (*s)->encoderState == QEL_ENCODERSTATE_Configured) {
      (*s)->encoderState = QEL_ENCODERSTATE_Lost;
      // The encoder is released right after this: no later solve may hand it settings.
      (*s)->encoder = nullptr;
      break;
    }
  }
  QelMutexUnlock(&manager->lock);
}

void QelResourceManagerSetSourceShow(QelResourceManager* manager, const QelString* sourceId,
                                     const QelLocalSourceShowParameters* show) {
  QelVector_QelResourceManagerLocalSourcePtr sources;
  QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&sources, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelVector_QelResourceManagerLocalSourcePtrAssign(&sources, &manager->localSources);
  QelMutexUnlock(&manager->lock);
  for (QelResourceManagerLocalSource** s = sources.begin; s != sources.end; ++s) {
    QelResourceManagerLocalSource* record = *s;
    if (!QelStringEqual(&record->sourceId, sourceId)) continue;
    if (!QelLocalSourceShowParametersEqual(&record->show, show)) {
      QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerLogCategory_(), "Reporting show param change for source: %s",
              QelStringCStr(sourceId));
      QelMutexLock(&manager->lock);
      record->show = *show;
      QelMutexUnlock(&manager->lock);
      QelResourceManagerUpdateRequest request;
      QelResourceManagerUpdateRequestConstruct(&request, manager->alloc);
      (void)QelResourceManagerUpdateRequestAddShowChanged(&request, record);
      if (!record->paceSetUp) {
        QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(), "Show happened before encoder created.");
      }
      QelResourceManagerProcessUpdate(manager, &request);
      QelResourceManagerUpdateRequestDestruct(&request);
    }
    break;
  }
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&sources);
  const QelResourceManagerSessionFunctions* functions = manager->sessionFunctions;
  if (functions != nullptr && functions->applyShow != nullptr) functions->applyShow(manager->session, sourceId, show);
}

QelBool QelResourceManagerSelectIdealVideoSourceConfiguration(QelVideoSourceConfiguration* out,
                                                              const QelVideoSourceConstraints* constraints,
                                                              QelFloat32 cpuShare, QelAllocator* allocator) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelResourceManagerConstraints set;
  if (QelResourceManagerConstraintsConstruct(&set, &config, allocator) == nullptr) return false;
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, allocator);
  const QelFloat32 share = cpuShare < 0 ? 0 : (cpuShare > 100 ? 100 : cpuShare);
  QelResourceManagerConstraintsSetProcessorInfo(&set, QelProcessorGetInfo());
  QelResourceManagerConstraintsSetCpuDistribution(&set, share, true);
  QelVector_QelVideoSourceConstraints list;
  QelVector_QelVideoSourceConstraintsConstructDefault(&list, allocator);
  bool ok = QelVector_QelVideoSourceConstraintsPushBack(&list, constraints) &&
            QelResourceManagerConstraintsSetVideoSourceConstraints(&set, &list);
  if (ok) ok = QelResourceManagerProcessConstraintsIdeal(&set, &config.codec, &update);
  ok = ok && !QelVector_QelVideoSourceConfigurationIsEmpty(&update.videoSources);
  if (ok) {
    ok = QelVideoSourceConfigurationConstructCopy(out, update.videoSources.begin) != nullptr;
  }
  QelVector_QelVideoSourceConstraintsDestruct(&list);
  QelResourceUpdateDestruct(&update);
  QelResourceManagerConstraintsDestruct(&set);
  return ok;
}
