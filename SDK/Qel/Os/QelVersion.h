// The framework's own version, parsed at start-up from the release tag built
// into the library ("$Name: <word>_<major>_<minor>_<patch>_<build> $"). A
// version packs four numbers into 32 bits, major in the most significant
// byte; a tag that was not filled in gives 0.0.0.0 and an empty release name.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

typedef QelUint QelVersion;

// Parses the tag into the current version and its dotted text; returns true.
// Runs before the default allocator exists and allocates nothing.
QelBool QelVersionInitialize(void);
void QelVersionUninitialize(void);

// Zero until the first start; kept after the last stop.
QelVersion QelVersionGetCurrent(void);
const char* QelVersionGetString(void);
// The release name ("<word>_4_1_12_8"), cut to size - 1 characters; nothing is
// written when size is 0. Returns buffer.
char* QelVersionGetReleaseName(char* buffer, QelSizeT size);

// Cuts the writable tag into pieces while parsing it. Missing numbers read 0;
// a number above 255 spills into the field above it.
QelVersion* QelVersionConstructFromTag(QelVersion* version, char* tag);
void QelVersionDestruct(QelVersion* version);
// "%u.%u.%u.%u"; null when the string cannot grow.
QelString* QelVersionToString(const QelVersion* version, QelString* string);
// Null when the text and its terminator do not fit (the buffer then holds
// the cut text).
char* QelVersionToCStr(const QelVersion* version, char* buffer, QelSizeT size);
QelUint QelVersionGetMajor(const QelVersion* version);
QelUint QelVersionGetMinor(const QelVersion* version);
QelUint QelVersionGetPatch(const QelVersion* version);
QelUint QelVersionGetBuild(const QelVersion* version);
