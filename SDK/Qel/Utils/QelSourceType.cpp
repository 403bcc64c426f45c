#include "Utils/QelSourceType.h"

#include "Os/QelCStr.h"

namespace {

constexpr QelUint kSourceTypeCount = 6;

constexpr const char* kSourceTypeNames[kSourceTypeCount] = {"interactive audio", "non-interactive audio",
                                                            "interactive video", "non-interactive video",
                                                            "interactive other", "non-interactive other"};

constexpr const char* kProtocolNames[kSourceTypeCount] = {"audio",       "streaming audio", "video",
                                                          "application", "other",           "other2"};

constexpr const char* kEnumNames[kSourceTypeCount] = {
    "QEL_SOURCETYPE_InteractiveAudio",    "QEL_SOURCETYPE_NoninteractiveAudio", "QEL_SOURCETYPE_InteractiveVideo",
    "QEL_SOURCETYPE_NoninteractiveVideo", "QEL_SOURCETYPE_InteractiveOther",    "QEL_SOURCETYPE_NoninteractiveOther"};

QelBool Find(const char* const (&names)[kSourceTypeCount], const char* text, QelSourceType* type) {
  for (QelUint value = 0; value < kSourceTypeCount; ++value) {
    if (QelCStrCompareNoCase(text, names[value]) == 0) {
      *type = static_cast<QelSourceType>(value);
      return true;
    }
  }
  return false;
}

}  // namespace

const char* QelSourceTypeGetName(QelSourceType type) { return kSourceTypeNames[type]; }
const char* QelSourceTypeGetProtocolName(QelSourceType type) { return kProtocolNames[type]; }
const char* QelSourceTypeGetEnumName(QelSourceType type) { return kEnumNames[type]; }

QelBool QelSourceTypeFromName(const char* text, QelSourceType* type) { return Find(kSourceTypeNames, text, type); }

QelBool QelSourceTypeFromProtocolName(const char* text, QelSourceType* type) {
  return Find(kProtocolNames, text, type);
}

QelBool QelSourceTypeFromEnumName(const char* text, QelSourceType* type) { return Find(kEnumNames, text, type); }

QelBool QelSourceTypeGetMediaType(QelSourceType type, QelMediaType* mediaType) {
  switch (type) {
    case QEL_SOURCETYPE_InteractiveAudio:
    case QEL_SOURCETYPE_NoninteractiveAudio: *mediaType = QEL_MEDIATYPE_Audio; return true;
    case QEL_SOURCETYPE_InteractiveVideo:
    case QEL_SOURCETYPE_NoninteractiveVideo: *mediaType = QEL_MEDIATYPE_Video; return true;
    default: return false;
  }
}
