#include "AudioDevice/QelAudioPlaybackStream.h"

#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "Os/QelThread.h"

#define PLAYBACK_STREAM_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_PlaybackStream, __VA_ARGS__)

namespace {

QelBool PlaybackStreamSwap(QelInt* flag, QelInt from, QelInt to) {
  return __atomic_compare_exchange_n(flag, &from, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

QelInt PlaybackStreamLoad(const QelInt* flag) { return __atomic_load_n(flag, __ATOMIC_SEQ_CST); }

// One buffer operation: counted first and then checked, so that a stop that
// has begun either refuses it or waits for it.
class PlaybackStreamUse {
 public:
  explicit PlaybackStreamUse(QelAudioPlaybackStream* stream) : stream_(stream) {
    __atomic_add_fetch(&stream_->inUse, 1, __ATOMIC_SEQ_CST);
  }
  ~PlaybackStreamUse() { __atomic_sub_fetch(&stream_->inUse, 1, __ATOMIC_SEQ_CST); }
  PlaybackStreamUse(const PlaybackStreamUse&) = delete;
  PlaybackStreamUse& operator=(const PlaybackStreamUse&) = delete;
  QelBool stopping() const { return PlaybackStreamLoad(&stream_->stopping) != 0; }
  QelBool started() const { return PlaybackStreamLoad(&stream_->started) != 0; }

 private:
  QelAudioPlaybackStream* stream_;
};

const char* PlaybackStreamName(const QelAudioPlaybackStream* stream) { return QelStringCStr(&stream->name); }

void PlaybackStreamFreeBuffers(QelAudioPlaybackStream* stream) {
  QelAudioDataBufferDestruct(&stream->dataBuffer);
  QelAudioFrameDestruct(&stream->readFrame);
  QelAudioBufferDestruct(&stream->jitterBuffer);
}

}  // namespace

QelBool QelAudioPlaybackStreamInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_PlaybackStream);
  return true;
}

void QelAudioPlaybackStreamUninitialize(void) { QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_PlaybackStream); }

QelInt QelAudioPlaybackStreamVolumeToDecibels(QelInt volume) {
  static const QelInt kLow[11] = {-60, -40, -34, -30, -28, -26, -24, -23, -22, -21, -20};
  static const QelInt kTens[10] = {-14, -10, -8, -6, -4, -3, -2, -1, 0, 0};
  if (volume <= 10) return kLow[volume < 0 ? 0 : volume];
  if (volume >= 100) return 0;
  return kTens[(volume - 11) / 10];
}

QelAudioPlaybackStream* QelAudioPlaybackStreamConstruct(QelAudioPlaybackStream* stream, QelUint tag,
                                                        QelAudioPlaybackDevice* device, const char* name,
                                                        QelAllocator* allocator) {
  if (name == nullptr || QelStringConstructCStr(&stream->name, name, allocator) == nullptr) return nullptr;
  if (QelMutexConstruct(&stream->lock) == nullptr) {
    QelStringDestruct(&stream->name);
    return nullptr;
  }
  stream->started = stream->inUse = stream->stopping = 0;
  stream->playbackDevice = device;
  stream->tag = tag;
  stream->allocator = allocator;
  stream->frameSizeCapacity = stream->frameSize = 0;
  stream->bytesPerSample = 4;
  stream->lastSpeech = false;
  stream->sampleRate = stream->numberOfChannels = 0;
  QelMediaFormatConstruct(&stream->format, QEL_AUDIOFORMAT_Fl32);
  stream->volume = 100;
  stream->muted = 0;
  stream->active = 0;
  stream->dejitter = 1;
  stream->paused = false;
  stream->unplayed = 0;
  PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Playback stream %s constructed for device %s.", name,
                      device != nullptr ? QelStringCStr(QelAudioPlaybackDeviceGetName(device)) : "no pb device");
  return stream;
}

void QelAudioPlaybackStreamDestruct(QelAudioPlaybackStream* stream) {
  PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Debug, "Destructing playback stream %s.", PlaybackStreamName(stream));
  if (PlaybackStreamLoad(&stream->started)) QelAudioPlaybackStreamStop(stream);
  if (stream->unplayed != 0) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "Playback stream %s, %lu unplayed frames because stream not started.",
                        PlaybackStreamName(stream), static_cast<unsigned long>(stream->unplayed));
  }
  QelStringDestruct(&stream->name);
  QelMutexDestruct(&stream->lock);
}

const QelString* QelAudioPlaybackStreamGetName(const QelAudioPlaybackStream* stream) { return &stream->name; }

QelAudioPlaybackDevice* QelAudioPlaybackStreamGetPlaybackDevice(const QelAudioPlaybackStream* stream) {
  return stream->playbackDevice;
}

QelUint QelAudioPlaybackStreamGetTag(const QelAudioPlaybackStream* stream) { return stream->tag; }

QelBool QelAudioPlaybackStreamStart(QelAudioPlaybackStream* stream) {
  QelAudioPlaybackDevice* device = stream->playbackDevice;
  if (device == nullptr) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Error,
                        "Stream %s has null playback device pointer, can't get stream parameters from null playback "
                        "device",
                        PlaybackStreamName(stream));
    return false;
  }
  // The device's figures are read before the stream lock: the device takes
  // its lock first and the stream's inside it, never the other way round.
  const QelMediaFormat format = QelAudioPlaybackDeviceGetFormat(device);
  const QelUint rate = QelAudioPlaybackDeviceGetSampleRate(device);
  const QelUint channels = QelAudioPlaybackDeviceGetNumberOfChannels(device);
  const QelUint interval = QelAudioPlaybackDeviceGetPacketInterval(device);
  return QelAudioPlaybackStreamStartInternal(stream, rate, channels, &format, interval);
}

QelBool QelAudioPlaybackStreamStartInternal(QelAudioPlaybackStream* stream, QelUint sampleRate,
                                            QelUint numberOfChannels, const QelMediaFormat* format, QelUint interval) {
  qel::MutexLock lock(&stream->lock);
  if (PlaybackStreamLoad(&stream->started)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "Stream %s already started.", PlaybackStreamName(stream));
    return false;
  }
  stream->bytesPerSample = format->code == QEL_AUDIOFORMAT_Fl32 ? 4 : 2;
  stream->lastSpeech = false;
  if (QelAudioBufferConstruct(&stream->jitterBuffer, sampleRate, numberOfChannels, format, interval, 2000,
                              PlaybackStreamName(stream), stream->allocator) == nullptr) {
    return false;
  }
  stream->frameSize = static_cast<QelUint>(static_cast<QelUint64>(sampleRate) * numberOfChannels * interval / 1000);
  stream->frameSizeCapacity = stream->frameSize;
  if (QelAudioFrameConstruct(&stream->readFrame, format, nullptr, stream->frameSize * 4, stream->frameSize, sampleRate,
                             numberOfChannels, nullptr, stream->allocator) == nullptr) {
    QelAudioBufferDestruct(&stream->jitterBuffer);
    return false;
  }
  if (QelAudioDataBufferConstruct(&stream->dataBuffer, 16 * stream->frameSize * 4, stream->allocator) == nullptr) {
    QelAudioFrameDestruct(&stream->readFrame);
    QelAudioBufferDestruct(&stream->jitterBuffer);
    return false;
  }
  QelAudioBufferSetDeJitter(&stream->jitterBuffer, PlaybackStreamLoad(&stream->dejitter) != 0);
  stream->sampleRate = sampleRate;
  stream->numberOfChannels = numberOfChannels;
  stream->format = *format;
  // The jitter buffer cannot pause, so a paused stream cannot start.
  if (stream->paused || !PlaybackStreamSwap(&stream->started, 0, 1)) {
    if (!stream->paused) {
      PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Error, "Stream %s started flag unkown value.", PlaybackStreamName(stream));
    }
    PlaybackStreamFreeBuffers(stream);
    return false;
  }
  PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Playback stream %s started.", PlaybackStreamName(stream));
  return true;
}

void QelAudioPlaybackStreamStop(QelAudioPlaybackStream* stream) {
  qel::MutexLock lock(&stream->lock);
  if (!PlaybackStreamSwap(&stream->stopping, 0, 1)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Error, "Stream %s is already being stopped.", PlaybackStreamName(stream));
    return;
  }
  if (PlaybackStreamSwap(&stream->started, 1, 0)) {
    while (PlaybackStreamLoad(&stream->inUse) > 0) QelThreadSleep(1000000);
    PlaybackStreamFreeBuffers(stream);
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Playback stream %s stopped.", PlaybackStreamName(stream));
  } else {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Playback stream %s already stopped.", PlaybackStreamName(stream));
  }
  if (!PlaybackStreamSwap(&stream->stopping, 1, 0)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "Stream %s already stopping flag in bad state.",
                        PlaybackStreamName(stream));
  }
}

QelBool QelAudioPlaybackStreamIsStarted(const QelAudioPlaybackStream* stream) {
  return !PlaybackStreamLoad(&stream->stopping) && PlaybackStreamLoad(&stream->started);
}

void QelAudioPlaybackStreamMute(QelAudioPlaybackStream* stream) {
  if (!PlaybackStreamSwap(&stream->muted, 0, 1)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Stream %s already muted.", PlaybackStreamName(stream));
  }
}

void QelAudioPlaybackStreamUnmute(QelAudioPlaybackStream* stream) {
  if (!PlaybackStreamSwap(&stream->muted, 1, 0)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Stream %s already unmuted.", PlaybackStreamName(stream));
  }
}

QelInt QelAudioPlaybackStreamIsMuted(const QelAudioPlaybackStream* stream) {
  return PlaybackStreamLoad(&stream->muted);
}

QelInt QelAudioPlaybackStreamGetVolume(const QelAudioPlaybackStream* stream) {
  return PlaybackStreamLoad(&stream->volume);
}

void QelAudioPlaybackStreamSetVolume(QelAudioPlaybackStream* stream, QelInt volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  if (!PlaybackStreamSwap(&stream->volume, PlaybackStreamLoad(&stream->volume), volume)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Stream %s volume changed by another thread.", PlaybackStreamName(stream));
  }
}

void QelAudioPlaybackStreamSetActiveStatus(QelAudioPlaybackStream* stream, QelBool active) {
  PlaybackStreamUse use(stream);
  if (use.stopping()) return;
  PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "Setting stream %s to %s", PlaybackStreamName(stream),
                      active ? "active" : "inactive");
  if (active && !PlaybackStreamSwap(&stream->active, 0, 1)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning,
                        "Stream %s active flag in wasn't set to inactive not setting it to active.",
                        PlaybackStreamName(stream));
  } else if (!active && !PlaybackStreamSwap(&stream->active, 1, 0)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning,
                        "Stream %s active flag in wasn't set to active not setting it to inactive.",
                        PlaybackStreamName(stream));
  }
  if (use.started()) QelAudioBufferSetActiveStatus(&stream->jitterBuffer, active);
}

QelBool QelAudioPlaybackStreamIsActive(const QelAudioPlaybackStream* stream) {
  return PlaybackStreamLoad(&stream->active) != 0;
}

QelBool QelAudioPlaybackStreamPlayAudioFrame(QelAudioPlaybackStream* stream, const QelAudioFrame* frame) {
  {
    PlaybackStreamUse use(stream);
    if (use.stopping()) {
      PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Error, "Stream %s is being stopped, can't play audio frame.",
                          PlaybackStreamName(stream));
      return false;
    }
    if (!use.started()) {
      __atomic_add_fetch(&stream->unplayed, 1, __ATOMIC_SEQ_CST);
      return false;
    }
    const QelUint unplayed = __atomic_exchange_n(&stream->unplayed, 0, __ATOMIC_SEQ_CST);
    if (unplayed != 0) {
      PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning,
                          "Playback stream %s, %lu unplayed frames because stream was not started.",
                          PlaybackStreamName(stream), static_cast<unsigned long>(unplayed));
    }
    if (PlaybackStreamLoad(&stream->muted)) return true;
    const QelInt volume = PlaybackStreamLoad(&stream->volume);
    if (volume != 100) {
      const QelUint code = frame->object->format.code;
      const QelUint count = QelAudioFrameGetNumberOfSamples(frame);
      if (code == QEL_AUDIOFORMAT_In16) {
        QelAudioApplyGainIn16(reinterpret_cast<QelInt16*>(QelAudioFrameGetData(frame)), volume, count);
      } else if (code == QEL_AUDIOFORMAT_Fl32) {
        QelAudioScaleFl32(static_cast<QelFloat32>(volume) / 100.0f,
                          reinterpret_cast<QelFloat32*>(QelAudioFrameGetData(frame)), count);
      } else {
        char text[8];
        PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "stream %s, invalid audio format: %s", PlaybackStreamName(stream),
                            QelMediaFormatToCStr(&frame->object->format, text));
      }
      const QelInt energy = QelAudioFrameGetEnergy(frame) + QelAudioPlaybackStreamVolumeToDecibels(volume);
      QelAudioFrameSetEnergy(frame, energy < QEL_AUDIO_SILENCE_DB ? QEL_AUDIO_SILENCE_DB : energy);
    }
    if (!QelAudioBufferInsertAudioFrame(&stream->jitterBuffer, frame)) {
      PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "Stream %s: Unable to insert audio frame into the jitter buffer",
                          PlaybackStreamName(stream));
      return false;
    }
  }
  if (stream->playbackDevice != nullptr) {
    QelAudioPlaybackDeviceActivateStream(stream->playbackDevice, stream);
  } else if (!QelAudioPlaybackStreamIsActive(stream)) {
    QelAudioPlaybackStreamSetActiveStatus(stream, true);
  }
  return true;
}

QelBool QelAudioPlaybackStreamGetSamples(QelAudioPlaybackStream* stream, QelFloat32* out, QelUint count,
                                         QelBool* speech) {
  PlaybackStreamUse use(stream);
  *speech = false;
  if (use.stopping()) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Error, "Stream %s is being stopped, can't play audio frame.",
                        PlaybackStreamName(stream));
    return false;
  }
  if (!use.started()) return false;
  auto* bytes = reinterpret_cast<QelUint8*>(out);
  const QelUint wanted = count * 4;
  QelUint have = QelAudioDataBufferRead(&stream->dataBuffer, bytes, wanted);
  if (have != 0) *speech = stream->lastSpeech;
  while (have < wanted && QelAudioBufferFillAudioFrame(&stream->jitterBuffer, &stream->readFrame)) {
    QelBool frameSpeech = false;
    QelAudioFrameGetSpeechDetected(&stream->readFrame, &frameSpeech);
    stream->lastSpeech = frameSpeech;
    const QelUint frameBytes = QelAudioFrameGetNumberOfSamples(&stream->readFrame) * 4;
    if (QelAudioDataBufferWrite(&stream->dataBuffer, QelAudioFrameGetData(&stream->readFrame), frameBytes) !=
        frameBytes) {
      PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "stream %s unable to write data to data buffer.",
                          PlaybackStreamName(stream));
    }
    have += QelAudioDataBufferRead(&stream->dataBuffer, bytes + have, wanted - have);
    *speech = *speech || stream->lastSpeech;
  }
  if (have == wanted) return true;
  PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Info, "stream %s not enough data to play inside the audio buffer.",
                      PlaybackStreamName(stream));
  for (QelUint i = have; i < wanted; ++i) bytes[i] = 0;
  return false;
}

void QelAudioPlaybackStreamSetDejitter(QelAudioPlaybackStream* stream, QelBool dejitter) {
  PlaybackStreamUse use(stream);
  if (use.stopping()) return;
  if (use.started()) QelAudioBufferSetDeJitter(&stream->jitterBuffer, dejitter);
  if (!PlaybackStreamSwap(&stream->dejitter, PlaybackStreamLoad(&stream->dejitter), dejitter ? 1 : 0)) {
    PLAYBACK_STREAM_LOG(QEL_LOGLEVEL_Warning, "Stream %s dejitter value changed from another thread.",
                        PlaybackStreamName(stream));
  }
}

QelBool QelAudioPlaybackStreamGetDebugInfo(QelAudioPlaybackStream* stream, QelAudioBufferStatistics* statistics) {
  PlaybackStreamUse use(stream);
  if (use.stopping() || !use.started()) return false;
  return QelAudioBufferStatisticsAssign(statistics, QelAudioBufferGetStatistics(&stream->jitterBuffer)) != nullptr;
}

QelInt64 QelAudioPlaybackStreamGetLatency(QelAudioPlaybackStream* stream) {
  PlaybackStreamUse use(stream);
  if (use.stopping() || !use.started()) return 65 * 1000000LL;
  return static_cast<QelInt64>(QelAudioBufferGetTargetDelayMs(&stream->jitterBuffer)) * 1000000;
}

QelInt64 QelAudioPlaybackStreamGetBufferDelay(QelAudioPlaybackStream* stream) {
  PlaybackStreamUse use(stream);
  if (use.stopping() || !use.started()) return 0;
  return static_cast<QelInt64>(QelAudioBufferGetBufferedMs(&stream->jitterBuffer)) * 1000000;
}

QelBool QelAudioPlaybackStreamPause(QelAudioPlaybackStream* stream) {
  PlaybackStreamUse use(stream);
  if (use.stopping() || !use.started()) {
    stream->paused = true;
    return true;
  }
  return stream->paused;  // a started jitter buffer refuses to pause
}

void QelAudioPlaybackStreamResume(QelAudioPlaybackStream* stream) {
  PlaybackStreamUse use(stream);
  if (use.stopping()) return;
  stream->paused = false;
}

QelBool QelAudioPlaybackStreamIsPaused(QelAudioPlaybackStream* stream) {
  PlaybackStreamUse use(stream);
  if (use.stopping() || !use.started()) return stream->paused;
  return false;
}
