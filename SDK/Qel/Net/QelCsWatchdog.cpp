#include "Net/QelCsWatchdog.h"

#include "Net/QelCsUtils.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"

#include <atomic>

namespace {

QelCsWatchdog gWatchdog;
QelInt gCsWatchdogUseCount = 0;

std::atomic_ref<QelUint> Atomic(QelUint& value) { return std::atomic_ref<QelUint>(value); }

QelBool CompareExchange(QelUint& value, QelUint expected, QelUint desired) {
  return Atomic(value).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

QelBool IsValidId(QelInt id) { return id >= 0 && id < QEL_CSWATCHDOG_MAX_COMPONENTS; }

// A writer that finds another one busy counts the mark as recorded: the other
// one records a time at least as recent.
QelBool AliveRecordMark(QelCsWatchdogAliveRecord* record) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (!CompareExchange(record->writerBusy, 0, 1)) return true;
  const QelUint current = Atomic(record->currentIndex).load(std::memory_order_acquire);
  const QelUint next = current ^ 1u;
  Atomic(record->writeCounts[next]).fetch_add(1, std::memory_order_acq_rel);
  std::atomic_ref<QelTime>(record->times[next]).store(now, std::memory_order_release);
  const QelBool switched = CompareExchange(record->currentIndex, current, next);
  Atomic(record->writerBusy).store(0, std::memory_order_release);
  return switched;
}

QelBool ComponentIsLate(QelCsWatchdogComponent* component, QelTime now) {
  if (Atomic(component->inUse).load() == 0 || Atomic(component->enabled).load() == 0) return false;
  QelCsWatchdogAliveRecord* record = &component->lastAlive;
  const QelUint current = Atomic(record->currentIndex).load(std::memory_order_acquire);
  const QelUint before = Atomic(record->writeCounts[current]).load(std::memory_order_acquire);
  QelTime alive = std::atomic_ref<QelTime>(record->times[current]).load(std::memory_order_acquire);
  const QelUint after = Atomic(record->writeCounts[current]).load(std::memory_order_acquire);
  if (before != after) alive = now;
  return now - alive > component->timeout;
}

void ComponentReset(QelCsWatchdogComponent* component) {
  component->inUse = 0;
  component->enabled = 0;
  component->timeout = 0;
  component->lastAlive = QelCsWatchdogAliveRecord{};
}

}  // namespace

QelBool QelCsWatchdogInitialize(void) {
  if (gCsWatchdogUseCount++ > 0) return true;
  gWatchdog.enabled = 0;
  gWatchdog.forcedFailure = 0;
  if (QelMutexConstruct(&gWatchdog.mutex) == nullptr) {
    gCsWatchdogUseCount = 0;
    return false;
  }
  for (QelInt i = 0; i < QEL_CSWATCHDOG_MAX_COMPONENTS; ++i) {
    QelCsWatchdogComponent* component = &gWatchdog.components[i];
    ComponentReset(component);
    if (QelStringConstructDefault(&component->name, QelAllocatorGetDefault()) == nullptr) {
      while (i-- > 0) QelStringDestruct(&gWatchdog.components[i].name);
      QelMutexDestruct(&gWatchdog.mutex);
      gCsWatchdogUseCount = 0;
      return false;
    }
  }
  return true;
}

void QelCsWatchdogUninitialize(void) {
  if (gCsWatchdogUseCount == 0 || --gCsWatchdogUseCount > 0) return;
  Atomic(gWatchdog.enabled).store(0);
  for (QelCsWatchdogComponent& component : gWatchdog.components) {
    Atomic(component.inUse).store(0);
    QelStringDestruct(&component.name);
  }
  QelMutexDestruct(&gWatchdog.mutex);
}

QelInt QelCsWatchdogRegisterComponent(const char* name, QelTime timeout) {
  qel::MutexLock lock(&gWatchdog.mutex);
  QelInt id = 0;
  while (id < QEL_CSWATCHDOG_MAX_COMPONENTS && Atomic(gWatchdog.components[id].inUse).load() != 0) ++id;
  if (id == QEL_CSWATCHDOG_MAX_COMPONENTS) {
    QEL_LOG(QEL_LOGLEVEL_Error, QelCsUtilsGetLogCategory(), "QelCsWatchdog has run out of components.");
    return -1;
  }
  QelCsWatchdogComponent* component = &gWatchdog.components[id];
  Atomic(component->enabled).store(0);
  component->timeout = timeout;
  const QelBool named = QelStringAssignCStr(&component->name, name != nullptr ? name : "") != nullptr;
  const QelBool marked = AliveRecordMark(&component->lastAlive);
  const QelBool taken = CompareExchange(component->inUse, 0, 1);
  if (!named || !marked || !taken) {
    QEL_LOG(QEL_LOGLEVEL_Fatal, QelCsUtilsGetLogCategory(),
            "QelCsWatchdogComponentPutInUse failed for component id %d, forcing watchdog failure.", id);
    Atomic(gWatchdog.forcedFailure).store(1);
  }
  return id;
}

void QelCsWatchdogUnregisterComponent(QelInt id) {
  if (!IsValidId(id)) return;
  qel::MutexLock lock(&gWatchdog.mutex);
  CompareExchange(gWatchdog.components[id].inUse, 1, 0);
}

void QelCsWatchdogSetComponentTimeout(QelInt id, QelTime timeout) {
  if (!IsValidId(id)) return;
  qel::MutexLock lock(&gWatchdog.mutex);
  gWatchdog.components[id].timeout = timeout;
}

void QelCsWatchdogEnableComponent(QelInt id) {
  if (IsValidId(id)) CompareExchange(gWatchdog.components[id].enabled, 0, 1);
}

void QelCsWatchdogDisableComponent(QelInt id) {
  if (IsValidId(id)) CompareExchange(gWatchdog.components[id].enabled, 1, 0);
}

void QelCsWatchdogEnable(void) { CompareExchange(gWatchdog.enabled, 0, 1); }

void QelCsWatchdogDisable(void) { CompareExchange(gWatchdog.enabled, 1, 0); }

void QelCsWatchdogComponentOk(QelInt id) {
  if (!IsValidId(id)) return;
  if (!AliveRecordMark(&gWatchdog.components[id].lastAlive)) {
    QEL_LOG(QEL_LOGLEVEL_Fatal, QelCsUtilsGetLogCategory(),
            "QelCsWatchdogComponentIsOk failed for component id %d, forcing watchdog failure.", id);
    Atomic(gWatchdog.forcedFailure).store(1);
  }
}

QelBool QelCsWatchdogCheck(QelVector_QelString* names) {
  if (names != nullptr) QelVector_QelStringClear(names);
  if (Atomic(gWatchdog.forcedFailure).load() != 0) return true;
  if (Atomic(gWatchdog.enabled).load() == 0) return false;
  qel::MutexLock lock(&gWatchdog.mutex);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelBool failed = false;
  for (QelCsWatchdogComponent& component : gWatchdog.components) {
    if (!ComponentIsLate(&component, now)) continue;
    failed = true;
    if (names == nullptr) break;
    QelVector_QelStringPushBack(names, &component.name);
  }
  return failed;
}
