#include "Client/ResourceManager/QelResourceManagerApply.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelCpuScore.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceManagerUpdates.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Os/QelLog.h"

namespace {

constexpr QelInt64 kApplyNsPerSecond = 1000000000;

using SourceList = QelVector_QelVideoSourceConfiguration;

QelUint ApplyFrameRate(QelInt64 interval) {
  return interval > 0 ? static_cast<QelUint>(kApplyNsPerSecond / interval) : 0;
}

// One merge: a copy of the current configurations taken under the lock, and
// the new list, which becomes the target's (the current one unless given)
// under the lock.
struct ApplyMerge {
  ApplyMerge(QelResourceManager* managerIn, QelResourceUpdate* currentIn, QelResourceUpdate* targetIn = nullptr)
      : manager(managerIn), target(targetIn != nullptr ? targetIn : currentIn) {
    QelVector_QelVideoSourceConfigurationConstructDefault(&old, manager->alloc);
    QelVector_QelVideoSourceConfigurationConstructDefault(&list, manager->alloc);
    QelMutexLock(&manager->lock);
    (void)QelVector_QelVideoSourceConfigurationAssign(&old, &currentIn->videoSources);
    QelMutexUnlock(&manager->lock);
  }
  ~ApplyMerge() {
    QelVector_QelVideoSourceConfigurationDestruct(&list);
    QelVector_QelVideoSourceConfigurationDestruct(&old);
  }
  ApplyMerge(const ApplyMerge&) = delete;
  ApplyMerge& operator=(const ApplyMerge&) = delete;
  void Store() {
    QelMutexLock(&manager->lock);
    (void)QelResourceUpdateSetVideoSources(target, &list);
    QelMutexUnlock(&manager->lock);
  }

  QelResourceManager* manager;
  QelResourceUpdate* target;
  SourceList old;
  SourceList list;
};

const QelVideoSourceConfiguration* ApplyFindById(const SourceList* list, const QelString* id) {
  for (const QelVideoSourceConfiguration* c = list->begin; c != list->end; ++c) {
    if (QelStringEqual(&c->sourceId, id)) return c;
  }
  return nullptr;
}

void ApplyPush(SourceList* list, const QelVideoSourceConfiguration* configuration, bool markActive) {
  // Left out without memory.
  if (QelVector_QelVideoSourceConfigurationPushBack(list, configuration) && markActive) list->end[-1].active = 1;
}

// The encoder of the source with a reference of its own, or null: the record
// holds none, and the sender may give its own back as soon as the manager's
// lock is let go.
QelCodecPlugInInstance* ApplyAcquireEncoderOf(QelResourceManager* manager, QelUint tag) {
  QelCodecPlugInInstance* encoder = nullptr;
  QelMutexLock(&manager->lock);
  for (QelResourceManagerLocalSource** s = manager->localSources.begin; s != manager->localSources.end; ++s) {
    if ((*s)->reference == tag && (*s)->encoder != nullptr) {
      encoder = (*s)->encoder;
      QelEncoderPlugInAcquire(encoder);
      break;
    }
  }
  QelMutexUnlock(&manager->lock);
  return encoder;
}

void ApplyCallEncoder(QelResourceManager* manager, QelUint tag, const QelResourceManagerEncoderSettings* settings) {
  if (manager->callbacks.encoderConfig == nullptr) return;
  QelCodecPlugInInstance* encoder = ApplyAcquireEncoderOf(manager, tag);
  manager->callbacks.encoderConfig(manager, manager->callbacks.encoderConfigContext, tag, settings, encoder);
  if (encoder != nullptr) QelEncoderPlugInRelease(encoder);
}

// The full settings of a configuration: its point, and when valid its mode,
// threads and (with the bit rate) its bit rate.
void ApplyTellFull(QelResourceManager* manager, const QelVideoSourceConfiguration* n, bool withBitrate) {
  QelResourceManagerEncoderSettings settings;
  QelResourceManagerEncoderSettingsConstruct(&settings, manager->alloc);
  QelResourceManagerEncoderSettingsSetOperatingPoint(&settings, &n->operatingPoint);
  if (!QelVideoSourceConfigurationIsInvalid(n)) {
    QelResourceManagerEncoderSettingsSetOperatingMode(&settings, &n->operatingMode);
    QelResourceManagerEncoderSettingsSetEncoderThreads(&settings, n->encoderThreads);
    if (withBitrate) QelResourceManagerEncoderSettingsSetBitrate(&settings, n->bitrate);
  }
  ApplyCallEncoder(manager, n->encoderTag, &settings);
  QelResourceManagerEncoderSettingsDestruct(&settings);
}

void ApplyLogSize(const SourceList* list) {
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(), "ConfigSize: %zu",
          static_cast<size_t>(QelVector_QelVideoSourceConfigurationSize(list)));
}

bool ApplyModeLevelsDiffer(const QelVideoOperatingMode* a, const QelVideoOperatingMode* b) {
  QelUint levelsA[3];
  QelUint levelsB[3];
  QelResourceManagerGetModeLevels(a, levelsA);
  QelResourceManagerGetModeLevels(b, levelsB);
  return levelsA[0] != levelsB[0] || levelsA[1] != levelsB[1] || levelsA[2] != levelsB[2];
}

// Settings with only what differs between the old and the new configuration.
void ApplyTellDifferences(QelResourceManager* manager, const QelVideoSourceConfiguration* o,
                          const QelVideoSourceConfiguration* n) {
  QelResourceManagerEncoderSettings settings;
  QelResourceManagerEncoderSettingsConstruct(&settings, manager->alloc);
  if (!QelOperatingPointEqual(&o->operatingPoint, &n->operatingPoint)) {
    QelResourceManagerEncoderSettingsSetOperatingPoint(&settings, &n->operatingPoint);
    QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerLogCategory_(),
            "Changing encode resolution to match resource update changes. New resolution: %ux%u @ %u",
            n->operatingPoint.width, n->operatingPoint.height, ApplyFrameRate(n->operatingPoint.frameInterval));
  }
  if (ApplyModeLevelsDiffer(&o->operatingMode, &n->operatingMode)) {
    QelResourceManagerEncoderSettingsSetOperatingMode(&settings, &n->operatingMode);
  }
  if (o->encoderThreads != n->encoderThreads) {
    QelResourceManagerEncoderSettingsSetEncoderThreads(&settings, n->encoderThreads);
  }
  if (o->bitrate != n->bitrate) QelResourceManagerEncoderSettingsSetBitrate(&settings, n->bitrate);
  if (o->paceBitrate != n->paceBitrate) QelResourceManagerEncoderSettingsSetValue(&settings, n->paceBitrate);
  ApplyCallEncoder(manager, o->encoderTag, &settings);
  QelResourceManagerEncoderSettingsDestruct(&settings);
}

// New configurations whose source had none: each encoder is told in full.
bool ApplyAddNew(QelResourceManager* manager, const SourceList* old, const QelResourceUpdate* update, SourceList* list,
                 bool tell) {
  bool told = false;
  for (const QelVideoSourceConfiguration* n = update->videoSources.begin; n != update->videoSources.end; ++n) {
    if (ApplyFindById(old, &n->sourceId) != nullptr) continue;
    if (tell) {
      ApplyTellFull(manager, n, true);
      told = true;
    }
    ApplyPush(list, n, false);
  }
  return told;
}

}  // namespace

void QelResourceManagerGetModeLevels(const QelVideoOperatingMode* mode, QelUint (&levels)[3]) {
  const QelVideoOperatingModeLevel* complexity = QelVideoOperatingModeGetComplexity(mode);
  const QelVideoOperatingModeLevel* scalability = QelVideoOperatingModeGetScalability(mode);
  const QelVideoOperatingModeLevel* rate = QelVideoOperatingModeGetBitrate(mode);
  levels[0] = complexity != nullptr ? static_cast<QelUint>(*complexity) : 0;
  levels[1] = scalability != nullptr ? static_cast<QelUint>(*scalability) : 0;
  levels[2] = rate != nullptr ? static_cast<QelUint>(*rate) : 0;
}

void QelResourceManagerUpdateSourceActivity(QelResourceManager* manager, QelResourceUpdate* current,
                                            const QelResourceUpdate* update) {
  ApplyMerge merge(manager, current);
  SourceList& old = merge.old;
  SourceList& list = merge.list;
  for (const QelVideoSourceConfiguration* o = old.begin; o != old.end; ++o) {
    const QelVideoSourceConfiguration* n = ApplyFindById(&update->videoSources, &o->sourceId);
    if (n == nullptr || QelVideoSourceConfigurationIsInvalid(n)) continue;
    if (o->active == 0) {
      QelResourceManagerEncoderSettings settings;
      QelResourceManagerEncoderSettingsConstruct(&settings, manager->alloc);
      QelResourceManagerEncoderSettingsSetOperatingPoint(&settings, &n->operatingPoint);
      QelResourceManagerEncoderSettingsSetOperatingMode(&settings, &n->operatingMode);
      QelResourceManagerEncoderSettingsSetEncoderThreads(&settings, n->encoderThreads);
      ApplyCallEncoder(manager, n->encoderTag, &settings);
      QelResourceManagerEncoderSettingsDestruct(&settings);
      ApplyPush(&list, n, true);
    } else {
      ApplyPush(&list, o, true);
    }
  }
  (void)ApplyAddNew(manager, &old, update, &list, false);
  ApplyLogSize(&list);
  merge.Store();
}

QelBool QelResourceManagerNotifySourceFail(QelResourceManager* manager, QelResourceUpdate* current,
                                           const QelResourceUpdate* update) {
  ApplyMerge merge(manager, current);
  SourceList& old = merge.old;
  SourceList& list = merge.list;
  bool notified = false;
  for (const QelVideoSourceConfiguration* o = old.begin; o != old.end; ++o) {
    const QelVideoSourceConfiguration* n = ApplyFindById(&update->videoSources, &o->sourceId);
    if (n != nullptr && QelVideoSourceConfigurationIsInvalid(n)) {
      QelResourceManagerEncoderSettings settings;
      QelResourceManagerEncoderSettingsConstruct(&settings, manager->alloc);
      const QelOperatingPoint none{0, 0, QEL_INVALID_FRAME_INTERVAL};
      QelResourceManagerEncoderSettingsSetOperatingPoint(&settings, &none);
      ApplyCallEncoder(manager, o->encoderTag, &settings);
      QelResourceManagerEncoderSettingsDestruct(&settings);
      notified = true;
      ApplyPush(&list, n, false);
    } else {
      ApplyPush(&list, o, false);
    }
  }
  if (ApplyAddNew(manager, &old, update, &list, true)) notified = true;
  ApplyLogSize(&list);
  merge.Store();
  return notified;
}

QelBool QelResourceManagerUpdateSourceConfiguration(QelResourceManager* manager, QelResourceUpdate* current,
                                                    const QelResourceUpdate* update, QelBool applyToCameras,
                                                    QelBool applyToOthers) {
  ApplyMerge merge(manager, current);
  SourceList& old = merge.old;
  SourceList& list = merge.list;
  bool changed = false;
  for (const QelVideoSourceConfiguration* o = old.begin; o != old.end; ++o) {
    const QelVideoSourceConfiguration* n = ApplyFindById(&update->videoSources, &o->sourceId);
    const bool camera = QelResourceManagerGetSourceType(manager, &o->sourceId) == QEL_SOURCETYPE_InteractiveVideo;
    const bool applied = camera ? applyToCameras : applyToOthers;
    if (n == nullptr || !applied) {
      ApplyPush(&list, o, false);
    } else if (QelVideoSourceConfigurationEqual(o, n)) {
      ApplyPush(&list, o->active != 0 ? n : o, false);
    } else if (o->active != 0) {
      ApplyTellDifferences(manager, o, n);
      changed = true;
      ApplyPush(&list, n, false);
    } else {
      ApplyPush(&list, o, false);
    }
  }
  if (ApplyAddNew(manager, &old, update, &list, true)) changed = true;
  merge.Store();
  return changed;
}

void QelResourceManagerRequestPaceUpdate(QelResourceManager* manager, QelResourceUpdate* current,
                                         const QelResourceUpdate* update) {
  ApplyMerge merge(manager, current);
  for (const QelVideoSourceConfiguration* o = merge.old.begin; o != merge.old.end; ++o) {
    for (const QelVideoSourceConfiguration* n = update->videoSources.begin; n != update->videoSources.end; ++n) {
      if (n->encoderTag != o->encoderTag) continue;
      if (!QelOperatingPointEqual(&o->operatingPoint, &n->operatingPoint)) {
        QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(),
                "Requesting new operating point from pace: %ux%u @ %u", n->operatingPoint.width,
                n->operatingPoint.height, ApplyFrameRate(n->operatingPoint.frameInterval));
        QelResourceManagerSetPaceOperatingPoint(manager, n);
      }
      break;
    }
  }
}

void QelResourceManagerSetPaceOperatingPoint(QelResourceManager* manager,
                                             const QelVideoSourceConfiguration* configuration) {
  const QelPaceInput input{{configuration->operatingPoint.width, configuration->operatingPoint.height,
                            ApplyFrameRate(configuration->operatingPoint.frameInterval)},
                           nullptr,
                           nullptr};
  QelCodecPlugInInstance* encoder = ApplyAcquireEncoderOf(manager, configuration->encoderTag);
  if (encoder == nullptr) return;
  QelPaceInputDeliver(encoder, QEL_PACEINPUT_OperatingPoint, &input, nullptr, manager);
  QelEncoderPlugInRelease(encoder);
}

void QelResourceManagerUpdateSinkConfigurations(QelResourceManager* manager, QelResourceUpdate* current,
                                                const QelResourceUpdate* update) {
  QelVector_QelVideoSinkConfiguration old;
  QelVector_QelVideoSinkConfiguration list;
  QelVector_QelVideoSinkConfigurationConstructDefault(&old, manager->alloc);
  QelVector_QelVideoSinkConfigurationConstructDefault(&list, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelVector_QelVideoSinkConfigurationAssign(&old, &current->videoSinks);
  QelMutexUnlock(&manager->lock);
  for (QelVideoSinkConfiguration* n = update->videoSinks.begin; n != update->videoSinks.end; ++n) {
    const QelVideoSinkConfiguration* match = nullptr;
    for (const QelVideoSinkConfiguration* o = old.begin; o != old.end && match == nullptr; ++o) {
      if (QelVideoSinkKeyEqual(&o->key, &n->key)) match = o;
    }
    if ((match == nullptr || !QelVideoSinkConfigurationEqual(match, n)) && manager->callbacks.sinkConfig != nullptr) {
      QelSharedPtr_QelVideoSinkHandle handle = n->handle;  // the guard of this sink; no reference taken
      const bool guarded = handle.object != nullptr;
      if (!guarded || QelVideoSinkHandleAcquire(&handle)) {
        manager->callbacks.sinkConfig(manager, manager->callbacks.sinkConfigContext, n);
        if (guarded) QelVideoSinkHandleRelease(&handle);
      }
    }
    (void)QelVector_QelVideoSinkConfigurationPushBack(&list, n);  // left out without memory
  }
  QelMutexLock(&manager->lock);
  (void)QelResourceUpdateSetVideoSinks(current, &list);
  QelMutexUnlock(&manager->lock);
  QelVector_QelVideoSinkConfigurationDestruct(&list);
  QelVector_QelVideoSinkConfigurationDestruct(&old);
}

void QelResourceManagerUpdateSinkCount(QelResourceManager* manager, QelResourceUpdate* current,
                                       const QelResourceUpdate* update) {
  QelMutexLock(&manager->lock);
  const QelInt before = QelResourceUpdateGetVideoSinkCount(current);
  const QelInt after = QelResourceUpdateGetVideoSinkCount(update);
  QelResourceUpdateSetVideoSinkCount(current, after);
  QelMutexUnlock(&manager->lock);
  if (after != before && after != -1 && manager->callbacks.sinkCount != nullptr) {
    manager->callbacks.sinkCount(manager, manager->callbacks.sinkCountContext, static_cast<QelUint>(after));
  }
}

void QelResourceManagerSetPaceCallback(QelResourceManager* manager, const QelString* sourceId,
                                       QelEncoderPlugInResourceManagerCallback callback,
                                       QelCodecPlugInInstance* encoder) {
  QelPaceInput input{{0, 0, 0}, nullptr, nullptr};
  QelVector_QelPaceOperatingPoint admissible;
  QelVector_QelPaceOperatingPointConstructDefault(&admissible, manager->alloc);
  QelVector_QelOperatingPoint candidates;
  QelVector_QelOperatingPointConstructDefault(&candidates, manager->alloc);
  QelVideoSourceConstraints source;
  QelVideoSourceConstraintsConstruct(&source, manager->alloc);
  bool known = false;
  QelMutexLock(&manager->lock);
  const QelVideoSourceConfiguration* current = ApplyFindById(&manager->currentUpdate.videoSources, sourceId);
  if (current != nullptr) {
    input.current = {current->operatingPoint.width, current->operatingPoint.height,
                     ApplyFrameRate(current->operatingPoint.frameInterval)};
  }
  const QelVector_QelVideoSourceConstraints* sources = &manager->constraints.videoSources;
  for (const QelVideoSourceConstraints* s = sources->begin; s != sources->end && !known; ++s) {
    if (!QelStringEqual(&s->sourceId, sourceId)) continue;
    known = QelVideoSourceConstraintsAssign(&source, s) != nullptr;
    QelResourceManagerGetSourceCandidates(&manager->constraints, &manager->config, s, &candidates);
  }
  QelMutexUnlock(&manager->lock);
  for (const QelOperatingPoint* p = candidates.begin; p != candidates.end && known; ++p) {
    if (p->frameInterval <= 0 || !QelVideoSourceConstraintsAdmits(&source, p)) continue;
    const QelPaceOperatingPoint point{p->width, p->height,
                                      static_cast<QelUint>((100000000000 / p->frameInterval) / 100)};
    (void)QelVector_QelPaceOperatingPointPushBack(&admissible, &point);  // shorter without memory
  }
  input.admissible = &admissible;
  if (QelResourceManagerGetSourceType(manager, sourceId) == QEL_SOURCETYPE_InteractiveVideo) {
    if (encoder != nullptr) {
      QelPaceInputDeliver(encoder, QEL_PACEINPUT_Setup, &input, callback, manager);
    } else if (manager->sessionFunctions != nullptr && manager->sessionFunctions->setPaceInput != nullptr) {
      manager->sessionFunctions->setPaceInput(manager->session, sourceId, &input, callback, manager);
    }
  }
  QelVideoSourceConstraintsDestruct(&source);
  QelVector_QelOperatingPointDestruct(&candidates);
  QelVector_QelPaceOperatingPointDestruct(&admissible);
}

void QelResourceManagerProcessPaceCallback(void* argument, const void* reportArgument) {
  auto* manager = static_cast<QelResourceManager*>(argument);
  const auto* report = static_cast<const QelPaceReport*>(reportArgument);
  if (!report->resolutionChanged && !report->frameRateChanged && !report->bitrateRangeChanged &&
      !report->operatingModeChanged) {
    return;
  }
  QelVector_QelResourceManagerLocalSourcePtr sources;
  QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&sources, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelVector_QelResourceManagerLocalSourcePtrAssign(&sources, &manager->localSources);
  QelMutexUnlock(&manager->lock);
  const QelInt category = QelResourceManagerLogCategory_();
  const char* id = QelStringCStr(&report->sourceId);
  for (QelResourceManagerLocalSource** s = sources.begin; s != sources.end; ++s) {
    if (!QelStringEqual(&(*s)->sourceId, &report->sourceId)) continue;
    if (report->resolutionChanged) {
      QEL_LOG(QEL_LOGLEVEL_Info, category, "PACE callback requesting resolution change to (%dx%d) sourceId=%s",
              static_cast<QelInt>(report->width), static_cast<QelInt>(report->height), id);
    }
    if (report->frameRateChanged) {
      QEL_LOG(QEL_LOGLEVEL_Info, category, "PACE callback requesting framerate change to %d fps for sourceId=%s",
              static_cast<QelInt>(report->frameRate), id);
    }
    if (report->bitrateRangeChanged) {
      QEL_LOG(QEL_LOGLEVEL_Info, category, "PACE callback indicating bitrate Range change to (%d,%d) for sourceId=%s",
              static_cast<QelInt>(report->lowerBitrate), static_cast<QelInt>(report->upperBitrate), id);
    }
    QelResourceManagerUpdateRequest request;
    QelResourceManagerUpdateRequestConstruct(&request, manager->alloc);
    QelResourceManagerPaceRequest pace{*s,
                                       report->width,
                                       report->height,
                                       report->frameRate,
                                       report->lowerBitrate,
                                       QelVideoOperatingMode{},
                                       report->resolutionChanged,
                                       report->frameRateChanged,
                                       report->bitrateRangeChanged};
    if (report->operatingModeChanged) {
      QEL_LOG(QEL_LOGLEVEL_Info, category,
              "PACE callback requesting operating mode change to (%d,%d,%d) for sourceId=%s",
              static_cast<QelInt>(report->complexity), static_cast<QelInt>(report->rate),
              static_cast<QelInt>(report->scalability), id);
      (void)QelVideoOperatingModeConstruct(&pace.operatingMode, report->complexity, report->rate, report->scalability,
                                           manager->alloc);
    }
    QelResourceManagerUpdateRequestSetPace(&request, &pace);
    QelResourceManagerProcessUpdate(manager, &request);
    QelResourceManagerUpdateRequestDestruct(&request);
    QelVideoOperatingModeDestruct(&pace.operatingMode);
  }
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&sources);
}

void QelResourceManagerProcessPaceOperatingModeChange(QelResourceManager* manager, const QelString* sourceId,
                                                      const QelVideoOperatingMode* mode, QelUint width, QelUint height,
                                                      QelUint frameRate, QelUint bitrate, QelBool resolutionChanged,
                                                      QelBool frameRateChanged, QelBool bitrateChanged,
                                                      QelResourceUpdate* out) {
  ApplyMerge merge(manager, &manager->currentUpdate, out);
  SourceList& old = merge.old;
  SourceList& list = merge.list;
  QelMutexLock(&manager->lock);
  const QelResourceManagerConstraints* set = &manager->constraints;
  const QelUint score =
      set->processorInfo != nullptr ? QelResourceManagerGetCpuScore(set->processorInfo) : QEL_CPU_SCORE_DEFAULT;
  const QelUint64 share = QelResourceManagerConstraintsHasCpuShares(set) ? set->cpuShares[0] : 45;
  const QelUint64 budget = static_cast<QelUint64>(score) * manager->config.codec.encodePixelRateFactor * share / 100;
  const QelUint cores = set->processorInfo != nullptr ? set->processorInfo->logicalCores : 1;
  QelMutexUnlock(&manager->lock);
  const QelInt category = QelResourceManagerLogCategory_();
  for (const QelVideoSourceConfiguration* o = old.begin; o != old.end; ++o) {
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Pace recommends (%dx%d) for, sourceId=%s", static_cast<QelInt>(width),
            static_cast<QelInt>(height), QelStringCStr(sourceId));
    if (!QelStringEqual(&o->sourceId, sourceId)) {
      ApplyPush(&list, o, false);
      continue;
    }
    const QelVideoOperatingMode* chosenMode = mode != nullptr && mode->object != nullptr ? mode : &o->operatingMode;
    const QelUint w = resolutionChanged ? width : o->operatingPoint.width;
    const QelUint h = resolutionChanged ? height : o->operatingPoint.height;
    QEL_LOG(QEL_LOGLEVEL_Info, category, "RM status (%dx%d) for, sourceId=%s",
            static_cast<QelInt>(o->operatingPoint.width), static_cast<QelInt>(o->operatingPoint.height),
            QelStringCStr(&o->sourceId));
    const QelInt64 interval =
        frameRateChanged && frameRate != 0 ? kApplyNsPerSecond / frameRate : o->operatingPoint.frameInterval;
    const QelUint64 pixelRate = static_cast<QelUint64>(ApplyFrameRate(interval)) * h * w;
    const QelUint threads = QelResourceManagerComputeEncoderThreads(pixelRate, budget, cores);
    const QelOperatingPoint point{w, h, interval};
    const QelUint values[5] = {threads, o->bitrate, bitrateChanged ? bitrate : o->paceBitrate, 1, o->encoderTag};
    QelVideoSourceConfiguration configuration;
    if (QelVideoSourceConfigurationConstruct(&configuration, sourceId, &point, chosenMode, values) != nullptr) {
      ApplyPush(&list, &configuration, false);
      QelVideoSourceConfigurationDestruct(&configuration);
    }
    QelMutexLock(&manager->lock);
    for (QelVideoSourceConstraints* s = manager->constraints.videoSources.begin;
         s != manager->constraints.videoSources.end; ++s) {
      if (QelStringEqual(&s->sourceId, sourceId)) (void)QelVideoSourceConstraintsSetOperatingMode(s, chosenMode);
    }
    QelMutexUnlock(&manager->lock);
  }
  merge.Store();
}
