// Stack traces of the calling thread as text, and a crash handler that hands
// one such trace to a registered callback when the process faults.
#pragma once

#include "Types/QelTypes.h"

// Symbol support, set up at start-up: it loads the unwinder, so that later
// traces (a crash report included) need not.
QelBool QelStackTraceInitialize(void);
void QelStackTraceUninitialize(void);

// Writes up to maxFrames (at most 32) return addresses of the caller, innermost
// first, joined by separator and cut to size - 1 characters. With symbols
// (after start-up) a frame reads "function+displacement", or "module+0xoffset"
// where the function has no exported name; without, "%p". Null when size is 0.
char* QelStackTraceGet(char* buffer, QelSizeT size, QelUint maxFrames, QelBool useSymbols, const char* separator);

// Receives the trace of a crash as one text, lines separated by "\n".
typedef void (*QelCrashHandlerCallback)(const char* trace);

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack:
// the first crash is reported to the callback, then every crash goes on to the
// handling that was in place before. Returns true.
QelBool QelCrashHandlerInstall(QelCrashHandlerCallback callback);
// Installs the handler again (after other code replaced it), keeping the callback.
QelBool QelCrashHandlerReinstall(void);
