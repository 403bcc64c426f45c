// The crash handler's form of stack traces.
#pragma once

#include "Types/QelTypes.h"

// QelStackTraceGet with symbols as the linker names them: nothing is
// allocated, so that it may run in a signal handler.
char* QelStackTraceGetInSignal_(char* buffer, QelSizeT size, QelUint maxFrames, const char* separator);
