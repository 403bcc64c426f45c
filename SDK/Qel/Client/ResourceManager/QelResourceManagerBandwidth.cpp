#include "Client/ResourceManager/QelResourceManagerBandwidth.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceManagerLogReports.h"
#include "Client/ResourceManager/QelResourceManagerMath.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "Os/QelLog.h"

#include <cmath>

namespace {

constexpr QelInt64 kBandwidthNsPerSecond = 1000000000;

QelUint BandwidthLowWord(QelUint64 value) { return static_cast<QelUint>(value & 0xFFFFFFFFu); }

QelUint BandwidthPixelsPerBit(const QelResourceManager* manager) {
  return manager->config.codec.pixelsPerBit != 0 ? manager->config.codec.pixelsPerBit : 1;
}

QelUint BandwidthScaledLimit(QelUint64 required, QelUint pixelsPerBit) {
  const double limit = static_cast<double>(required) * 1.1 / pixelsPerBit;
  return limit >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<QelUint>(limit);
}

// What the step starts from: the camera's current point and its limits.
struct BandwidthStart {
  QelUint width;
  QelUint height;
  QelInt64 interval;
  QelUint frameRate;
};

// The nearest candidate one step up or down; null when none qualifies.
const QelOperatingPoint* BandwidthChooseStep(const QelVector_QelOperatingPoint* candidates,
                                             const QelVideoSourceConstraints* source, const BandwidthStart* start,
                                             float maxFps, bool increase) {
  const QelOperatingPoint* chosen = nullptr;
  float chosenKey[3] = {0, 0, 0};
  const float cf = static_cast<float>(start->frameRate);
  const QelInt64 currentArea = static_cast<QelInt64>(start->width) * start->height;
  const float cpr = cf * static_cast<float>(currentArea);
  const float next =
      increase ? QelResourceManagerFrameRateStepUp(maxFps, cf) : QelResourceManagerFrameRateStepDown(maxFps, cf);
  for (const QelOperatingPoint* p = candidates->begin; p != candidates->end; ++p) {
    if (p->frameInterval <= 0) continue;
    if (p->width == start->width && p->height == start->height && p->frameInterval == start->interval) continue;
    if (!QelVideoSourceConstraintsAdmits(source, p)) continue;
    const float fps = 1e9f / static_cast<float>(p->frameInterval);
    const QelInt64 area = static_cast<QelInt64>(p->width) * p->height;
    const QelInt64 dArea = area - currentArea;
    const float rate = static_cast<float>(area) * fps;
    const bool sameArea = dArea == 0;
    if (increase ? !(rate > cpr && dArea >= 0) : !(rate < cpr && dArea <= 0)) continue;
    if (sameArea && std::fabs(fps - next) > 1.0f) continue;
    const float key[3] = {sameArea ? 1.0f : 0.0f, static_cast<float>(increase ? dArea : -dArea),
                          sameArea ? std::fabs(fps - next) : (increase ? std::fabs(fps - cf) : 0.0f)};
    if (chosen == nullptr || QelResourceManagerLexicographicLessFloat(key, chosenKey, 3)) {
      chosen = p;
      for (int i = 0; i < 3; ++i) chosenKey[i] = key[i];
    }
  }
  return chosen;
}

void BandwidthReconfigure(QelResourceManager* manager, QelUint limit) {
  (void)QelResourceManagerProcessResourceConstraintsReconfigureCapability(manager, limit);
  QelMutexLock(&manager->lock);
  manager->sendStarted = false;
  QelMutexUnlock(&manager->lock);
}

bool BandwidthPin(QelVideoSourceConstraints* source, const QelOperatingPoint* point, QelAllocator* allocator) {
  QelVector_QelTimeRange ranges;
  QelVector_QelTimeRangeConstructDefault(&ranges, allocator);
  const QelTimeRange range = QelVideoCapabilityRangeMake(point->frameInterval, point->frameInterval);
  QelVector_QelVideoCapability list;
  QelVector_QelVideoCapabilityConstructDefault(&list, allocator);
  QelVideoCapability capability;
  bool pinned = QelVector_QelTimeRangePushBack(&ranges, &range) &&
                QelVideoCapabilityConstruct(&capability, point->width, point->height, &ranges) != nullptr;
  if (pinned) {
    pinned = QelVector_QelVideoCapabilityPushBack(&list, &capability) &&
             QelVideoSourceConstraintsSetCapabilities(source, &list);
    QelVideoCapabilityDestruct(&capability);
  }
  QelVector_QelVideoCapabilityDestruct(&list);
  QelVector_QelTimeRangeDestruct(&ranges);
  return pinned;
}

}  // namespace

QelFloat32 QelResourceManagerFrameRateStepUp(QelFloat32 maxRate, QelFloat32 rate) {
  if (rate < maxRate / 4) return maxRate / 4;
  if (rate < maxRate / 3) return maxRate / 3;
  if (rate < maxRate / 2) return maxRate / 2;
  if (rate < 3 * maxRate / 4) return 3 * maxRate / 4;
  return maxRate;
}

QelFloat32 QelResourceManagerFrameRateStepDown(QelFloat32 maxRate, QelFloat32 rate) {
  if (3 * maxRate / 4 < rate && rate <= maxRate) return 3 * maxRate / 4;
  if (maxRate / 2 < rate && rate <= 3 * maxRate / 4) return maxRate / 2;
  if (maxRate / 3 < rate && rate <= maxRate / 2) return maxRate / 3;
  return maxRate / 4;
}

QelUint64 QelResourceManagerComputeRequiredEncodePixelRate(QelResourceManager* manager, const QelString* sourceId,
                                                           QelUint pixelRate) {
  QelUint64 required = 0;
  QelMutexLock(&manager->lock);
  const QelVector_QelVideoSourceConstraints* sources = &manager->constraints.videoSources;
  const QelVector_QelVideoSourceConfiguration* current = &manager->currentUpdate.videoSources;
  QelUint64 sumPreference = 0;
  for (const QelVideoSourceConstraints* s = sources->begin; s != sources->end; ++s) {
    sumPreference += QelResourceManagerGetSharePreference(s);
  }
  for (const QelVideoSourceConstraints* s = sources->begin; s != sources->end; ++s) {
    const QelVideoSourceConfiguration* configuration = nullptr;
    for (const QelVideoSourceConfiguration* c = current->begin; c != current->end && configuration == nullptr; ++c) {
      if (QelStringEqual(&c->sourceId, &s->sourceId)) configuration = c;
    }
    if (configuration == nullptr) continue;
    QelUint64 rate = pixelRate;
    if (!QelStringEqual(&s->sourceId, sourceId)) {
      const QelOperatingPoint* p = &configuration->operatingPoint;
      rate = static_cast<QelUint64>(QelResourceManagerFrameRateOf(p->frameInterval) * static_cast<float>(p->width) *
                                    static_cast<float>(p->height));
    }
    const QelUint64 need = sumPreference * rate / QelResourceManagerGetSharePreference(s);
    if (need > required) required = need;
  }
  QelMutexUnlock(&manager->lock);
  return required;
}

void QelResourceManagerProcessChangeBandwidth(QelResourceManager* manager, QelBool increase,
                                              QelUint measuredSendBitrate) {
  QelResourceManagerConstraints copy;
  QelMutexLock(&manager->lock);
  if (QelVector_QelVideoSourceConfigurationIsEmpty(&manager->currentUpdate.videoSources) ||
      QelResourceManagerConstraintsConstructCopy(&copy, &manager->constraints) == nullptr) {
    QelMutexUnlock(&manager->lock);
    return;
  }
  if (QelStringIsEmpty(&manager->bandwidthSource) &&
      !QelVector_QelResourceManagerLocalSourcePtrIsEmpty(&manager->localSources)) {
    (void)QelStringAssign(&manager->bandwidthSource, &(*manager->localSources.begin)->sourceId);
  }
  QelString sourceId;
  (void)QelStringConstructCopy(&sourceId, &manager->bandwidthSource);
  BandwidthStart start{0, 0, 0, 0};
  bool found = false;
  const QelVector_QelVideoSourceConfiguration* current = &manager->currentUpdate.videoSources;
  for (const QelVideoSourceConfiguration* c = current->begin; c != current->end && !found; ++c) {
    if (!QelStringEqual(&c->sourceId, &sourceId) || c->operatingPoint.frameInterval <= 0) continue;
    start = {c->operatingPoint.width, c->operatingPoint.height, c->operatingPoint.frameInterval,
             static_cast<QelUint>(kBandwidthNsPerSecond / c->operatingPoint.frameInterval)};
    found = true;
  }
  const bool sendStarted = manager->sendStarted;
  QelMutexUnlock(&manager->lock);
  QelVideoSourceConstraints* record = nullptr;
  for (QelVideoSourceConstraints* s = copy.videoSources.begin; s != copy.videoSources.end && found; ++s) {
    if (QelStringEqual(&s->sourceId, &sourceId)) record = s;
  }
  if (record == nullptr) {
    QelStringDestruct(&sourceId);
    QelResourceManagerConstraintsDestruct(&copy);
    return;
  }
  const bool hasMinInterval =
      QelVideoSourceConstraintsHasMinFrameInterval(record) && QelVideoSourceConstraintsGetMinFrameInterval(record) > 0;
  const QelUint maxFps =
      hasMinInterval
          ? static_cast<QelUint>(kBandwidthNsPerSecond / QelVideoSourceConstraintsGetMinFrameInterval(record))
          : manager->config.codec.maxFrameRate;
  QelVector_QelOperatingPoint candidates;
  QelVector_QelOperatingPointConstructDefault(&candidates, manager->alloc);
  QelResourceManagerGetSourceCandidates(&copy, &manager->config, record, &candidates);
  const QelOperatingPoint* chosen =
      BandwidthChooseStep(&candidates, record, &start, static_cast<float>(maxFps), increase);
  const QelUint pixelsPerBit = BandwidthPixelsPerBit(manager);
  const QelUint currentAtMax = BandwidthLowWord(static_cast<QelUint64>(maxFps) * start.height * start.width);
  if (chosen == nullptr) {
    if (sendStarted) {
      QelUint limit = measuredSendBitrate;
      if (increase) {
        const QelUint needed = BandwidthLowWord(
            QelResourceManagerComputeRequiredEncodePixelRate(manager, &sourceId, currentAtMax) / pixelsPerBit);
        if (needed > limit) limit = needed;
      }
      BandwidthReconfigure(manager, limit);
    }
  } else {
    const QelOperatingPoint step = *chosen;
    const QelUint stepRate =
        BandwidthLowWord(static_cast<QelUint64>(kBandwidthNsPerSecond / step.frameInterval) * step.height * step.width);
    const QelUint newLimit = BandwidthScaledLimit(
        QelResourceManagerComputeRequiredEncodePixelRate(manager, &sourceId, stepRate), pixelsPerBit);
    (void)BandwidthPin(record, &step, manager->alloc);
    QelResourceManagerConstraintsSetMaxVideoSendBitrate(&copy, newLimit, false);
    QelResourceManagerLogResourceConstraints(&copy, &manager->config);
    QelResourceUpdate update;
    QelResourceUpdateConstruct(&update, manager->alloc);
    if (QelResourceManagerProcessConstraints(manager, &copy, QEL_SOLVEKIND_Encode, &update)) {
      QelMutexLock(&manager->lock);
      QelResourceManagerConstraintsSetMaxVideoSendBitrate(&manager->constraints, newLimit, false);
      QelMutexUnlock(&manager->lock);
      QelResourceManagerSetUpdateReason(manager, QEL_RESOURCEUPDATEREASON_ChangeBandwidth);
      (void)QelResourceManagerUpdateSourceConfiguration(manager, &manager->currentUpdate, &update, false, true);
      QelResourceManagerRequestPaceUpdate(manager, &manager->currentUpdate, &update);
    } else if (sendStarted) {
      QelUint limit = measuredSendBitrate;
      if (increase) {
        const QelUint needed = BandwidthScaledLimit(
            QelResourceManagerComputeRequiredEncodePixelRate(manager, &sourceId, currentAtMax), pixelsPerBit);
        if (needed > limit) limit = needed;
      }
      BandwidthReconfigure(manager, limit);
    }
    QelResourceUpdateDestruct(&update);
  }
  QelVector_QelOperatingPointDestruct(&candidates);
  QelStringDestruct(&sourceId);
  QelResourceManagerConstraintsDestruct(&copy);
}

QelBool QelResourceManagerSetResourceConstraintsForShowParams(
    QelResourceManager* manager, const QelVector_QelResourceManagerLocalSourcePtr* sources) {
  bool changed = false;
  const QelInt category = QelResourceManagerLogCategory_();
  QelMutexLock(&manager->lock);
  for (QelResourceManagerLocalSource* const* s = sources->begin; s != sources->end; ++s) {
    const QelLocalSourceShowParameters* show = &(*s)->show;
    QelVideoSourceConstraints* record = nullptr;
    for (QelVideoSourceConstraints* r = manager->constraints.videoSources.begin;
         r != manager->constraints.videoSources.end && record == nullptr; ++r) {
      if (QelStringEqual(&r->sourceId, &(*s)->sourceId)) record = r;
    }
    if (record == nullptr) continue;
    if ((show->mask & (1u << QEL_SHOW_PREFERENCE_BIT)) != 0) {
      const QelUint preference = QelLocalSourceShowParametersGetWord(show, QEL_SHOW_PREFERENCE_BIT);
      if (!QelVideoSourceConstraintsHasDynamicPreference(record) ||
          QelVideoSourceConstraintsGetDynamicPreference(record) != preference) {
        QelVideoSourceConstraintsSetPreference(record, preference, false);
        changed = true;
        QEL_LOG(QEL_LOGLEVEL_Info, category, "Show param change. Setting new preference for source: %s, preference: %u",
                QelStringCStr(&record->sourceId), preference);
      }
    }
    if ((show->mask & (1u << QEL_SHOW_TRADEOFF_BIT)) != 0) {
      const QelUint tradeoff = QelLocalSourceShowParametersGetWord(show, QEL_SHOW_TRADEOFF_BIT);
      if (!QelVideoSourceConstraintsHasDynamicTradeoff(record) ||
          QelVideoSourceConstraintsGetDynamicTradeoff(record) != tradeoff) {
        QelVideoSourceConstraintsSetTemporalSpatialTradeoff(record, tradeoff, false);
        if (record->tradeoffLevels[1] == 0) record->tradeoffLevels[1] = 5;
        changed = true;
        QEL_LOG(QEL_LOGLEVEL_Info, category,
                "Show param change. Setting new temporal spatial tradeoff for source: %s, value: %u",
                QelStringCStr(&record->sourceId), tradeoff);
      }
    }
  }
  QelMutexUnlock(&manager->lock);
  return changed;
}
