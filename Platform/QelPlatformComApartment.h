// COM apartments, which Linux does not have: each thread keeps its own
// apartment record (mode and initialisation count), and the calls answer as
// the platform's initialise and uninitialise calls do, so that code checking
// apartments behaves as it would there.
#pragma once

enum QelPlatformComMode {
  QEL_PLATFORMCOMMODE_SingleThreaded = 0,
  QEL_PLATFORMCOMMODE_MultiThreaded = 1,
};

enum QelPlatformComResult {
  QEL_PLATFORMCOMRESULT_Initialized = 0,         // the thread entered the apartment now
  QEL_PLATFORMCOMRESULT_AlreadyInitialized = 1,  // already in this mode: one more reference
  QEL_PLATFORMCOMRESULT_ChangedMode = 2,         // already in the other mode: refused
  QEL_PLATFORMCOMRESULT_InvalidArgument = 3,     // not an apartment mode: refused
};

// Every successful answer takes one reference that an uninitialise gives back.
QelPlatformComResult QelPlatformComInitialize(int mode);
// Gives back one reference; the thread leaves its apartment with the last.
// Without a reference it does nothing.
void QelPlatformComUninitialize(void);
// Whether the thread is in an apartment.
bool QelPlatformComIsInitialized(void);
