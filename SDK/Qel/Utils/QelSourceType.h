// What kind of media a source carries and whether it is interactive, with the
// names it goes by in logs, in protocol texts and in scripts.
#pragma once

#include "Types/QelTypes.h"
#include "Utils/QelMediaType.h"

enum QelSourceType : QelUint {
  QEL_SOURCETYPE_InteractiveAudio = 0,
  QEL_SOURCETYPE_NoninteractiveAudio = 1,
  QEL_SOURCETYPE_InteractiveVideo = 2,
  QEL_SOURCETYPE_NoninteractiveVideo = 3,
  QEL_SOURCETYPE_InteractiveOther = 4,
  QEL_SOURCETYPE_NoninteractiveOther = 5,
};

// Names of a type from 0 to 5; the getters do not check the value.
const char* QelSourceTypeGetName(QelSourceType type);          // "interactive audio", ...
const char* QelSourceTypeGetProtocolName(QelSourceType type);  // "audio", "streaming audio", ...
const char* QelSourceTypeGetEnumName(QelSourceType type);      // "QEL_SOURCETYPE_InteractiveAudio", ...

// Look-ups ignoring ASCII case; `type` is written only on success.
QelBool QelSourceTypeFromName(const char* text, QelSourceType* type);
QelBool QelSourceTypeFromProtocolName(const char* text, QelSourceType* type);
QelBool QelSourceTypeFromEnumName(const char* text, QelSourceType* type);

// Audio for the audio types, video for the video types; false, with
// `mediaType` untouched, for every other value.
QelBool QelSourceTypeGetMediaType(QelSourceType type, QelMediaType* mediaType);
