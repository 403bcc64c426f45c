#include "AudioCodecs/QelSpeexEncoderPlugIn.h"

#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/Private/QelAudioCodecLog.h"
#include "AudioCodecs/Private/QelSpeexMode.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"

namespace {

#define SPEEX_ENCODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_SpeexEncoderPlugIn, __VA_ARGS__)

constexpr QelUint kSpeexEncoderInitialInterval = 40;
constexpr int kSpeexEncoderVoiceQuality = 8;
constexpr int kSpeexEncoderVoicePlcTuning = 20;

struct SpeexEncoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  const SpeexMode* mode;
  SpeexBits bits;
  void* encoder;
  std::atomic<bool> transmit;  // read by the rate slots
  QelDataBuffer output;
  QelUint sampleRate;
  QelUint channels;
  QelUint packetInterval;
  QelUint frameDuration;
  QelUint samplesPerPacket;
  QelUint samplesPerFrame;
  QelAudioFrameRepacketizer packetRepacketizer;
  QelAudioFrameRepacketizer frameRepacketizer;
  QelAudioFrame speexFrame;
  QelAudioFrame wireFrame;
  std::atomic<QelUint> currentBitRate;
  QelUint targetBitRate;
  int quality;
  std::atomic<QelUint> lastPacketSamples;
  QelUint pendingSamples;
  QelAudioEncoderActivity activity;
  QelBool invalid;
  void* sendContext;
  // Which parts exist, for the undoing of a failed construction.
  QelBool bitsBuilt, packetRepacketizerBuilt, frameRepacketizerBuilt;
};

SpeexEncoderPlugIn* SpeexEncoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<SpeexEncoderPlugIn*>(instance);
}

QelMediaFormat SpeexEncoderIn16() {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
  return format;
}

bool SpeexEncoderBuildFrame(SpeexEncoderPlugIn* plugIn, QelAudioFrame* frame, QelUint samples) {
  QelMediaFormat format = SpeexEncoderIn16();
  const bool built = QelAudioFrameConstruct(frame, &format, nullptr, samples * 2, samples, plugIn->sampleRate,
                                            plugIn->channels, nullptr, plugIn->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  return built;
}

bool SpeexEncoderBuildRepacketizer(SpeexEncoderPlugIn* plugIn, QelAudioFrameRepacketizer* repacketizer,
                                   QelUint interval) {
  QelMediaFormat format = SpeexEncoderIn16();
  const bool built = QelAudioFrameRepacketizerConstruct(repacketizer, &format, plugIn->sampleRate, plugIn->channels,
                                                        interval, plugIn->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  return built;
}

// Every Speex frame of the wire frame into the bit stream, then the stream
// into the output. Null when a frame cannot be cut.
QelDataBuffer* SpeexEncoderEncode(SpeexEncoderPlugIn* plugIn) {
  QelUint8* bytes = QelAudioCodecOutputBegin(&plugIn->output);
  if (bytes == nullptr) return nullptr;
  QelBool ready = false;
  if (!QelAudioFrameRepacketizerInputAudioFrame(&plugIn->frameRepacketizer, &plugIn->wireFrame, &ready)) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to input frame to repacketizer.");
    return nullptr;
  }
  plugIn->transmit = false;
  while (ready) {
    if (!QelAudioFrameRepacketizerFillAudioFrame(&plugIn->frameRepacketizer, &plugIn->speexFrame, &ready)) {
      SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to output frame from the repacketizer.");
      return nullptr;
    }
    plugIn->pendingSamples += QelAudioFrameGetNumberOfSamples(&plugIn->speexFrame) / plugIn->channels;
    if (speex_encode_int(plugIn->encoder, reinterpret_cast<spx_int16_t*>(QelAudioFrameGetData(&plugIn->speexFrame)),
                         &plugIn->bits) != 0)
      plugIn->transmit = true;
  }
  if (speex_bits_nbytes(&plugIn->bits) > static_cast<int>(QEL_AUDIOCODEC_OUTPUT_CAPACITY)) {
    // Held-back frames that no packet can carry: dropped, while the pending
    // samples keep the timestamps moving past them.
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Warning, "dropping %d bytes of withheld frames", speex_bits_nbytes(&plugIn->bits));
    speex_bits_reset(&plugIn->bits);
    plugIn->transmit = false;
  }
  // Writing out marks the end of the stream in its last byte, which the next
  // frame packed would run into: a withheld packet's stream stays unwritten.
  if (plugIn->transmit) {
    const int written = speex_bits_write(&plugIn->bits, reinterpret_cast<char*>(bytes),
                                         static_cast<int>(QEL_AUDIOCODEC_OUTPUT_CAPACITY));
    QelAudioCodecOutputEnd(&plugIn->output, written);
  }
  spx_int32_t bitRate = 0;
  if (speex_encoder_ctl(plugIn->encoder, SPEEX_GET_BITRATE, &bitRate) == 0 && bitRate > 0)
    plugIn->currentBitRate.store(static_cast<QelUint>(bitRate), std::memory_order_relaxed);
  return &plugIn->output;
}

bool SpeexEncoderSendReady(SpeexEncoderPlugIn* plugIn, QelBool ready, const char* fillError) {
  while (ready) {
    if (!QelAudioFrameRepacketizerFillAudioFrame(&plugIn->packetRepacketizer, &plugIn->wireFrame, &ready)) {
      SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "%s", fillError);
      return false;
    }
    QelDataBuffer* packet = SpeexEncoderEncode(plugIn);
    if (packet == nullptr) return false;
    if (!plugIn->transmit) continue;
    QelEncodedFrameInfo info;
    QelEncodedFrameInfoConstruct(&info, plugIn->lastPacketSamples.load(std::memory_order_relaxed), false,
                                 QelMediaFrameGetTimestamp(&plugIn->wireFrame));
    QelEncoderPlugInSendEncodedFrame(&plugIn->head, packet, &info, plugIn->sendContext, false);
    speex_bits_reset(&plugIn->bits);
    plugIn->lastPacketSamples.store(plugIn->pendingSamples, std::memory_order_relaxed);
    plugIn->pendingSamples = 0;
  }
  return true;
}

bool SpeexEncoderProcessPacketIntervalChange(SpeexEncoderPlugIn* plugIn) {
  QelBool ready = false;
  if (!QelAudioFrameRepacketizerSetFrameInterval(&plugIn->packetRepacketizer, plugIn->packetInterval, &ready)) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to set repacketizer packet interval.\n");
    plugIn->invalid = true;
    return false;
  }
  QelMediaFormat format = SpeexEncoderIn16();
  const QelInt rebuilt = QelAudioFrameReconstruct(&plugIn->wireFrame, &format, plugIn->samplesPerPacket,
                                                  plugIn->sampleRate, plugIn->channels);
  QelMediaFormatDestruct(&format);
  if (rebuilt == QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error,
                      "unable to reconstruct wire frame mid call after change packetization rate call.");
    plugIn->invalid = true;
    return false;
  }
  return SpeexEncoderSendReady(plugIn, ready, "unable to fill frame repacketizer.");
}

QelBool SpeexEncoderSendFrame(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* media) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  QelAudioEncoderActivityMark(&plugIn->activity);
  QelAudioFrame frame;
  if (QelAudioFrameConstructFromMediaFrame(&frame, media) == nullptr) return false;
  QelBool result = false;
  QelBool ready = false;
  if (plugIn->invalid) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error,
                      "invalid object flag is set on the SPEEX plugin, the plugin can't encode/process data.");
  } else if (QelAudioFrameGetNumberOfSamples(&plugIn->wireFrame) != plugIn->samplesPerPacket &&
             !SpeexEncoderProcessPacketIntervalChange(plugIn) && plugIn->invalid) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Warning, "problem processing packet interval change.");
  } else if (!QelAudioFrameRepacketizerInputAudioFrame(&plugIn->packetRepacketizer, &frame, &ready)) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to input frame to repacketizer.");
  } else {
    result = SpeexEncoderSendReady(plugIn, ready, "Unable to output frame from repacketizer.");
  }
  QelAudioFrameDestruct(&frame);
  return result;
}

QelUint SpeexEncoderRate(QelCodecPlugInInstance* instance) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  if (!plugIn->transmit) return 0;
  return QelAudioEncoderHeaderOverhead(plugIn->sampleRate, plugIn->lastPacketSamples.load(std::memory_order_relaxed)) +
         plugIn->currentBitRate.load(std::memory_order_relaxed);
}

void SpeexEncoderBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  *minimum = QelAudioEncoderActivityIsIdle(&plugIn->activity) ? 0 : SpeexEncoderRate(instance);
  *maximum = *minimum;
}

void SpeexEncoderSetTargetBitRate(QelCodecPlugInInstance* instance, QelUint bitRate) {
  SpeexEncoderFrom(instance)->targetBitRate = bitRate;
}

void SpeexEncoderDestroy(QelCodecPlugInInstance* instance) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  if (!QelAudioFrameIsEmpty(&plugIn->speexFrame)) QelAudioFrameDestruct(&plugIn->speexFrame);
  if (!QelAudioFrameIsEmpty(&plugIn->wireFrame)) QelAudioFrameDestruct(&plugIn->wireFrame);
  if (plugIn->frameRepacketizerBuilt) QelAudioFrameRepacketizerDestruct(&plugIn->frameRepacketizer);
  if (plugIn->packetRepacketizerBuilt) QelAudioFrameRepacketizerDestruct(&plugIn->packetRepacketizer);
  if (plugIn->encoder != nullptr) speex_encoder_destroy(plugIn->encoder);
  if (plugIn->bitsBuilt) speex_bits_destroy(&plugIn->bits);
  if (plugIn->output.storage != nullptr) QelDataBufferDestruct(&plugIn->output);
  plugIn->activity.~QelAudioEncoderActivity();
  QelAudioEncoderPlugInDelete(instance, sizeof(SpeexEncoderPlugIn), allocator);
}

bool SpeexEncoderConstructSpeex(SpeexEncoderPlugIn* plugIn) {
  speex_bits_init(&plugIn->bits);
  plugIn->bitsBuilt = true;
  plugIn->encoder = speex_encoder_init(plugIn->mode);
  if (plugIn->encoder == nullptr) return false;
  int frameSize = 0;
  if (speex_encoder_ctl(plugIn->encoder, SPEEX_GET_FRAME_SIZE, &frameSize) != 0 || frameSize <= 0) return false;
  plugIn->frameDuration = static_cast<QelUint>(frameSize) * 1000 / plugIn->sampleRate;
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_QUALITY, &plugIn->quality);
  int tuning = kSpeexEncoderVoicePlcTuning;
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_PLC_TUNING, &tuning);
  return true;
}

QelCodecPlugInInstance* SpeexEncoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                           QelEncoderPlugInOwner* sender, void* sendContext, QelAllocator* allocator) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  if (codec->object->channels != 1) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Speex encoder can't work with %u channels.", codec->object->channels);
    return nullptr;
  }
  const SpeexMode* mode = QelSpeexModeForRate(codec->object->clockRate);
  if (mode == nullptr) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Speex encoder can't work with sample rate: %u.", codec->object->clockRate);
    return nullptr;
  }
  auto* plugIn = reinterpret_cast<SpeexEncoderPlugIn*>(QelAudioEncoderPlugInNew(
      sizeof(SpeexEncoderPlugIn), QelSpeexEncoderPlugInGetFunctions(), codec, sender, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  new (&plugIn->activity) QelAudioEncoderActivity;
  QelAudioEncoderActivityConstruct(&plugIn->activity);
  plugIn->currentBitRate.store(0);
  plugIn->transmit.store(false);
  plugIn->lastPacketSamples.store(0);
  plugIn->sendContext = sendContext;
  plugIn->mode = mode;
  plugIn->channels = 1;
  plugIn->sampleRate = codec->object->clockRate;
  plugIn->quality = kSpeexEncoderVoiceQuality;
  plugIn->packetInterval = kSpeexEncoderInitialInterval;
  bool built =
      QelAudioCodecOutputConstruct(&plugIn->output, allocator) != nullptr && SpeexEncoderConstructSpeex(plugIn);
  if (built) {
    plugIn->samplesPerFrame = plugIn->sampleRate * plugIn->frameDuration / 1000;
    plugIn->samplesPerPacket = plugIn->packetInterval * plugIn->sampleRate / 1000;
    plugIn->frameRepacketizerBuilt =
        SpeexEncoderBuildRepacketizer(plugIn, &plugIn->frameRepacketizer, plugIn->frameDuration);
    plugIn->packetRepacketizerBuilt =
        plugIn->frameRepacketizerBuilt &&
        SpeexEncoderBuildRepacketizer(plugIn, &plugIn->packetRepacketizer, plugIn->packetInterval);
    built = plugIn->packetRepacketizerBuilt &&
            SpeexEncoderBuildFrame(plugIn, &plugIn->speexFrame, plugIn->samplesPerFrame) &&
            SpeexEncoderBuildFrame(plugIn, &plugIn->wireFrame, plugIn->samplesPerPacket);
  }
  if (!built) {
    SpeexEncoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

QelEncoderPlugInFunctions SpeexEncoderFunctions() {
  QelEncoderPlugInFunctions functions = QelAudioEncoderPlugInFunctionsDefault();
  functions.construct = SpeexEncoderCreate;
  functions.destruct = SpeexEncoderDestroy;
  functions.sendFrame = SpeexEncoderSendFrame;
  functions.setTargetBitRate = SpeexEncoderSetTargetBitRate;
  functions.getNominalBitRate = SpeexEncoderRate;
  functions.getPreferredBitRate = SpeexEncoderRate;
  functions.getBitRateRange = SpeexEncoderBitRateRange;
  functions.setPacketInterval = QelSpeexEncoderPlugInSetPacketInterval;
  functions.setDiscontinuousTransmission = QelSpeexEncoderPlugInSetDiscontinuousTransmission;
  functions.setProperties = QelSpeexEncoderPlugInSetProperties;
  return functions;
}

const QelEncoderPlugInFunctions kSpeexEncoderFunctions = SpeexEncoderFunctions();

}  // namespace

const QelEncoderPlugInFunctions* QelSpeexEncoderPlugInGetFunctions(void) { return &kSpeexEncoderFunctions; }

QelBool QelSpeexEncoderPlugInSetPacketInterval(QelCodecPlugInInstance* instance, QelUint milliseconds) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  if (milliseconds != 20 && milliseconds != 40 && milliseconds != 60 && milliseconds != 80) {
    SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Error, "Accepted packetization rates are 20, 40, 60, 80ms.");
    return false;
  }
  plugIn->packetInterval = milliseconds;
  plugIn->samplesPerPacket = plugIn->channels * plugIn->sampleRate * milliseconds / 1000;
  return true;
}

QelBool QelSpeexEncoderPlugInSetDiscontinuousTransmission(QelCodecPlugInInstance* instance, QelBool on) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  spx_int32_t value = on ? 1 : 0;
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_VAD, &value);
  return speex_encoder_ctl(plugIn->encoder, SPEEX_SET_DTX, &value) == 0;
}

QelBool QelSpeexEncoderPlugInSetProperties(QelCodecPlugInInstance* instance, const QelProperties* properties) {
  SpeexEncoderPlugIn* plugIn = SpeexEncoderFrom(instance);
  const QelAudioCodecSignalType signal =
      QelAudioCodecReadSignalType(properties, QelAudioCodecLogCategory(QEL_AUDIOCODECLOG_SpeexEncoderPlugIn));
  if (signal != QEL_AUDIOCODEC_SIGNAL_Voice && signal != QEL_AUDIOCODEC_SIGNAL_Other) return false;
  const bool voice = signal == QEL_AUDIOCODEC_SIGNAL_Voice;
  plugIn->quality = voice ? kSpeexEncoderVoiceQuality : 10;
  int tuning = voice ? kSpeexEncoderVoicePlcTuning : 0;
  spx_int32_t bitRate = voice ? 29600 : 42200;
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_QUALITY, &plugIn->quality);
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_PLC_TUNING, &tuning);
  speex_encoder_ctl(plugIn->encoder, SPEEX_SET_BITRATE, &bitRate);
  SPEEX_ENCODER_LOG(QEL_LOGLEVEL_Info, "signalType property set to %s.", voice ? "voice" : "other");
  return true;
}
