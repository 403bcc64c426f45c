// The version module's tag reader, open to its tests.
#pragma once

#include "Types/QelTypes.h"

// The release name of any tag, as QelVersionGetReleaseName reads the built-in one.
char* QelVersionReleaseNameFromTag_(const char* tag, char* buffer, QelSizeT size);
