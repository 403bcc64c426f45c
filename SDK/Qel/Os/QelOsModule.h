// The operating-system layer: the whole foundation started and stopped as
// one module. QelOsInitialize brings up, in a fixed order, every foundation
// module with process-wide state (utilities, random numbers, logging, COM
// apartments, timer resolution, time, mutexes, memory, the default
// allocator, processor information, threads, the pool allocator, timers,
// queues, files); QelOsUninitialize takes them down in reverse. The default
// allocator exists from the ninth of them on. The layer also names the host
// system and its version.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Use-counted (module table). A failing module makes the start fail with
// the modules before it stopped again.
QelBool QelOsInitialize(void);
void QelOsUninitialize(void);

// The host system's product name ("Debian GNU/Linux"): from os-release, else
// the kernel's name, else "Linux". Null only when the string cannot take it.
// The queries read the system anew each time and allocate from the default
// allocator: they need the layer up.
QelString* QelOsGetProductName(QelString* name);
// Its version text ("12"); null when the system does not say.
QelString* QelOsGetProductVersion(QelString* version);
// The first three dot-separated numbers of the version text; 0 for a number
// that is missing or when the system does not say.
QelUint QelOsGetProductVersionMajor(void);
QelUint QelOsGetProductVersionMinor(void);
QelUint QelOsGetProductVersionBuild(void);
// All three at once; false, with nothing written, when the system does not say.
QelBool QelOsGetProductVersionNumbers(QelUint* major, QelUint* minor, QelUint* build);
