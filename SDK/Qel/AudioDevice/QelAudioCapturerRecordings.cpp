// The capturer's debug recordings: five capture stages, the echo reference,
// and side files with device timing, synchronisation records, the
// pipeline's processing details and a description of the devices. Every
// name lies inside the recording folder; the directory a page sets is taken
// relative to it.
#include "AudioDevice/Private/QelAudioCapturerInternal.h"

#include "Os/QelTimeInline.h"
#include "Os/QelVersion.h"

#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr QelUint kRecordingsInfoBuffer = 4194304;
constexpr QelUint kRecordingsSmallBuffer = 4096;

void RecordingsWait(QelBool* flag) {
  QelBool expected = false;
  while (!__atomic_compare_exchange_n(flag, &expected, true, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    expected = false;
    QelThreadSleep(10);
  }
}

void RecordingsRelease(QelBool* flag) { __atomic_store_n(flag, false, __ATOMIC_RELEASE); }

void RecordingsWaitClear(const QelBool* mark) {
  while (__atomic_load_n(mark, __ATOMIC_SEQ_CST)) QelThreadSleep(10);
}

void RecordingsPut64(QelUint8* at, QelInt64 value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<QelUint8>(static_cast<QelUint64>(value) >> (8 * i));
}

QelBool RecordingsSinkWrite(void* context, const void* data, QelUint bytes) {
  auto* recording = static_cast<QelAudioRecording*>(context);
  return QelAudioRecordingInsertSamples(recording, data, bytes / sizeof(QelFloat32));
}

QelBool RecordingsInfoWrite(void* context, const void* data, QelUint bytes) {
  QelAudioGenericFileWriteToFile(static_cast<QelAudioGenericFile*>(context), data, bytes);
  return true;
}

// base + "_" + id + suffix, inside the recording folder.
bool RecordingsSidePath(const QelString* base, const QelString* id, const char* suffix, QelString* path) {
  QelString relative;
  if (QelStringConstructCopy(&relative, base) == nullptr) return false;
  const bool joined = QelStringAppendCStr(&relative, "_") != nullptr && QelStringAppend(&relative, id) != nullptr &&
                      QelStringAppendCStr(&relative, suffix) != nullptr;
  const bool confined = joined && QelAudioRecordingConfinePath(QelStringCStr(&relative), path);
  QelStringDestruct(&relative);
  return confined;
}

// The thread's identifier is the local time to the second: a set restarted
// within the same second (the echo reference changed) would truncate the
// set before it. An identifier whose files exist already gets "_2", "_3"...
bool RecordingsFreeId(const QelString* base, QelString* id, QelAllocator* allocator) {
  QelString path, candidate;
  QelStringConstructDefault(&path, allocator);
  QelStringConstructCopy(&candidate, id);
  bool free = false;
  for (int serial = 2; !free && serial < 100; ++serial) {
    if (!RecordingsSidePath(base, &candidate, "_sync_info.dat", &path)) break;
    std::FILE* existing = std::fopen(QelStringCStr(&path), "rb");
    if (existing == nullptr) {
      free = QelStringAssign(id, &candidate) != nullptr && QelAudioRecordingSetUniqueIDCStr(QelStringCStr(id));
    } else {
      std::fclose(existing);
      QelStringPrintf(&candidate, "%s_%d", QelStringCStr(id), serial);
    }
  }
  QelStringDestruct(&candidate);
  QelStringDestruct(&path);
  return free;
}

bool RecordingsOpen(QelAudioCapturer* c, const QelString* base, const QelString* id, const char* suffix,
                    QelFile* file) {
  QelString path;
  if (QelStringConstructDefault(&path, c->allocator) == nullptr) return false;
  *file = QelFile{};
  const bool opened = RecordingsSidePath(base, id, suffix, &path) &&
                      QelFileOpen(file, QelStringCStr(&path), QEL_FILEMODE_Write | QEL_FILEMODE_Binary) != nullptr;
  QelStringDestruct(&path);
  return opened;
}

bool RecordingsOpenWriter(QelAudioCapturer* c, const QelString* base, const QelString* id, const char* suffix,
                          QelFile* file, QelAudioGenericFile* writer, QelUint buffer) {
  if (!RecordingsOpen(c, base, id, suffix, file)) return false;
  if (QelAudioGenericFileConstruct(writer, file, buffer, c->allocator) != nullptr) return true;
  QelFileClose(file);
  return false;
}

void RecordingsCloseWriter(QelFile* file, QelAudioGenericFile* writer) {
  QelAudioGenericFileDestruct(writer);
  QelFileClose(file);
}

void RecordingsPutString(QelFile* file, const char* text) {
  QelUint8 length[4];
  const QelUint n = static_cast<QelUint>(std::strlen(text));
  for (int i = 0; i < 4; ++i) length[i] = static_cast<QelUint8>(n >> (8 * i));
  QelFileWrite(file, length, sizeof length);
  QelFileWrite(file, text, n);
}

bool RecordingsWriteDeviceInfo(QelAudioCapturer* c, const QelString* base, const QelString* id) {
  QelFile file;
  if (!RecordingsOpen(c, base, id, "_device_info.dat", &file)) return false;
  RecordingsPutString(&file, QelAudioCapturerNameText(c));
  RecordingsPutString(&file, c->playbackDevice != nullptr ? QelStringCStr(&c->playbackDevice->name) : "");
  const QelVersion version = QelVersionGetCurrent();
  char text[64] = {};
  QelVersionToCStr(&version, text, sizeof text);
  RecordingsPutString(&file, text);
  struct utsname system;
  const bool known = uname(&system) == 0;
  RecordingsPutString(&file, known ? system.sysname : "Linux");
  RecordingsPutString(&file, known ? system.release : "");
  return QelFileClose(&file);
}

// The registered speaker whose frames are recorded, if it has a shape yet.
QelAudioPlaybackDevice* RecordingsPlaybackDevice(const QelAudioCapturer* c) {
  QelAudioPlaybackDevice* device = c->playbackDevice;
  return device != nullptr && device->sampleRate != 0 && device->numberOfChannels != 0 ? device : nullptr;
}

// The steps of one start, in order; the undo of the finished ones runs in
// reverse.
enum class RecordingsStep { None, Device, Input, Aec, Agc, Info, Registered, Tone, Playback, Sync, DeviceInput };

void RecordingsUndo(QelAudioCapturer* c, RecordingsStep done) {
  QelAudioCapturerRecordings* r = &c->recordings;
  switch (done) {
    case RecordingsStep::DeviceInput: RecordingsCloseWriter(&r->deviceInputFile, &r->deviceInput); [[fallthrough]];
    case RecordingsStep::Sync: RecordingsCloseWriter(&r->syncFile, &r->sync); [[fallthrough]];
    case RecordingsStep::Playback:
      if (RecordingsPlaybackDevice(c) != nullptr) QelAudioRecordingDestruct(&r->playback);
      [[fallthrough]];
    case RecordingsStep::Tone: QelAudioRecordingDestruct(&r->tone); [[fallthrough]];
    case RecordingsStep::Registered: QelAudioProcessingClearDebugRecordings(&c->processing); [[fallthrough]];
    case RecordingsStep::Info: RecordingsCloseWriter(&r->processingInfoFile, &r->processingInfo); [[fallthrough]];
    case RecordingsStep::Agc: QelAudioRecordingDestruct(&r->agc); [[fallthrough]];
    case RecordingsStep::Aec: QelAudioRecordingDestruct(&r->aec); [[fallthrough]];
    case RecordingsStep::Input: QelAudioRecordingDestruct(&r->input); [[fallthrough]];
    case RecordingsStep::Device: QelAudioRecordingDestruct(&r->device); [[fallthrough]];
    case RecordingsStep::None: break;
  }
}

// False, *done naming the last finished step, when a step fails.
bool RecordingsBuild(QelAudioCapturer* c, const QelString* base, const QelString* id, RecordingsStep* done) {
  *done = RecordingsStep::None;
  QelAudioCapturerRecordings* r = &c->recordings;
  const char* prefix = QelStringCStr(base);
  const QelUint rate = c->processingRate, channels = c->processingChannels;
  const QelMediaFormat* format = &c->processingFormat;
  if (!QelAudioRecordingConstruct(&r->device, prefix, "capture_0_device", c->deviceRate, c->deviceChannels,
                                  &c->deviceFormat, c->allocator)) {
    return false;
  }
  *done = RecordingsStep::Device;
  if (!QelAudioRecordingConstruct(&r->input, prefix, "capture_1_input", rate, channels, format, c->allocator)) {
    return false;
  }
  *done = RecordingsStep::Input;
  if (!QelAudioRecordingConstruct(&r->aec, prefix, "capture_2_aec", rate, channels, format, c->allocator)) {
    return false;
  }
  *done = RecordingsStep::Aec;
  if (!QelAudioRecordingConstruct(&r->agc, prefix, "capture_3_agc", rate, channels, format, c->allocator)) {
    return false;
  }
  *done = RecordingsStep::Agc;
  if (!RecordingsOpenWriter(c, base, id, "_processing_info.dat", &r->processingInfoFile, &r->processingInfo,
                            kRecordingsInfoBuffer)) {
    return false;
  }
  *done = RecordingsStep::Info;
  r->aecSink = {RecordingsSinkWrite, &r->aec};
  r->agcSink = {RecordingsSinkWrite, &r->agc};
  r->infoSink = {RecordingsInfoWrite, &r->processingInfo};
  if (!QelAudioProcessingSetDebugRecordings(&c->processing, &r->aecSink, &r->agcSink, &r->infoSink)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error,
                 "problem registering recordings to audio processing module inside the capturer %s.",
                 QelAudioCapturerNameText(c));
    return false;
  }
  *done = RecordingsStep::Registered;
  if (!QelAudioRecordingConstruct(&r->tone, prefix, "capture_4_tone", rate, channels, format, c->allocator)) {
    return false;
  }
  *done = RecordingsStep::Tone;
  // A speaker that has not started yet has no shape to record in: it is
  // recorded from the restart that its start notice brings.
  QelAudioPlaybackDevice* device = RecordingsPlaybackDevice(c);
  if (device != nullptr) {
    if (__atomic_load_n(&r->playbackActive, __ATOMIC_ACQUIRE)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Error, "Debug recording already started for audio playback %s (%s).",
                   QelStringCStr(&device->name), QelStringCStr(&device->id));
      return false;
    }
    if (!QelAudioRecordingConstruct(&r->playback, prefix, "playback_0_input", device->sampleRate,
                                    device->numberOfChannels, format, c->allocator)) {
      return false;
    }
  }
  *done = RecordingsStep::Playback;
  if (!RecordingsOpenWriter(c, base, id, "_sync_info.dat", &r->syncFile, &r->sync, kRecordingsSmallBuffer)) {
    return false;
  }
  *done = RecordingsStep::Sync;
  if (!RecordingsOpenWriter(c, base, id, "_device_input_info.dat", &r->deviceInputFile, &r->deviceInput,
                            kRecordingsSmallBuffer)) {
    return false;
  }
  *done = RecordingsStep::DeviceInput;
  return RecordingsWriteDeviceInfo(c, base, id);
}

bool RecordingsStartLocked(QelAudioCapturer* c) {
  QelAudioCapturerRecordings* r = &c->recordings;
  const char* name = QelAudioCapturerNameText(c);
  const char* cid = QelAudioCapturerIdText(c);
  QelString base;
  RecordingsWait(&r->directoryBusy);
  const bool copied = QelStringConstructCopy(&base, &r->directory) != nullptr;
  RecordingsRelease(&r->directoryBusy);
  if (!copied) return false;
  bool started = false;
  QelString id;
  QelStringConstructDefault(&id, c->allocator);
  if (QelStringAppendCStr(&base, "ZOKET_audio") == nullptr) {
  } else if (__atomic_load_n(&r->captureActive, __ATOMIC_ACQUIRE)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Recording already started on audio capturer %s (%s).", name, cid);
  } else if (!c->running || !c->processingBuilt) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) is not started yet, can't start recordings.", name, cid);
  } else {
    if (!QelAudioRecordingSetUniqueID()) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning, "problem setting unique id in recording module.");
    }
    QelAudioRecordingGetUniqueID(&id);
    if (!RecordingsFreeId(&base, &id, c->allocator)) {
      CAPTURER_LOG(QEL_LOGLEVEL_Warning, "problem setting unique id in recording module.");
    }
    // A complete set, or none.
    RecordingsStep done = RecordingsStep::None;
    if (RecordingsBuild(c, &base, &id, &done)) {
      if (RecordingsPlaybackDevice(c) != nullptr) __atomic_store_n(&r->playbackActive, true, __ATOMIC_RELEASE);
      CAPTURER_LOG(QEL_LOGLEVEL_Info, "Started debug recording for audio capturer %s (%s).", name, cid);
      __atomic_store_n(&r->captureActive, true, __ATOMIC_SEQ_CST);
      started = true;
    } else {
      RecordingsUndo(c, done);
    }
  }
  QelStringDestruct(&id);
  QelStringDestruct(&base);
  return started;
}

}  // namespace

QelBool QelAudioCapturerRecordingsCaptureActive(QelAudioCapturer* c) {
  return __atomic_load_n(&c->recordings.captureActive, __ATOMIC_ACQUIRE);
}

void QelAudioCapturerWriteDeviceInput(QelAudioCapturer* c, QelUint count, QelInt64 deviceTime, QelInt64 arrival) {
  QelUint8 record[24];
  RecordingsPut64(record, count);
  RecordingsPut64(record + 8, deviceTime);
  RecordingsPut64(record + 16, arrival);
  QelAudioGenericFileWriteToFile(&c->recordings.deviceInput, record, sizeof record);
}

void QelAudioCapturerWriteSync(QelAudioGenericFile* writer, QelInt64 kind, const QelAudioFrame* frame) {
  QelUint8 record[32];
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  const QelInt64 time = QelMediaFrameGetTimestamp(frame);
  RecordingsPut64(record, kind);
  RecordingsPut64(record + 8, channels != 0 ? QelAudioFrameGetNumberOfSamples(frame) / channels : 0);
  RecordingsPut64(record + 16, time == QEL_TIME_INFINITE ? INT64_MAX : time);
  RecordingsPut64(record + 24, QelTimeGetCurrentMonotonicTime());
  QelAudioGenericFileWriteToFile(writer, record, sizeof record);
}

void QelAudioCapturerRestartRecordings(QelAudioCapturer* c) {
  if (!QelAudioCapturerRecordingsCaptureActive(c)) return;
  QelAudioCapturerStopDebugRecordings(c);
  if (!QelAudioCapturerStartDebugRecordings(c)) {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s) unable to start audio debug recordings.",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  }
}

QelBool QelAudioCapturerSetAudioDebugDirectory(QelAudioCapturer* c, const char* directory) {
  QelAudioCapturerRecordings* r = &c->recordings;
  RecordingsWait(&r->directoryBusy);
  // The directory comes from the page: it must stay inside the recording
  // folder. An empty one means the folder itself.
  const bool confined = directory != nullptr && (*directory == '\0' || QelAudioRecordingNameIsConfined(directory));
  const bool assigned = confined && QelStringAssignCStr(&r->directory, directory) != nullptr;
  if (assigned) {
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Audio capturer %s (%s): Debug directory set to %s.", QelAudioCapturerNameText(c),
                 QelAudioCapturerIdText(c), directory);
  } else {
    CAPTURER_LOG(QEL_LOGLEVEL_Error, "Audio capturer %s (%s): Can't assign new debug directory.",
                 QelAudioCapturerNameText(c), QelAudioCapturerIdText(c));
  }
  RecordingsRelease(&r->directoryBusy);
  return assigned;
}

QelBool QelAudioCapturerStartDebugRecordings(QelAudioCapturer* c) {
  RecordingsWait(&c->recordings.busy);
  const bool started = RecordingsStartLocked(c);
  RecordingsRelease(&c->recordings.busy);
  return started;
}

void QelAudioCapturerStopDebugRecordings(QelAudioCapturer* c) {
  QelAudioCapturerRecordings* r = &c->recordings;
  RecordingsWait(&r->busy);
  if (__atomic_load_n(&r->playbackActive, __ATOMIC_SEQ_CST)) {
    __atomic_store_n(&r->playbackActive, false, __ATOMIC_SEQ_CST);
    RecordingsWaitClear(&r->playbackWriting);
    QelAudioRecordingDestruct(&r->playback);
    QEL_AUDIODEVICE_LOG(QEL_LOGLEVEL_Info, QEL_AUDIODEVICELOG_PlaybackDevice,
                        "Stopped recording for audio playback %s (%s).",
                        c->playbackDevice != nullptr ? QelStringCStr(&c->playbackDevice->name) : "",
                        c->playbackDevice != nullptr ? QelStringCStr(&c->playbackDevice->id) : "");
  }
  if (__atomic_load_n(&r->captureActive, __ATOMIC_SEQ_CST)) {
    __atomic_store_n(&r->captureActive, false, __ATOMIC_SEQ_CST);
    RecordingsWaitClear(&r->captureWriting);
    QelAudioProcessingClearDebugRecordings(&c->processing);
    QelAudioRecordingDestruct(&r->device);
    QelAudioRecordingDestruct(&r->input);
    QelAudioRecordingDestruct(&r->aec);
    QelAudioRecordingDestruct(&r->agc);
    RecordingsCloseWriter(&r->processingInfoFile, &r->processingInfo);
    QelAudioRecordingDestruct(&r->tone);
    RecordingsCloseWriter(&r->syncFile, &r->sync);
    RecordingsCloseWriter(&r->deviceInputFile, &r->deviceInput);
    CAPTURER_LOG(QEL_LOGLEVEL_Info, "Stopped debug recording for audio capturer %s (%s).", QelAudioCapturerNameText(c),
                 QelAudioCapturerIdText(c));
  }
  RecordingsRelease(&r->busy);
}

QelBool QelAudioCapturerEnableDebugRecording(QelAudioCapturer* c, const char* directory) {
  bool ok = directory == nullptr || QelAudioCapturerSetAudioDebugDirectory(c, directory);
  if (c->running) {
    if (!QelAudioCapturerStartDebugRecordings(c)) return false;
  }
  c->debugRecordingRequested = true;
  return ok;
}

QelBool QelAudioCapturerDisableDebugRecording(QelAudioCapturer* c) {
  if (c->running) QelAudioCapturerStopDebugRecordings(c);
  c->debugRecordingRequested = false;
  return true;
}

QelBool QelAudioCapturerIsDebugRecordingEnabled(QelAudioCapturer* c) {
  return c->running ? QelAudioCapturerRecordingsCaptureActive(c) : c->debugRecordingRequested;
}

QelBool QelAudioCapturerGetDebugRecording(QelAudioCapturer* c, QelBool* on) {
  *on = QelAudioCapturerIsDebugRecordingEnabled(c);
  return true;
}

QelBool QelAudioCapturerSetDebugRecording(QelAudioCapturer* c, QelBool on) {
  if (c->running) {
    if (on && !QelAudioCapturerRecordingsCaptureActive(c) && !QelAudioCapturerStartDebugRecordings(c)) return false;
    if (!on) QelAudioCapturerStopDebugRecordings(c);
  }
  c->debugRecordingRequested = on;
  return true;
}
