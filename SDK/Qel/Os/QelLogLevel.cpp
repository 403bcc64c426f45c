#include "Os/QelCStr.h"
#include "Os/QelLog.h"

namespace {

constexpr const char* kLevelNames[QEL_LOG_LEVEL_COUNT] = {"FATAL", "ERROR",    "WARNING", "INFO", "DEBUG",
                                                          "SENT",  "RECEIVED", "ENTER",   "LEAVE"};

}  // namespace

const char* QelLogLevelGetName(QelLogLevel level) {
  return static_cast<QelUint>(level) < static_cast<QelUint>(QEL_LOG_LEVEL_COUNT) ? kLevelNames[level] : nullptr;
}

QelLogLevel QelLogLevelFromName(const char* name) {
  for (QelLogLevel level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    if (QelCStrCompareNoCase(name, kLevelNames[level]) == 0) return level;
  }
  return QEL_LOGLEVEL_None;
}

QelLogLevel QelLogLevelClamp(QelLogLevel level) {
  return static_cast<QelUint>(level) < static_cast<QelUint>(QEL_LOG_LEVEL_COUNT) ? level : QEL_LOGLEVEL_None;
}

QelInt QelLogLevelGetCount(void) { return QEL_LOG_LEVEL_COUNT; }
