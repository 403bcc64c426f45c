// The major.minor version an XMPP stream header carries.
#pragma once

#include "Types/QelTypes.h"

struct QelMajorMinorVersion {
  QelUint major;
  QelUint minor;
};

// Reads "major.minor". A text that starts with no digit gives major 9 and
// leaves minor as it was, so that the caller's lower-of-the-two rule keeps
// its own version; a major without ".minor" gives minor 0.
QelMajorMinorVersion* QelMajorMinorVersionConstructFromCStr(QelMajorMinorVersion* version, const char* text);
// Writes "major.minor" (cut to fit, always terminated when size > 0);
// returns the length the whole text needs, so size or more means it was cut.
QelInt QelMajorMinorVersionToCStr(const QelMajorMinorVersion* version, char* buffer, QelSizeT size);
