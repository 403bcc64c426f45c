// The resource manager of one media session: it owns the session's
// constraint set, collects CPU and bandwidth measurements, runs the
// "Resource Manager" thread that evaluates them each tick, and reports the
// configurations it chooses back to its session through four callbacks.
//
// Lock order: threadLock before lock; nothing takes them the other way round.
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Client/ResourceManager/QelResourceManagerSession.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelProcessor.h"
#include "Os/QelString.h"
#include "Os/QelThread.h"

enum QelResourceManagerThreadState : QelInt {
  QEL_RESOURCEMANAGERTHREAD_Running = 0,
  QEL_RESOURCEMANAGERTHREAD_Stopping = 1,
  QEL_RESOURCEMANAGERTHREAD_Stopped = 2,
};

// The entry point that caused an update, as the update log names it.
enum QelResourceUpdateReason : QelInt {
  QEL_RESOURCEUPDATEREASON_LocalSourceAdded = 0,
  QEL_RESOURCEUPDATEREASON_LocalSourceRemoved = 1,
  QEL_RESOURCEUPDATEREASON_SourceUpdated = 2,
  QEL_RESOURCEUPDATEREASON_SinkAdded = 3,
  QEL_RESOURCEUPDATEREASON_SinkRemoved = 4,
  QEL_RESOURCEUPDATEREASON_SinkUpdated = 5,
  QEL_RESOURCEUPDATEREASON_SinkCountChanged = 6,
  QEL_RESOURCEUPDATEREASON_ChangeBandwidth = 7,
  QEL_RESOURCEUPDATEREASON_SteadyStateBandwidth = 8,
  QEL_RESOURCEUPDATEREASON_PaceCallback = 9,
  QEL_RESOURCEUPDATEREASON_SourceShow = 10,
  QEL_RESOURCEUPDATEREASON_CpuUpdate = 11,
  QEL_RESOURCEUPDATEREASON_Mixed = 12,
};

// "Unknown" for other values.
const char* QelResourceUpdateReasonGetName(QelInt reason);
// "LOW", "NORMAL", "HIGH"; "Unknown" for other values.
const char* QelResourceManagerBandwidthLevelGetName(QelInt level);

struct QelResourceManagerBandwidthSample {
  QelUint used;       // bits per second
  QelUint available;  // bits per second
  QelInt64 time;      // monotonic ns
};

constexpr QelSizeT QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES = 1000;
constexpr QelSizeT QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS = 100;
constexpr QelSizeT QEL_RESOURCE_MANAGER_SINK_COUNT_SAMPLES = 30;
constexpr QelSizeT QEL_RESOURCE_MANAGER_TICK_COUNTERS = 10;

// The tick counters of the thread, in their slots.
enum QelResourceManagerTickCounter : QelUint {
  QEL_RESOURCEMANAGERTICK_CpuTicks = 0,
  QEL_RESOURCEMANAGERTICK_SendStartupTicks,
  QEL_RESOURCEMANAGERTICK_SendSteadyTicks,
  QEL_RESOURCEMANAGERTICK_ReceiveStartupTicks,
  QEL_RESOURCEMANAGERTICK_ReceiveSteadyTicks,
  QEL_RESOURCEMANAGERTICK_TicksPerSecond,
  QEL_RESOURCEMANAGERTICK_CpuCounter,
  QEL_RESOURCEMANAGERTICK_SendCounter,
  QEL_RESOURCEMANAGERTICK_ReceiveCounter,
  QEL_RESOURCEMANAGERTICK_SecondCounter,
};

// The monotonic clock the manager reads, in ns; tests drive their own.
typedef QelInt64 (*QelResourceManagerClock)(void* context);

struct QelResourceManager;
struct QelResourceManagerCallbacks {
  void (*encoderConfig)(QelResourceManager* manager, void* context, QelUint sourceTag,
                        const QelResourceManagerEncoderSettings* settings, void* encoder);
  void* encoderConfigContext;
  void (*update)(QelResourceManager* manager, void* context);
  void* updateContext;
  void (*sinkConfig)(QelResourceManager* manager, void* context, const QelVideoSinkConfiguration* configuration);
  void* sinkConfigContext;
  void (*sinkCount)(QelResourceManager* manager, void* context, QelUint count);
  void* sinkCountContext;
};

struct QelResourceManager {
  QelThread thread;  // constructed only while running
  QelBinarySemaphore wakeup;
  QelInt threadState;  // QelResourceManagerThreadState
  const QelProcessorInfo* processorInfo;
  QelResourceManagerConfig config;
  QelResourceManagerConstraints constraints;
  QelResourceUpdate currentUpdate;
  QelBool enabled;  // when false the source and sink operations refuse
  QelUint8 solverFlag;
  QelBool sendStarted;
  QelInt64 sendLevelTime;     // monotonic ns
  QelInt sendBandwidthLevel;  // QelResourceManagerBandwidthLevel
  QelInt updateReason;        // QelResourceUpdateReason of the last update
  QelString bandwidthSource;
  QelUint sinkCountSamples[QEL_RESOURCE_MANAGER_SINK_COUNT_SAMPLES];
  QelUint sinkCountSampleCounter;
  QelUint sinkCountAverage;
  QelBool sinkCountFirstSample;
  QelInt cpuSamples[QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS];  // percent; -1 empty
  QelUint cpuSampleIndex;
  QelInt cpuUsage;  // -1 while unknown
  QelInt64 cpuSilenceStart;
  QelUint cpuSnapshotTaken;
  QelProcessorTimes cpuSnapshot;
  QelResourceManagerBandwidthSample sendSamples[QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES];
  QelResourceManagerBandwidthSample recvSamples[QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES];
  QelUint sendSampleIndex;
  QelUint recvSampleIndex;
  QelInt sendMonitorState;
  QelInt recvMonitorState;
  QelInt64 sendMonitorEnableTime;
  QelInt64 sendMonitorChangeTime;
  QelInt64 recvMonitorEnableTime;
  QelInt64 recvMonitorChangeTime;
  QelMutex threadLock;
  QelCondition threadCondition;
  QelMutex lock;
  QelUint tickCounters[QEL_RESOURCE_MANAGER_TICK_COUNTERS];
  QelVector_QelResourceManagerLocalSourcePtr localSources;
  QelResourceManagerCallbacks callbacks;
  void* session;                                               // the owning media session
  const QelResourceManagerSessionFunctions* sessionFunctions;  // null: a session without streams
  QelBool bitrateConstraintEnabled;                            // the decode part also shares the receive bit rate
  QelResourceManagerClock clock;
  void* clockContext;
  QelAllocator* alloc;
};

// Null (nothing left) on failure, or when the configuration's ladder words
// or CPU sample count are out of range.
QelResourceManager* QelResourceManagerConstruct(QelResourceManager* manager, QelBool enabled,
                                                const QelResourceManagerConfig* config,
                                                const QelResourceManagerConstraints* constraints,
                                                QelAllocator* allocator);
void QelResourceManagerDestruct(QelResourceManager* manager);
// True when running already; a start during a stop waits for the stop.
QelBool QelResourceManagerStart(QelResourceManager* manager);
// Always true; a stopped manager is left alone, a running one is reset.
QelBool QelResourceManagerStop(QelResourceManager* manager);
void QelResourceManagerReset(QelResourceManager* manager);
// Returns every local source record to the manager's allocator.
void QelResourceManagerReleaseLocalSources(QelResourceManager* manager);
QelInt QelResourceManagerThreadMain(QelThread* thread, void* manager);
// The largest value not above the smallest period that divides every period;
// 0 for none (or when a period is 0).
QelUint QelResourceManagerGetCommonPeriod(const QelUint* periods, QelSizeT count);

// Unknown available send rates (-1) are stored as 0; receive keeps -1.
void QelResourceManagerAddSendSample(QelResourceManager* manager, QelInt available, QelUint used);
void QelResourceManagerAddRecvSample(QelResourceManager* manager, QelInt available, QelUint used);
QelUint QelResourceManagerGetAverageCpuUsage(QelResourceManager* manager);
// Pixels per second the processor can encode (or decode) for video.
QelUint64 QelResourceManagerGetPixelRateCapacity(QelResourceManager* manager, QelBool encode);

void QelResourceManagerSetUpdateReason(QelResourceManager* manager, QelInt reason);
void QelResourceManagerSetMonitorEnabled(QelResourceManager* manager, QelBool receive, QelBool enabled);
inline void QelResourceManagerSetCallbacks(QelResourceManager* manager, const QelResourceManagerCallbacks* callbacks) {
  manager->callbacks = *callbacks;
}
inline void QelResourceManagerSetSession(QelResourceManager* manager, void* session) { manager->session = session; }
inline void QelResourceManagerSetSessionFunctions(QelResourceManager* manager,
                                                  const QelResourceManagerSessionFunctions* functions) {
  manager->sessionFunctions = functions;
}
// Null restores the monotonic clock.
void QelResourceManagerSetClock(QelResourceManager* manager, QelResourceManagerClock clock, void* context);
QelInt64 QelResourceManagerNow(const QelResourceManager* manager);
// The session's source type of a local source; 6 when the session has no
// sender for it (or answers nothing).
QelUint QelResourceManagerGetSourceType(QelResourceManager* manager, const QelString* sourceId);
inline QelBool QelResourceManagerIsEnabled(const QelResourceManager* manager) { return manager->enabled; }
