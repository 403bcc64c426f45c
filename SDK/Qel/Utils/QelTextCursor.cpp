#include "Utils/QelTextCursor.h"

#include "Os/QelCStr.h"

#include <cstdarg>

int QelTextCursorPrintf(QelTextCursor* cursor, const char* format, ...) {
  const bool room = cursor->position < cursor->size;
  va_list arguments;
  va_start(arguments, format);
  const int length = QelVsnprintf(room ? cursor->buffer + cursor->position : nullptr,
                                  room ? cursor->size - cursor->position : 0, format, arguments);
  va_end(arguments);
  if (length > 0) cursor->position += static_cast<QelSizeT>(length);
  return length;
}
