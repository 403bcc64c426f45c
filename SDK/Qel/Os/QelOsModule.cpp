#include "Os/QelOsModule.h"

#include "Os/Private/QelOsPrivate.h"
#include "Os/QelCom.h"
#include "Os/QelFile.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelMemory.h"
#include "Os/QelModule.h"
#include "Os/QelMutex.h"
#include "Os/QelPoolAllocator.h"
#include "Os/QelProcessor.h"
#include "Os/QelQueue.h"
#include "Os/QelRandom.h"
#include "Os/QelThread.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

QelInt osModuleUseCount = 0;
// Outstanding timer-resolution requests. The system's timer needs no
// request here; the count keeps the entry balanced and observable.
QelInt timerResolutionRequests = 0;

QelBool RequestTimerResolution() {
  ++timerResolutionRequests;
  return true;
}

void ReleaseTimerResolution() { --timerResolutionRequests; }

// Dependencies first; the modules before the default allocator (entry 9)
// must not allocate through it.
constexpr QelModuleTableEntry kOsModuleModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelRandomInitialize, &QelRandomUninitialize},
    {&QelLogInitialize, &QelLogUninitialize},
    {&QelComInitialize, &QelComUninitialize},
    {&RequestTimerResolution, &ReleaseTimerResolution},
    {&QelTimeInitialize, nullptr},
    {&QelMutexInitialize, nullptr},
    {&QelMemoryInitialize, &QelMemoryUninitialize},
    {&QelMallocAllocatorInitialize, &QelMallocAllocatorUninitialize},
    {&QelProcessorInitialize, &QelProcessorUninitialize},
    {&QelThreadInitialize, &QelThreadUninitialize},
    {&QelPoolAllocatorInitialize, &QelPoolAllocatorUninitialize},
    {&QelTimerInitialize, &QelTimerUninitialize},
    {&QelQueueInitialize, &QelQueueUninitialize},
    {&QelFileInitialize, &QelFileUninitialize},
    {nullptr, nullptr},  // reserved: succeeds without doing anything
};

static_assert(std::size(kOsModuleModuleTable) == 16);

}  // namespace

QelBool QelOsInitialize(void) {
  return QelModuleInitialize(kOsModuleModuleTable, std::size(kOsModuleModuleTable), &osModuleUseCount);
}

void QelOsUninitialize(void) {
  QelModuleUninitialize(kOsModuleModuleTable, std::size(kOsModuleModuleTable), &osModuleUseCount);
}

QelBool QelOsIsTimerResolutionRequested_(void) { return timerResolutionRequests > 0; }
