// Formatted writing at a cursor into a fixed buffer. The position always
// advances by the full formatted length, also once the buffer is full, so
// that after a series of writes it gives the size the whole text needs.
#pragma once

#include "Types/QelTypes.h"

struct QelTextCursor {
  char* buffer;
  QelSizeT size;
  QelSizeT position;
};

// Formats at buffer + position into the space left (none once the position
// has reached the size) and returns the formatted length; negative, with the
// position unchanged, when the format is invalid.
int QelTextCursorPrintf(QelTextCursor* cursor, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
