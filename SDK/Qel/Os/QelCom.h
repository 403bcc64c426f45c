// COM apartments of framework threads. QelComEnter and QelComLeave put the
// calling thread into an apartment and take it out again (every framework
// thread does so around its body). A QelComGuard confirms, for a piece of
// code, that its thread is already in the apartment mode it needs and holds
// one reference while it lives; guards never put a thread into COM. Guards
// are counted per thread so that unbalanced use is reported.
#pragma once

#include "Types/QelTypes.h"

enum QelComMode {
  QEL_COMMODE_Single = 0,  // apartment-threaded
  QEL_COMMODE_Multi = 1,   // multithreaded
  QEL_COMMODE_Any = 2,     // whatever the thread is in
};

struct QelComGuard {
  QelBool any;  // constructed in the mode Any: holds no reference of its own
};

// Registers the category "QelCom"; returns true.
QelBool QelComInitialize(void);
void QelComUninitialize(void);

// Single or Multi only. True when the thread is now (or was already) in that mode.
QelBool QelComEnter(QelComMode mode);
void QelComLeave(void);
QelBool QelComIsInitialized(void);

// Each fails (null, with an ERROR under "QelCom") when the thread is not in
// the required mode, leaving the thread's apartment as it was.
QelComGuard* QelComGuardConstructSingle(QelComGuard* guard);
QelComGuard* QelComGuardConstructMulti(QelComGuard* guard);
QelComGuard* QelComGuardConstructAny(QelComGuard* guard);
QelComGuard* QelComGuardConstructWithMode(QelComGuard* guard, QelComMode mode);
// The mode comes from ZOKET_COM_MODE: "any", "single", else multithreaded.
QelComGuard* QelComGuardConstruct(QelComGuard* guard);
// In the thread that constructed the guard.
void QelComGuardDestruct(QelComGuard* guard);
