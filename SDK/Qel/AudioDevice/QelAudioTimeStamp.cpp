#include "AudioDevice/QelAudioTimeStamp.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <ctime>

QelAudioTimeStamp* QelAudioTimeStampConstruct(QelAudioTimeStamp* stamp, QelAllocator* allocator) {
  if (QelStringConstructDefault(&stamp->text, allocator) == nullptr) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Recording, "Can't construct string.");
    return nullptr;
  }
  return stamp;
}

void QelAudioTimeStampDestruct(QelAudioTimeStamp* stamp) { QelStringDestruct(&stamp->text); }

const QelString* QelAudioTimeStampGetTimeStamp(QelAudioTimeStamp* stamp) {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  if (localtime_r(&now, &local) == nullptr) return nullptr;
  if (QelStringPrintf(&stamp->text, "%02d%02d%02d_%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec) == nullptr) {
    return nullptr;
  }
  return &stamp->text;
}
