// Media types as session descriptions name them.
#pragma once

#include "Types/QelTypes.h"

enum QelMediaType : QelUint {
  QEL_MEDIATYPE_Audio = 0,
  QEL_MEDIATYPE_Video = 1,
  QEL_MEDIATYPE_Application = 2,
  QEL_MEDIATYPE_Message = 3,
  QEL_MEDIATYPE_Text = 4,
};

// Finds the name ("audio", "video", "application", "message", "text"),
// ignoring ASCII case; false, with `type` untouched, for any other name.
QelBool QelMediaTypeParse(const char* name, QelMediaType* type);
// The name of a type, or null for a value outside the five.
const char* QelMediaTypeGetName(QelMediaType type);
