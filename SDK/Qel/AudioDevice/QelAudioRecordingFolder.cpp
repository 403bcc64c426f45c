#include "AudioDevice/QelAudioRecordingFolder.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <pthread.h>

#include <climits>
#include <cstring>

namespace {

pthread_mutex_t recordingFolderLock = PTHREAD_MUTEX_INITIALIZER;
char recordingFolder[PATH_MAX];

class RecordingFolderLock {
 public:
  RecordingFolderLock() { pthread_mutex_lock(&recordingFolderLock); }
  ~RecordingFolderLock() { pthread_mutex_unlock(&recordingFolderLock); }
  RecordingFolderLock(const RecordingFolderLock&) = delete;
  RecordingFolderLock& operator=(const RecordingFolderLock&) = delete;
};

}  // namespace

QelBool QelAudioRecordingNameIsConfined(const char* relative) {
  if (relative[0] == '\0' || relative[0] == '/') return false;
  for (const char* part = relative; *part != '\0';) {
    const char* end = std::strchr(part, '/');
    const std::size_t length = end != nullptr ? std::size_t(end - part) : std::strlen(part);
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    part += length;
    if (*part == '/') ++part;
  }
  return true;
}

QelBool QelAudioRecordingSetBaseFolder(const char* folder) {
  const std::size_t length = folder != nullptr ? std::strlen(folder) : 0;
  if (length >= sizeof recordingFolder) return false;
  RecordingFolderLock lock;
  std::memcpy(recordingFolder, folder != nullptr ? folder : "", length + 1);
  return true;
}

QelBool QelAudioRecordingConfinePath(const char* relative, QelString* path) {
  if (!QelAudioRecordingNameIsConfined(relative)) {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Recording,
                      "refused recording name %s: it must stay inside the recording folder.", relative);
    return false;
  }
  RecordingFolderLock lock;
  if (recordingFolder[0] == '\0') {
    QEL_AUDIOCORE_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Recording, "no recording folder is set, %s not written.",
                      relative);
    return false;
  }
  const std::size_t length = std::strlen(recordingFolder);
  const char* separator = recordingFolder[length - 1] == '/' ? "" : "/";
  return QelStringPrintf(path, "%s%s%s", recordingFolder, separator, relative) != nullptr;
}
