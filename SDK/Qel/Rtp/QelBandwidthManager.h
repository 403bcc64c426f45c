// QelBandwidthManager: the media session's accounting and pacing hub. Streams
// fall into three categories (interactive audio, interactive video,
// non-interactive video); each category has a rate shaper, six rate trackers
// whose meaning is the owner's, and a count of the sources that use it. A
// category's shaper starts with its first source and stops with its last.
// Rates asked for a category above 2 or a slot above 5 come from one overall
// tracker.
#pragma once

#include "Os/QelMutex.h"
#include "Rtp/QelRateShaper.h"
#include "Rtp/QelRateTracker.h"
#include "Utils/QelSourceType.h"

constexpr QelUint QEL_BANDWIDTHMANAGER_CATEGORIES = 3;
constexpr QelUint QEL_BANDWIDTHMANAGER_TRACKERS = 6;

struct QelBandwidthManagerCategory {
  QelRateShaper shaper;  // first member: the category record can stand for its shaper
  QelRateTracker trackers[QEL_BANDWIDTHMANAGER_TRACKERS];
  QelUint index;
  QelBool constructed;
  QelUint sourceCount;
};

struct QelBandwidthManager {
  QelBandwidthManagerCategory categories[QEL_BANDWIDTHMANAGER_CATEGORIES];
  QelUint64 storedValue;  // kept for the owner
  QelRateTracker overallTracker;
  QelBool closing;  // set by the owner before it flushes the shapers
  QelMutex mutex;   // guards the source counts with the start and stop of the shapers
};

// 0 interactive audio, 1 interactive video, 2 non-interactive video, 3 none.
QelUint QelBandwidthManagerGetCategoryIndex(QelSourceType type);

QelBandwidthManager* QelBandwidthManagerConstruct(QelBandwidthManager* manager, QelAllocator* allocator,
                                                  QelTimerManager* timerManager, void* context,
                                                  QelRateShaperSendCallback sendCallback,
                                                  QelRateShaperDropCallback dropCallback,
                                                  const QelRateShaperConfig configs[QEL_BANDWIDTHMANAGER_CATEGORIES]);
QelBandwidthManagerCategory* QelBandwidthManagerCategoryConstruct(QelBandwidthManagerCategory* category, QelUint index,
                                                                  QelAllocator* allocator,
                                                                  QelTimerManager* timerManager, void* context,
                                                                  QelRateShaperSendCallback sendCallback,
                                                                  QelRateShaperDropCallback dropCallback,
                                                                  const QelRateShaperConfig* config);
void QelBandwidthManagerDestruct(QelBandwidthManager* manager);

QelUint64 QelBandwidthManagerGetStoredValue(const QelBandwidthManager* manager);
void QelBandwidthManagerSetStoredValue(QelBandwidthManager* manager, QelUint64 value);
void QelBandwidthManagerSetClosing(QelBandwidthManager* manager, QelBool closing);

void QelBandwidthManagerIncrementCount(QelBandwidthManager* manager, QelUint category, QelUint n);
void QelBandwidthManagerDecrementCount(QelBandwidthManager* manager, QelUint category, QelUint n);
void QelBandwidthManagerResetCount(QelBandwidthManager* manager, QelUint category);
QelUint QelBandwidthManagerGetCount(QelBandwidthManager* manager, QelUint category);
void QelBandwidthManagerStart(QelBandwidthManager* manager, QelUint category);
void QelBandwidthManagerStop(QelBandwidthManager* manager, QelUint category);
void QelBandwidthManagerFlush(QelBandwidthManager* manager, QelUint category);

QelBool QelBandwidthManagerFeed(QelBandwidthManager* manager, QelUint category, void* packet, QelUint length,
                                QelUint rtpTimestamp, QelUint16 sequenceNumber, QelUint queue, QelUint dropCategory,
                                QelUint sourceId);
QelUint QelBandwidthManagerGetAvailableBandwidth(QelBandwidthManager* manager, QelUint category);
void QelBandwidthManagerSetAvailableBandwidth(QelBandwidthManager* manager, QelUint category, QelUint bitsPerSecond);
QelUint QelBandwidthManagerGetQueueFill(QelBandwidthManager* manager, QelUint category, QelUint queue,
                                        QelUint* permille, QelUint* bytes);
QelUint QelBandwidthManagerGetQueueDelay(QelBandwidthManager* manager, QelUint category, QelUint queue, QelUint kind,
                                         QelUint statistic, QelTime now);
void QelBandwidthManagerGetQueueStats(QelBandwidthManager* manager, QelUint category, QelUint queue, QelUint kind,
                                      QelUint statistic, QelUint* delay, QelUint* count, QelUint* dropped,
                                      QelUint* dropLevel);
QelUint QelBandwidthManagerRemoveSourcePackets(QelBandwidthManager* manager, QelUint category, QelUint sourceId,
                                               QelUint protectedRtpTimestamp, QelUint16 sequenceNumber);
void QelBandwidthManagerRegisterThreshold(QelBandwidthManager* manager, QelUint category, QelUint type, QelUint value,
                                          QelRateShaperThresholdCallback callback, void* context);
void QelBandwidthManagerResetThreshold(QelBandwidthManager* manager, QelUint category, QelUint type);
const char* QelBandwidthManagerGetShaperName(QelBandwidthManager* manager, QelUint category);
void QelBandwidthManagerSetShaperName(QelBandwidthManager* manager, const char* name, QelUint category);
QelBool QelBandwidthManagerHasShaperName(QelBandwidthManager* manager, QelUint category);
QelBandwidthManagerCategory* QelBandwidthManagerGetCategory(QelBandwidthManager* manager, QelUint category);

// Category c, slot s; the overall tracker when c > 2 or s > 5. Nothing, 0 or
// null while closing.
void QelBandwidthManagerUpdateRate(QelBandwidthManager* manager, QelUint category, QelUint slot, QelUint value,
                                   QelTime now);
QelUint QelBandwidthManagerGetRate(QelBandwidthManager* manager, QelUint category, QelUint slot, QelTime now);
QelUint QelBandwidthManagerGetMaxSample(QelBandwidthManager* manager, QelUint category, QelUint slot, QelTime now);
QelRateTracker* QelBandwidthManagerGetRateTracker(QelBandwidthManager* manager, QelUint category, QelUint slot);
// The slot's tracker without the closing and range tests.
QelRateTracker* QelBandwidthManagerGetSlotTracker(QelBandwidthManager* manager, QelUint category, QelUint slot);
