// QelRateShaper: the send-side pacer of one class of outgoing media. Packets
// wait in three priority queues (fixed rings, no allocation per packet) and a
// timer releases them at the shaper's available bandwidth, high before normal
// before low, in bursts bounded by a byte budget. Packets of expendable drop
// categories are dropped when the normal queue's waiting time grows; user
// thresholds on the normal queue report crossings; queue statistics, delay
// histograms and a periodic status report serve diagnostics.
//
// Rates are bit/s, delays whole milliseconds, times monotonic nanoseconds.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Rtp/QelRateTracker.h"

enum : QelUint {
  QEL_RATESHAPERQUEUE_Low = 0,
  QEL_RATESHAPERQUEUE_Normal = 1,
  QEL_RATESHAPERQUEUE_High = 2,
};
// Stands for every queue where an operation allows it.
constexpr QelUint QEL_RATESHAPERQUEUE_All = 3;
constexpr QelUint QEL_RATESHAPER_DROP_CATEGORIES = 8;
// Source ids below this take part in the sequence-number diagnostics.
constexpr QelUint QEL_RATESHAPER_SEQUENCE_SOURCES = 1024;

enum : QelUint {
  QEL_RATESHAPERTHRESHOLD_Bytes = 0,   // byte total of the normal queue
  QEL_RATESHAPERTHRESHOLD_Frames = 1,  // frame count of the normal queue
  QEL_RATESHAPERTHRESHOLD_Fill = 2,    // fill of the normal queue, percent
};
// Stands for every threshold in QelRateShaperResetThreshold.
constexpr QelUint QEL_RATESHAPERTHRESHOLD_All = 3;

struct QelRateShaperConfig {
  QelUint queueSize;                                   // entries per queue; 0: no shaper
  QelUint thresholds[QEL_RATESHAPER_DROP_CATEGORIES];  // ms; 4294967295: never dropped for delay
  QelBool feedDrop;                                    // refuse expendable packets already when fed
  QelUint minimumFrames;                               // the release-time delay drop needs this many frames queued
  QelUint thinningPDelay;                              // ms
  QelBool statistics;                                  // the queues keep statistics trackers
};

struct QelRateShaperEntry {
  void* packet;  // the caller's, owned by the shaper while queued
  QelUint length;
  QelUint rtpTimestamp;  // entries of one frame share it
  QelUint8 dropCategory;
  QelTime enqueueTime;
  QelBool erased;  // removed logically; dropped when it reaches the head
  QelUint sourceId;
  QelUint16 sequenceNumber;
};

struct QelRateShaperQueue {
  QelRateShaperEntry* ring;  // capacity + 1 entries
  QelUint readPosition;
  QelUint writePosition;
  QelMutex mutex;
  QelAllocator* allocator;
  QelUint byteTotal;  // lengths of the entries not erased
  QelUint capacity;
  QelUint index;
  QelUint frameCount;
  QelTime headTime;  // enqueue time of the oldest entry, 0 when empty
  QelBool hasLastPushed;
  QelUint lastPushedRtpTimestamp;
  QelBool flushRequested;
  // Statistics (with the configuration's flag): 1-second trackers and all-time maxima.
  QelRateTracker pDelayTracker;
  QelRateTracker aDelayTracker;
  QelRateTracker frameTracker;
  QelRateTracker entryTracker;
  QelUint maxADelay;
  QelUint maxPDelay;
  QelUint maxEntries;
  QelUint maxFrames;
};

// (context, type, shaper type, crossed).
typedef void (*QelRateShaperThresholdCallback)(void* context, QelUint type, QelUint shaperType, QelBool crossed);

struct QelRateShaperThreshold {
  QelUint type;
  QelUint value;  // crossed when value <= the measure
  QelBool crossed;
  QelRateShaperThresholdCallback callback;
  void* context;
};

// Takes over the packet whatever it returns; true when it was sent.
typedef QelBool (*QelRateShaperSendCallback)(void* context, void* packet, QelUint queue, QelUint rtpTimestamp);
// Takes over and releases a packet that will not be sent.
typedef void (*QelRateShaperDropCallback)(void* context, void* packet);
// The shaper's clock; the monotonic clock unless one is set.
typedef QelTime (*QelRateShaperClock)(void* context);

struct QelRateShaper {
  QelRateShaperQueue queues[3];
  QelRateShaperSendCallback sendCallback;
  QelRateShaperDropCallback dropCallback;
  void* context;
  QelTimer timer;
  // Pacing state, owned by whoever holds the running flag.
  QelTime budgetStart;  // 0 while idle, bar a rest (below)
  QelTime lastScheduledExpiry;
  QelTime lastArmedFrom;
  QelTime lastSendTime;
  QelUint burstBytes;
  QelUint largestBurst;  // since the last status report
  QelBool timerRunning;  // guarded by timerMutex
  // While idle after a burst that emptied the queues: the earliest the next
  // run may come (the burst's budget and the minimum sleep), and when that
  // was worked out. Guarded by timerMutex.
  QelTime restUntil;
  QelTime restFrom;
  QelMutex timerMutex;
  QelBool watch;
  QelMutex mutex;  // held while whole queues are flushed and for the drop level
  QelBool stopped;
  QelBool constructed;
  QelUint availableBandwidth;
  QelUint droppedCount;
  QelRateShaperConfig config;
  QelUint percent[QEL_RATESHAPER_DROP_CATEGORIES];  // of the category-7 threshold
  QelUint dropLevel;                                // 2 to 8
  QelTime dropLevelRaiseTime;
  QelTime dropLevelLowerTime;
  QelTime categoryLastFeed[QEL_RATESHAPER_DROP_CATEGORIES];
  QelBool categoryActive[QEL_RATESHAPER_DROP_CATEGORIES];
  QelUint16 fedSequence[QEL_RATESHAPER_SEQUENCE_SOURCES];
  QelUint16 sentSequence[QEL_RATESHAPER_SEQUENCE_SOURCES];
  QelRateTracker rxTracker;      // bits offered, 2 s
  QelRateTracker txTracker;      // bits sent, 1 s
  QelRateTracker txInstTracker;  // bits sent, 60 ms
  QelUint type;                  // 3 until named
  char tag[16];
  char name[64];
  char prefix[128];  // the first "%s" of every message
  QelBool hasName;
  QelRateShaperThreshold thresholds[3];
  QelBool congested;
  QelTime lastReportTime;
  QelBool* destroyedFlag;  // published by a running timer callback
  QelRateShaperClock clock;
  void* clockContext;
  QelAllocator* allocator;
};

// The module: the log categories, the delay statistics, the media tools and
// the rate trackers. Use-counted.
QelBool QelRateShaperInitialize(void);
void QelRateShaperUninitialize(void);

// With queue size 0 the shaper is disabled: it refuses every packet and has no timer.
QelRateShaper* QelRateShaperConstruct(QelRateShaper* shaper, const QelRateShaperConfig* config,
                                      QelTimerManager* timerManager, void* context,
                                      QelRateShaperSendCallback sendCallback, QelRateShaperDropCallback dropCallback,
                                      QelAllocator* allocator);
QelRateShaper* QelRateShaperConstructDisabled(QelRateShaper* shaper);
void QelRateShaperDestruct(QelRateShaper* shaper);
// Replaces the clock (null: the monotonic clock); for tests and simulations.
void QelRateShaperSetClock(QelRateShaper* shaper, QelRateShaperClock clock, void* context);

void QelRateShaperStart(QelRateShaper* shaper);
void QelRateShaperStop(QelRateShaper* shaper);
QelBool QelRateShaperIsRunning(const QelRateShaper* shaper);

// True when the packet was queued (the shaper owns it); false when refused (the caller keeps it).
QelBool QelRateShaperFeed(QelRateShaper* shaper, void* packet, QelUint length, QelUint rtpTimestamp,
                          QelUint16 sequenceNumber, QelUint queue, QelUint dropCategory, QelUint sourceId);
void QelRateShaperFlush(QelRateShaper* shaper);
void QelRateShaperRequestFlush(QelRateShaper* shaper, QelUint queue);
void QelRateShaperSetAvailableBandwidth(QelRateShaper* shaper, QelUint bitsPerSecond);
QelUint QelRateShaperGetAvailableBandwidth(const QelRateShaper* shaper);
QelUint QelRateShaperRemoveSourcePackets(QelRateShaper* shaper, QelUint queue, QelUint sourceId,
                                         QelUint protectedRtpTimestamp, QelUint16 sequenceNumber, QelUint dropCategory);
QelUint QelRateShaperRemoveDuplicates(QelRateShaper* shaper, QelUint queue, QelUint16 sequenceNumber);

void QelRateShaperSetName(QelRateShaper* shaper, const char* name, QelUint type);
const char* QelRateShaperGetName(const QelRateShaper* shaper);
QelBool QelRateShaperHasName(const QelRateShaper* shaper);

QelUint QelRateShaperGetDropThreshold(const QelRateShaper* shaper, QelUint category);
void QelRateShaperSetDropThresholdBase(QelRateShaper* shaper, QelUint base);
void QelRateShaperResetDropLevel(QelRateShaper* shaper);
QelUint QelRateShaperGetDropLevel(const QelRateShaper* shaper);
QelUint QelRateShaperGetDroppedCount(const QelRateShaper* shaper);

// ms needed to send the queue and everything before it; 4294967295 without bandwidth.
QelUint QelRateShaperGetPredictedDelay(QelRateShaper* shaper, QelUint queue);
// Age in ms of the queue's oldest entry at now.
QelUint QelRateShaperGetHeadAge(QelRateShaper* shaper, QelUint queue, QelTime now);
// The queue with an entry of the highest priority, or QEL_RATESHAPERQUEUE_All when none.
QelUint QelRateShaperSelectQueue(QelRateShaper* shaper);

// The pacing timer (its callback runs on the timer manager's thread).
void QelRateShaperOnTimer(QelTimer* timer, void* data);
void QelRateShaperStartTimer(QelRateShaper* shaper, QelTime now);
void QelRateShaperScheduleTimer(QelRateShaper* shaper, QelTime expiry, QelTime reference);
// Releases the head of a queue: sends or drops it. Bytes sent; destroyed is
// set when a callback destroyed the shaper.
QelUint QelRateShaperRelease(QelRateShaper* shaper, QelUint queue, QelTime now, QelBool* destroyed);

// Thresholds on the normal queue.
void QelRateShaperRegisterThreshold(QelRateShaper* shaper, QelUint type, QelUint value,
                                    QelRateShaperThresholdCallback callback, void* context);
void QelRateShaperResetThreshold(QelRateShaper* shaper, QelUint type);
QelBool QelRateShaperIsThresholdCrossed(QelRateShaper* shaper, QelUint type, QelUint value);

// Queue statistics.
QelUint QelRateShaperGetQueueLength(QelRateShaper* shaper, QelUint queue);
// Percent of the queue in use; permille and bytes, when not null, get the
// finer fill and the queued bytes.
QelUint QelRateShaperGetQueueFill(QelRateShaper* shaper, QelUint queue, QelUint* permille, QelUint* bytes);
// kind 0 p-delay, 1 age of the queue's own oldest entry; statistic 1 window
// average, 2 window maximum, 3 all-time maximum, other: the current value.
QelUint QelRateShaperGetQueueDelay(QelRateShaper* shaper, QelUint queue, QelUint kind, QelUint statistic, QelTime now);
void QelRateShaperGetQueueStats(QelRateShaper* shaper, QelUint queue, QelUint kind, QelUint statistic, QelUint* delay,
                                QelUint* count, QelUint* dropped, QelUint* dropLevel);
void QelRateShaperUpdateQueueStats(QelRateShaper* shaper, QelUint queue, QelTime now);
void QelRateShaperReportStatus(QelRateShaper* shaper, QelTime now);

// Process-wide delay histograms: 12 buckets each, lower bounds 0, 4, 8, ... 4096 ms.
constexpr QelUint QEL_RATESHAPER_DELAY_BUCKETS = 12;
struct QelRateShaperDelayHistogram {
  QelUint64 buckets[QEL_RATESHAPER_DELAY_BUCKETS];
  QelUint64 total;
  QelUint maximum;  // ms
};
struct QelRateShaperDelayStats {
  QelRateShaperDelayHistogram tmrSkew;  // how late the pacing timer fired
  QelRateShaperDelayHistogram txQueue;  // from feed to a successful send
  QelRateShaperDelayHistogram sendCb;   // one send callback
  QelTime nextPrintTime;
};
void QelRateShaperEnableDelayStats(QelBool enable);
void QelRateShaperSetDelayStatsPeriod(QelUint seconds);
void QelRateShaperResetDelayStats(void);
// Hundredths of a percent per bucket; zeros when disabled or empty.
void QelRateShaperGetTimerSkewHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]);
void QelRateShaperGetTxQueueHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]);
void QelRateShaperGetSendCallbackHistogram(QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]);
QelUint QelRateShaperGetMaxTimerSkew(void);
QelUint QelRateShaperGetMaxTxQueueDelay(void);
// The same, the histogram chosen by the caller: its hundredths of a percent
// (zeros for an unknown histogram), and its maximum in ms, kept for the
// timer skew and the queue delay only (0 otherwise).
enum QelRateShaperDelayHistogramKind : QelUint {
  QEL_RATESHAPERDELAY_TimerSkew = 0,
  QEL_RATESHAPERDELAY_TxQueue = 1,
  QEL_RATESHAPERDELAY_SendCallback = 2,
};
void QelRateShaperGetDelayHistogram(QelUint histogram, QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS]);
QelUint QelRateShaperGetMaxDelay(QelUint histogram);
QelBool QelRateShaperCopyDelayStats(QelRateShaperDelayStats* stats);

// Process-wide settings.
void QelRateShaperSetLogFilter(const char* pattern, QelUint shaperType, QelUint sourceId, QelUint queue,
                               QelUint reportPeriodMs);
void QelRateShaperGetLogFilter(char pattern[65], QelUint* shaperType, QelUint* sourceId, QelUint* queue,
                               QelUint* reportPeriodMs);
void QelRateShaperSetMinTimerSleep(QelUint milliseconds);
void QelRateShaperSetTimerDelayWarning(QelUint milliseconds);
QelUint QelRateShaperGetTimerDelayWarning(void);
QelBool QelRateShaperSetTimerJitter(QelUint minimumMs, QelUint maximumMs);
QelBool QelRateShaperLogFilterAccepts(const QelRateShaper* shaper);
QelBool QelRateShaperLogSourceAccepts(QelUint sourceId, QelUint queue);

// The shaper's log call: levels ERROR to DEBUG, through the filter; the
// format's first "%s" takes the shaper's prefix, which the caller passes.
void QelRateShaperLog_(const QelRateShaper* shaper, QelInt level, QelInt category, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
