// Component watchdog: components register with a time-out and prove they
// are alive from time to time; a check reports every enabled component whose
// last sign of life is older than its time-out. Marking alive is lock-free
// so that a busy component pays little for it.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

constexpr QelInt QEL_CSWATCHDOG_MAX_COMPONENTS = 50;

// Two time slots written in turn: a reader takes the current one and checks
// its counter did not move while it read the time.
struct QelCsWatchdogAliveRecord {
  QelUint currentIndex;
  QelUint writerBusy;  // atomic
  QelTime times[2];    // monotonic
  QelUint writeCounts[2];
};

struct QelCsWatchdogComponent {
  QelUint inUse;    // atomic
  QelUint enabled;  // atomic
  QelString name;
  QelTime timeout;  // ns
  QelCsWatchdogAliveRecord lastAlive;
};

struct QelCsWatchdog {
  QelUint enabled;        // atomic
  QelUint forcedFailure;  // atomic
  QelMutex mutex;
  QelCsWatchdogComponent components[QEL_CSWATCHDOG_MAX_COMPONENTS];
};

// Use-counted; the last entries of the QelCsUtils start-up table.
QelBool QelCsWatchdogInitialize(void);
void QelCsWatchdogUninitialize(void);

// The id (0..49) or -1 when every slot is taken. The component starts
// disabled with an alive mark of now.
QelInt QelCsWatchdogRegisterComponent(const char* name, QelTime timeout);
void QelCsWatchdogUnregisterComponent(QelInt id);
void QelCsWatchdogSetComponentTimeout(QelInt id, QelTime timeout);
void QelCsWatchdogEnableComponent(QelInt id);
void QelCsWatchdogDisableComponent(QelInt id);
void QelCsWatchdogEnable(void);
void QelCsWatchdogDisable(void);
void QelCsWatchdogComponentOk(QelInt id);
// True when the watchdog failed: forced, or an enabled component timed out.
// With `names` (cleared first) every late component is listed; without, the
// scan stops at the first.
QelBool QelCsWatchdogCheck(QelVector_QelString* names);
