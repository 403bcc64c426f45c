#include "Rtp/QelBandwidthManager.h"

#include "Rtp/Private/QelRateLog.h"

namespace {

using qel::MutexLock;

constexpr QelTime kTrackerWindow = 1000000000;

bool IsCategory(QelUint category) { return category < QEL_BANDWIDTHMANAGER_CATEGORIES; }

bool IsClosing(const QelBandwidthManager* manager) { return __atomic_load_n(&manager->closing, __ATOMIC_ACQUIRE); }

void DestructCategory(QelBandwidthManagerCategory* category) {
  for (QelRateTracker& tracker : category->trackers) QelRateTrackerDestruct(&tracker);
  QelRateShaperDestruct(&category->shaper);
  category->constructed = false;
}

// The shaper of a category, or null for an index out of range.
QelRateShaper* Shaper(QelBandwidthManager* manager, QelUint category) {
  return IsCategory(category) ? &manager->categories[category].shaper : nullptr;
}

QelRateTracker* Tracker(QelBandwidthManager* manager, QelUint category, QelUint slot) {
  if (!IsCategory(category) || slot >= QEL_BANDWIDTHMANAGER_TRACKERS) return &manager->overallTracker;
  return &manager->categories[category].trackers[slot];
}

}  // namespace

QelUint QelBandwidthManagerGetCategoryIndex(QelSourceType type) {
  switch (type) {
    case QEL_SOURCETYPE_InteractiveAudio: return 0;
    case QEL_SOURCETYPE_InteractiveVideo: return 1;
    case QEL_SOURCETYPE_NoninteractiveVideo: return 2;
    default: return 3;
  }
}

QelBandwidthManagerCategory* QelBandwidthManagerCategoryConstruct(QelBandwidthManagerCategory* category, QelUint index,
                                                                  QelAllocator* allocator,
                                                                  QelTimerManager* timerManager, void* context,
                                                                  QelRateShaperSendCallback sendCallback,
                                                                  QelRateShaperDropCallback dropCallback,
                                                                  const QelRateShaperConfig* config) {
  category->constructed = false;
  if (!IsCategory(index)) return nullptr;
  if (config->queueSize == 0) {
    QelRateShaperConstructDisabled(&category->shaper);
  } else {
    if (QelRateShaperConstruct(&category->shaper, config, timerManager, context, sendCallback, dropCallback,
                               allocator) == nullptr) {
      return nullptr;
    }
    QelRateShaperSetName(&category->shaper, "", index);
  }
  for (QelRateTracker& tracker : category->trackers) QelRateTrackerConstruct(&tracker, kTrackerWindow, allocator);
  category->index = index;
  category->sourceCount = 0;
  category->constructed = true;
  return category;
}

QelBandwidthManager* QelBandwidthManagerConstruct(QelBandwidthManager* manager, QelAllocator* allocator,
                                                  QelTimerManager* timerManager, void* context,
                                                  QelRateShaperSendCallback sendCallback,
                                                  QelRateShaperDropCallback dropCallback,
                                                  const QelRateShaperConfig configs[QEL_BANDWIDTHMANAGER_CATEGORIES]) {
  if (QelMutexConstruct(&manager->mutex) == nullptr) return nullptr;
  QelRateTrackerConstruct(&manager->overallTracker, kTrackerWindow, allocator);
  for (QelUint i = 0; i < QEL_BANDWIDTHMANAGER_CATEGORIES; ++i) {
    if (QelBandwidthManagerCategoryConstruct(&manager->categories[i], i, allocator, timerManager, context, sendCallback,
                                             dropCallback, &configs[i]) != nullptr) {
      continue;
    }
    while (i-- > 0) DestructCategory(&manager->categories[i]);
    QelRateTrackerDestruct(&manager->overallTracker);
    QelMutexDestruct(&manager->mutex);
    return nullptr;
  }
  manager->storedValue = 0;
  manager->closing = false;
  return manager;
}

void QelBandwidthManagerDestruct(QelBandwidthManager* manager) {
  QelRateTrackerDestruct(&manager->overallTracker);
  for (QelBandwidthManagerCategory& category : manager->categories) {
    if (category.constructed) DestructCategory(&category);
  }
  QelMutexDestruct(&manager->mutex);
}

QelUint64 QelBandwidthManagerGetStoredValue(const QelBandwidthManager* manager) { return manager->storedValue; }

void QelBandwidthManagerSetStoredValue(QelBandwidthManager* manager, QelUint64 value) { manager->storedValue = value; }

void QelBandwidthManagerSetClosing(QelBandwidthManager* manager, QelBool closing) {
  __atomic_store_n(&manager->closing, closing, __ATOMIC_RELEASE);
}

void QelBandwidthManagerIncrementCount(QelBandwidthManager* manager, QelUint category, QelUint n) {
  if (!IsCategory(category)) return;
  MutexLock lock(&manager->mutex);
  QelBandwidthManagerCategory& c = manager->categories[category];
  if (c.sourceCount == 0 && c.constructed) QelRateShaperStart(&c.shaper);
  c.sourceCount += n;
}

void QelBandwidthManagerDecrementCount(QelBandwidthManager* manager, QelUint category, QelUint n) {
  if (!IsCategory(category)) return;
  MutexLock lock(&manager->mutex);
  QelBandwidthManagerCategory& c = manager->categories[category];
  // More removed than added: the count stays at 0 rather than wrapping.
  if (c.sourceCount < n) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Warning, LogBandwidthManager, "Source count mismatch: count %u, num %u", c.sourceCount,
                 n);
    c.sourceCount = 0;
  } else {
    c.sourceCount -= n;
  }
  if (c.sourceCount == 0 && c.constructed) QelRateShaperStop(&c.shaper);
}

void QelBandwidthManagerResetCount(QelBandwidthManager* manager, QelUint category) {
  if (!IsCategory(category)) return;
  MutexLock lock(&manager->mutex);
  QelBandwidthManagerCategory& c = manager->categories[category];
  c.sourceCount = 0;
  if (c.constructed) QelRateShaperStop(&c.shaper);
}

QelUint QelBandwidthManagerGetCount(QelBandwidthManager* manager, QelUint category) {
  if (!IsCategory(category)) return 0;
  MutexLock lock(&manager->mutex);
  return manager->categories[category].sourceCount;
}

void QelBandwidthManagerStart(QelBandwidthManager* manager, QelUint category) {
  if (IsCategory(category) && manager->categories[category].constructed) QelRateShaperStart(Shaper(manager, category));
}

void QelBandwidthManagerStop(QelBandwidthManager* manager, QelUint category) {
  if (IsCategory(category) && manager->categories[category].constructed) QelRateShaperStop(Shaper(manager, category));
}

void QelBandwidthManagerFlush(QelBandwidthManager* manager, QelUint category) {
  if (IsCategory(category) && manager->categories[category].constructed) QelRateShaperFlush(Shaper(manager, category));
}

QelBool QelBandwidthManagerFeed(QelBandwidthManager* manager, QelUint category, void* packet, QelUint length,
                                QelUint rtpTimestamp, QelUint16 sequenceNumber, QelUint queue, QelUint dropCategory,
                                QelUint sourceId) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper != nullptr &&
         QelRateShaperFeed(shaper, packet, length, rtpTimestamp, sequenceNumber, queue, dropCategory, sourceId);
}

QelUint QelBandwidthManagerGetAvailableBandwidth(QelBandwidthManager* manager, QelUint category) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper == nullptr ? 0 : QelRateShaperGetAvailableBandwidth(shaper);
}

void QelBandwidthManagerSetAvailableBandwidth(QelBandwidthManager* manager, QelUint category, QelUint bitsPerSecond) {
  if (IsCategory(category) && manager->categories[category].constructed) {
    QelRateShaperSetAvailableBandwidth(Shaper(manager, category), bitsPerSecond);
  }
}

QelUint QelBandwidthManagerGetQueueFill(QelBandwidthManager* manager, QelUint category, QelUint queue,
                                        QelUint* permille, QelUint* bytes) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper == nullptr ? 0 : QelRateShaperGetQueueFill(shaper, queue, permille, bytes);
}

QelUint QelBandwidthManagerGetQueueDelay(QelBandwidthManager* manager, QelUint category, QelUint queue, QelUint kind,
                                         QelUint statistic, QelTime now) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper == nullptr ? 0 : QelRateShaperGetQueueDelay(shaper, queue, kind, statistic, now);
}

void QelBandwidthManagerGetQueueStats(QelBandwidthManager* manager, QelUint category, QelUint queue, QelUint kind,
                                      QelUint statistic, QelUint* delay, QelUint* count, QelUint* dropped,
                                      QelUint* dropLevel) {
  QelRateShaper* shaper = Shaper(manager, category);
  if (shaper == nullptr) {
    *delay = *count = *dropped = 0;
    return;
  }
  QelRateShaperGetQueueStats(shaper, queue, kind, statistic, delay, count, dropped, dropLevel);
}

QelUint QelBandwidthManagerRemoveSourcePackets(QelBandwidthManager* manager, QelUint category, QelUint sourceId,
                                               QelUint protectedRtpTimestamp, QelUint16 sequenceNumber) {
  QelRateShaper* shaper = Shaper(manager, category);
  if (shaper == nullptr) return 0;
  return QelRateShaperRemoveSourcePackets(shaper, QEL_RATESHAPERQUEUE_All, sourceId, protectedRtpTimestamp,
                                          sequenceNumber, 0);
}

void QelBandwidthManagerRegisterThreshold(QelBandwidthManager* manager, QelUint category, QelUint type, QelUint value,
                                          QelRateShaperThresholdCallback callback, void* context) {
  QelRateShaper* shaper = Shaper(manager, category);
  if (shaper != nullptr) QelRateShaperRegisterThreshold(shaper, type, value, callback, context);
}

void QelBandwidthManagerResetThreshold(QelBandwidthManager* manager, QelUint category, QelUint type) {
  QelRateShaper* shaper = Shaper(manager, category);
  if (shaper != nullptr) QelRateShaperResetThreshold(shaper, type);
}

const char* QelBandwidthManagerGetShaperName(QelBandwidthManager* manager, QelUint category) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper == nullptr ? "" : QelRateShaperGetName(shaper);
}

void QelBandwidthManagerSetShaperName(QelBandwidthManager* manager, const char* name, QelUint category) {
  QelRateShaper* shaper = Shaper(manager, category);
  if (shaper != nullptr) QelRateShaperSetName(shaper, name, category);
}

QelBool QelBandwidthManagerHasShaperName(QelBandwidthManager* manager, QelUint category) {
  QelRateShaper* shaper = Shaper(manager, category);
  return shaper != nullptr && QelRateShaperHasName(shaper);
}

QelBandwidthManagerCategory* QelBandwidthManagerGetCategory(QelBandwidthManager* manager, QelUint category) {
  return IsCategory(category) ? &manager->categories[category] : nullptr;
}

void QelBandwidthManagerUpdateRate(QelBandwidthManager* manager, QelUint category, QelUint slot, QelUint value,
                                   QelTime now) {
  if (!IsClosing(manager)) QelRateTrackerUpdate(Tracker(manager, category, slot), value, now);
}

QelUint QelBandwidthManagerGetRate(QelBandwidthManager* manager, QelUint category, QelUint slot, QelTime now) {
  return IsClosing(manager) ? 0 : QelRateTrackerGetRateAt(Tracker(manager, category, slot), now);
}

QelUint QelBandwidthManagerGetMaxSample(QelBandwidthManager* manager, QelUint category, QelUint slot, QelTime now) {
  return IsClosing(manager) ? 0 : QelRateTrackerGetMax(Tracker(manager, category, slot), now);
}

QelRateTracker* QelBandwidthManagerGetRateTracker(QelBandwidthManager* manager, QelUint category, QelUint slot) {
  return IsClosing(manager) ? nullptr : Tracker(manager, category, slot);
}

QelRateTracker* QelBandwidthManagerGetSlotTracker(QelBandwidthManager* manager, QelUint category, QelUint slot) {
  return &manager->categories[category].trackers[slot];
}
