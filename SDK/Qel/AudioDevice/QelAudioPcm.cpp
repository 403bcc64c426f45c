#include "AudioDevice/QelAudioPcm.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <alsa/asoundlib.h>

#define AUDIO_PCM_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_CommonCoreAudio, __VA_ARGS__)

namespace {

const snd_pcm_format_t kAudioPcmFormats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};

snd_pcm_t* AudioPcmHandle(const QelAudioPcm* pcm) { return static_cast<snd_pcm_t*>(pcm->alsa); }

QelInt64 AudioPcmFrameTime(const QelAudioPcm* pcm, QelUint64 frames) {
  return pcm->startTime + static_cast<QelInt64>(frames * 1000000000 / pcm->sampleRate);
}

// Hardware parameters as close to the wish as the PCM allows.
QelBool AudioPcmConfigure(QelAudioPcm* pcm, const char* id) {
  snd_pcm_t* handle = AudioPcmHandle(pcm);
  snd_pcm_hw_params_t* params;
  snd_pcm_hw_params_alloca(&params);
  int error = snd_pcm_hw_params_any(handle, params);
  if (error >= 0) error = snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (error < 0) {
    AUDIO_PCM_LOG(QEL_LOGLEVEL_Error, "PCM %s offers no interleaved access: %s", id, snd_strerror(error));
    return false;
  }
  pcm->sampleFormat = -1;
  for (QelInt i = 0; i < 3; ++i) {
    if (snd_pcm_hw_params_set_format(handle, params, kAudioPcmFormats[i]) == 0) {
      pcm->sampleFormat = i;
      break;
    }
  }
  unsigned int channels = pcm->numberOfChannels;
  unsigned int rate = pcm->sampleRate;
  snd_pcm_uframes_t period = pcm->periodFrames;
  snd_pcm_uframes_t buffer = 2 * period;
  if (pcm->sampleFormat < 0 || snd_pcm_hw_params_set_channels_near(handle, params, &channels) < 0 ||
      snd_pcm_hw_params_set_rate_near(handle, params, &rate, nullptr) < 0 ||
      snd_pcm_hw_params_set_period_size_near(handle, params, &period, nullptr) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(handle, params, &buffer) < 0 ||
      (error = snd_pcm_hw_params(handle, params)) < 0) {
    AUDIO_PCM_LOG(QEL_LOGLEVEL_Error, "PCM %s refuses %u Hz, %u channels: %s", id, pcm->sampleRate,
                  pcm->numberOfChannels, snd_strerror(error));
    return false;
  }
  pcm->numberOfChannels = channels;
  pcm->sampleRate = rate;
  pcm->periodFrames = static_cast<QelUint>(period);
  pcm->bufferFrames = static_cast<QelUint>(buffer);
  return true;
}

// Over- and underruns and suspends restart the stream; anything else ends it.
QelBool AudioPcmRecover(QelAudioPcm* pcm, int error) {
  if (snd_pcm_recover(AudioPcmHandle(pcm), error, 1) < 0) {
    AUDIO_PCM_LOG(QEL_LOGLEVEL_Warning, "PCM could not recover: %s", snd_strerror(error));
    return false;
  }
  return true;
}

}  // namespace

QelBool QelAudioPcmOpen(QelAudioPcm* pcm, const char* id, QelBool render, QelUint sampleRate, QelUint numberOfChannels,
                        QelUint periodFrames, const QelAudioClock* clock) {
  pcm->alsa = nullptr;
  pcm->render = render;
  pcm->frames = 0;
  QelAudioNullDeviceConfig config;
  pcm->isNull = QelAudioNullDeviceFind(id, &config);
  if (pcm->isNull) {
    if (!QelAudioNullEndpointOpen(&pcm->null, &config, render)) return false;
    pcm->sampleRate = pcm->null.config.sampleRate;
    pcm->numberOfChannels = pcm->null.config.numberOfChannels;
    pcm->periodFrames = pcm->null.config.periodFrames;
    pcm->bufferFrames = 2 * pcm->periodFrames;
    pcm->sampleFormat = pcm->null.config.sampleFormat;
    if (clock == nullptr) clock = config.clock != nullptr ? config.clock : QelAudioClockGetMonotonic();
  } else {
    snd_pcm_t* handle = nullptr;
    const int error = snd_pcm_open(&handle, id, render ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0);
    if (error < 0) {
      AUDIO_PCM_LOG(QEL_LOGLEVEL_Error, "Unable to open PCM %s: %s", id, snd_strerror(error));
      return false;
    }
    pcm->alsa = handle;
    pcm->sampleRate = sampleRate;
    pcm->numberOfChannels = numberOfChannels;
    pcm->periodFrames = periodFrames;
    if (!AudioPcmConfigure(pcm, id) || snd_pcm_prepare(handle) < 0) {
      snd_pcm_close(handle);
      pcm->alsa = nullptr;
      return false;
    }
  }
  pcm->bytesPerFrame = pcm->numberOfChannels * (pcm->sampleFormat == QEL_AUDIOPCM_Int16 ? 2 : 4);
  pcm->paced = clock != nullptr;
  const QelAudioClock* timeBase = clock != nullptr ? clock : QelAudioClockGetMonotonic();
  QelAudioClockPacerStart(&pcm->pacer, timeBase,
                          static_cast<QelInt64>(pcm->periodFrames) * 1000000000 / pcm->sampleRate);
  pcm->startTime = pcm->pacer.next;
  return true;
}

void QelAudioPcmClose(QelAudioPcm* pcm) {
  if (pcm->isNull) {
    QelAudioNullEndpointClose(&pcm->null);
  } else if (pcm->alsa != nullptr) {
    if (pcm->render) snd_pcm_drain(AudioPcmHandle(pcm));
    snd_pcm_close(AudioPcmHandle(pcm));
    pcm->alsa = nullptr;
  }
}

QelBool QelAudioPcmWait(QelAudioPcm* pcm, QelInt64 timeout) {
  if (pcm->paced) {
    QelAudioClockPacerWait(&pcm->pacer);
    return true;
  }
  const int ready = snd_pcm_wait(AudioPcmHandle(pcm), static_cast<int>(timeout / 1000000));
  if (ready < 0) AudioPcmRecover(pcm, ready);
  return ready > 0;
}

QelInt QelAudioPcmRead(QelAudioPcm* pcm, void* data, QelUint frames, QelInt64* deviceTime) {
  *deviceTime = AudioPcmFrameTime(pcm, pcm->frames);
  if (pcm->isNull) {
    QelAudioNullEndpointRead(&pcm->null, data, frames);
    pcm->frames += frames;
    return static_cast<QelInt>(frames);
  }
  for (;;) {
    const snd_pcm_sframes_t read = snd_pcm_readi(AudioPcmHandle(pcm), data, frames);
    if (read >= 0) {
      pcm->frames += static_cast<QelUint64>(read);
      return static_cast<QelInt>(read);
    }
    if (read == -EAGAIN) return 0;
    if (!AudioPcmRecover(pcm, static_cast<int>(read))) return -1;
  }
}

QelInt QelAudioPcmWrite(QelAudioPcm* pcm, const void* data, QelUint frames) {
  if (pcm->isNull) {
    if (!QelAudioNullEndpointWrite(&pcm->null, data, frames)) return -1;
    pcm->frames += frames;
    return static_cast<QelInt>(frames);
  }
  const auto* bytes = static_cast<const QelUint8*>(data);
  QelUint done = 0;
  while (done < frames) {
    const snd_pcm_sframes_t written =
        snd_pcm_writei(AudioPcmHandle(pcm), bytes + static_cast<QelSizeT>(done) * pcm->bytesPerFrame, frames - done);
    if (written >= 0) {
      done += static_cast<QelUint>(written);
    } else if (!AudioPcmRecover(pcm, static_cast<int>(written))) {
      return -1;
    }
  }
  pcm->frames += done;
  return static_cast<QelInt>(done);
}

void QelAudioPcmWake(QelAudioPcm* pcm) {
  if (pcm->paced) pcm->pacer.clock->wake(pcm->pacer.clock->context);
}

const char* QelAudioPcmSampleFormatName(QelInt sampleFormat) {
  return sampleFormat == QEL_AUDIOPCM_Float32 ? "float" : sampleFormat == QEL_AUDIOPCM_Int32 ? "32-bit" : "16-bit";
}
