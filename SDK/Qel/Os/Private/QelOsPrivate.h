// Inside the operating-system layer: the readers of the host's answers,
// open to tests with canned text.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// The value of a KEY=value line of os-release text, unquoted ("..." with
// backslash escapes, or '...'); false when the key is absent or the string
// cannot take the value.
QelBool QelOsReleaseValue_(const char* text, const char* key, QelString* value);
// The numbers at the start of a version text and behind its first and
// second dots; 0 where a dot is missing.
void QelOsVersionNumbers_(const char* text, QelUint* major, QelUint* minor, QelUint* build);
// Whether the layer's timer-resolution request is in force (always, while
// the layer is up; the request itself has no effect on this platform).
QelBool QelOsIsTimerResolutionRequested_(void);
