#include "AudioCodecs/QelOpusEncoderPlugIn.h"

#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/Private/QelAudioCodecLog.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"

#include <opus.h>

namespace {

#define OPUS_ENCODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_OpusEncoderPlugIn, __VA_ARGS__)

constexpr QelUint kOpusEncoderRtpRate = 48000;
constexpr QelInt kOpusEncoderInitialBitRate = 24000;
constexpr QelUint kOpusEncoderInitialInterval = 40;
constexpr QelInt kOpusEncoderComplexity = 5;
constexpr QelUint kOpusEncoderMinBitRate = 500;
constexpr QelUint kOpusEncoderMaxBitRate = 512000;
constexpr QelUint kOpusEncoderRangeMinimum = 6000;
constexpr QelUint kOpusEncoderPreferredPerChannel = 24000;
// Packets this short carry no audio: libopus's discontinuous transmission.
constexpr int kOpusEncoderLongestDtxPacket = 2;

struct OpusEncoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  // Guards the libopus state and the fields the rate slots read and write.
  QelMutex codecLock;
  OpusEncoder* encoder;
  QelBool sendFlag;
  QelDataBuffer output;
  QelUint sampleRate;
  QelUint channels;
  QelAudioFrameRepacketizer repacketizer;
  QelAudioFrame wireFrame;
  QelUint packetInterval;
  QelUint samplesPerPacket;  // over all channels
  QelBool invalid;
  QelBool repacketizerInvalid;
  QelInt currentBitRate;
  QelInt targetBitRate;
  QelInt complexity;
  QelUint lastPacketSamples;  // per channel
  QelAudioEncoderActivity activity;
  QelBool markerPending;
  void* sendContext;
  // What slots 28 and 29 chose, kept for a state rebuilt on a channel change.
  QelInt dtx;
  QelInt signal;
};

OpusEncoderPlugIn* OpusEncoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<OpusEncoderPlugIn*>(instance);
}

bool OpusEncoderRateSupported(QelUint rate) {
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

void OpusEncoderControl(int result, const char* warning) {
  if (result != OPUS_OK) OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning, "%s", warning);
}

// Creates and configures the libopus state for the current channel count;
// called with the codec lock held.
bool OpusEncoderConstructOpus(OpusEncoderPlugIn* plugIn) {
  int error = OPUS_OK;
  plugIn->encoder = opus_encoder_create(static_cast<opus_int32>(plugIn->sampleRate), static_cast<int>(plugIn->channels),
                                        OPUS_APPLICATION_VOIP, &error);
  if (plugIn->encoder == nullptr) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to create Opus encoder with error %d", error);
    return false;
  }
  OpusEncoder* encoder = plugIn->encoder;
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(plugIn->signal)), "OPUS_SET_SIGNAL request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_BITRATE(plugIn->currentBitRate)),
                     "OPUS_SET_BITRATE request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_VBR(1)), "OPUS_SET_VBR request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1)), "OPUS_SET_INBAND_FEC request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(plugIn->complexity)),
                     "OPUS_SET_COMPLEXITY request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(0)), "OPUS_PACKET_LOSS_PERC request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(1)), "OPUS_VBR_CONSTRAINT request failed");
  OpusEncoderControl(opus_encoder_ctl(encoder, OPUS_SET_DTX(plugIn->dtx)), "OPUS_SET_DTX request failed");
  return true;
}

bool OpusEncoderConstructRepacketizer(OpusEncoderPlugIn* plugIn) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
  const bool built =
      QelAudioFrameRepacketizerConstruct(&plugIn->repacketizer, &format, plugIn->sampleRate, plugIn->channels,
                                         plugIn->packetInterval, plugIn->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  return built;
}

QelUint OpusEncoderSamplesPerPacket(const OpusEncoderPlugIn* plugIn, QelUint interval) {
  return plugIn->channels * plugIn->sampleRate * interval / 1000;
}

// Encodes the wire frame into the output; the send flag says whether the
// packet is worth sending. Null when the output cannot be written.
QelDataBuffer* OpusEncoderEncode(OpusEncoderPlugIn* plugIn) {
  const QelUint channels = QelAudioFrameGetNumberOfChannels(&plugIn->wireFrame);
  const int samplesPerChannel = static_cast<int>(QelAudioFrameGetNumberOfSamples(&plugIn->wireFrame) / channels);
  QelUint8* bytes = QelAudioCodecOutputBegin(&plugIn->output);
  if (bytes == nullptr) return nullptr;
  plugIn->sendFlag = false;
  qel::MutexLock lock(&plugIn->codecLock);
  const int result =
      opus_encode_float(plugIn->encoder, reinterpret_cast<const float*>(QelAudioFrameGetData(&plugIn->wireFrame)),
                        samplesPerChannel, bytes, static_cast<opus_int32>(QEL_AUDIOCODEC_OUTPUT_CAPACITY));
  if (result < 0) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Error %d while encoding.", result);
    return &plugIn->output;
  }
  if (result <= kOpusEncoderLongestDtxPacket) {
    plugIn->markerPending = true;
  } else {
    plugIn->sendFlag = true;
  }
  QelAudioCodecOutputEnd(&plugIn->output, result);
  opus_int32 bitRate = 0;
  if (opus_encoder_ctl(plugIn->encoder, OPUS_GET_BITRATE(&bitRate)) == OPUS_OK && bitRate > 0)
    plugIn->currentBitRate = bitRate;
  return &plugIn->output;
}

// Encodes and sends every packet the repacketizer holds. The first packet
// sent after withheld ones carries the marker.
bool OpusEncoderSendReady(OpusEncoderPlugIn* plugIn, bool ready, const char* fillError) {
  while (ready) {
    QelBool more = false;
    if (!QelAudioFrameRepacketizerFillAudioFrame(&plugIn->repacketizer, &plugIn->wireFrame, &more)) {
      OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "%s", fillError);
      return false;
    }
    ready = more;
    const QelUint wireRate = QelAudioFrameGetSampleRate(&plugIn->wireFrame);
    QelUint increment;
    {
      qel::MutexLock lock(&plugIn->codecLock);
      increment = plugIn->lastPacketSamples * kOpusEncoderRtpRate / wireRate;
    }
    QelDataBuffer* packet = OpusEncoderEncode(plugIn);
    if (packet == nullptr) {
      OPUS_ENCODER_LOG(QEL_LOGLEVEL_Debug, "Opus codec return an error, not sending frame.");
      return false;
    }
    if (!plugIn->sendFlag) {
      OPUS_ENCODER_LOG(QEL_LOGLEVEL_Debug, "DTX frame not sending.");
      continue;
    }
    QelEncodedFrameInfo info;
    QelEncodedFrameInfoConstruct(&info, increment, plugIn->markerPending,
                                 QelMediaFrameGetTimestamp(&plugIn->wireFrame));
    plugIn->markerPending = false;
    QelEncoderPlugInSendEncodedFrame(&plugIn->head, packet, &info, plugIn->sendContext, false);
    qel::MutexLock lock(&plugIn->codecLock);
    plugIn->lastPacketSamples =
        QelAudioFrameGetNumberOfSamples(&plugIn->wireFrame) / QelAudioFrameGetNumberOfChannels(&plugIn->wireFrame);
  }
  return true;
}

bool OpusEncoderProcessPacketIntervalChange(OpusEncoderPlugIn* plugIn) {
  QelBool ready = false;
  if (!QelAudioFrameRepacketizerSetFrameInterval(&plugIn->repacketizer, plugIn->packetInterval, &ready)) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Unable to set repacketizer packet interval.\n");
    plugIn->invalid = true;
    return false;
  }
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
  const QelInt rebuilt = QelAudioFrameReconstruct(&plugIn->wireFrame, &format, plugIn->samplesPerPacket,
                                                  plugIn->sampleRate, plugIn->channels);
  QelMediaFormatDestruct(&format);
  if (rebuilt == QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error,
                     "unable to reconstruct wire frame mid call after change packetization rate call.");
    plugIn->invalid = true;
    return false;
  }
  return OpusEncoderSendReady(plugIn, ready, "unable to fill frame repacketizer.");
}

// Rebuilds the libopus state and the repacketizer for a new channel count.
bool OpusEncoderChangeChannels(OpusEncoderPlugIn* plugIn, QelUint channels) {
  if (channels != 1 && channels != 2) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "opus can only encode 1 or 2 channel data.");
    plugIn->invalid = true;
    return false;
  }
  {
    qel::MutexLock lock(&plugIn->codecLock);
    plugIn->channels = channels;
    plugIn->samplesPerPacket = OpusEncoderSamplesPerPacket(plugIn, plugIn->packetInterval);
    opus_encoder_destroy(plugIn->encoder);
    plugIn->encoder = nullptr;
    if (!OpusEncoderConstructOpus(plugIn)) {
      OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error,
                       "unable to construct opus encoder mid call after number of channels change.");
      return false;
    }
    if (plugIn->targetBitRate > 0) opus_encoder_ctl(plugIn->encoder, OPUS_SET_BITRATE(plugIn->targetBitRate));
  }
  QelAudioFrameRepacketizerDestruct(&plugIn->repacketizer);
  if (!OpusEncoderConstructRepacketizer(plugIn)) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error,
                     "unable to construct frame repacketizer mid call after number of channels change.");
    plugIn->repacketizerInvalid = true;
    return false;
  }
  return true;
}

QelBool OpusEncoderProcessFrame(OpusEncoderPlugIn* plugIn, const QelAudioFrame* frame) {
  if (plugIn->invalid || plugIn->repacketizerInvalid || plugIn->encoder == nullptr) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error,
                     "invalid object flag is set on the OPUS plugin, the plugin can't encode/process data.");
    return false;
  }
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  if (channels != plugIn->channels && !OpusEncoderChangeChannels(plugIn, channels)) return false;
  // A channel change may keep the sample count (20 ms stereo, 40 ms mono): the
  // wire frame is reshaped whenever either differs.
  const bool reshape = QelAudioFrameGetNumberOfSamples(&plugIn->wireFrame) != plugIn->samplesPerPacket ||
                       QelAudioFrameGetNumberOfChannels(&plugIn->wireFrame) != plugIn->channels;
  if (reshape && !OpusEncoderProcessPacketIntervalChange(plugIn)) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning, "problem processing packet interval change.");
    if (plugIn->invalid) return false;
  }
  QelBool ready = false;
  if (!QelAudioFrameRepacketizerInputAudioFrame(&plugIn->repacketizer, frame, &ready)) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "problem inserting data into repacketizer.");
    return false;
  }
  return OpusEncoderSendReady(plugIn, ready, "problem outputting data from the repacketizer.");
}

QelBool OpusEncoderSendFrame(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* media) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  QelAudioEncoderActivityMark(&plugIn->activity);
  QelAudioFrame frame;
  if (QelAudioFrameConstructFromMediaFrame(&frame, media) == nullptr) return false;
  const QelBool result = OpusEncoderProcessFrame(plugIn, &frame);
  QelAudioFrameDestruct(&frame);
  return result;
}

QelUint OpusEncoderOverhead(const OpusEncoderPlugIn* plugIn) {
  return QelAudioEncoderHeaderOverhead(plugIn->sampleRate, plugIn->lastPacketSamples);
}

void OpusEncoderDestroy(QelCodecPlugInInstance* instance) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  if (!QelAudioFrameIsEmpty(&plugIn->wireFrame)) QelAudioFrameDestruct(&plugIn->wireFrame);
  if (!plugIn->repacketizerInvalid) QelAudioFrameRepacketizerDestruct(&plugIn->repacketizer);
  if (plugIn->encoder != nullptr) opus_encoder_destroy(plugIn->encoder);
  QelDataBufferDestruct(&plugIn->output);
  QelMutexDestruct(&plugIn->codecLock);
  plugIn->activity.~QelAudioEncoderActivity();
  QelAudioEncoderPlugInDelete(instance, sizeof(OpusEncoderPlugIn), allocator);
}

QelCodecPlugInInstance* OpusEncoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                          QelEncoderPlugInOwner* sender, void* sendContext, QelAllocator* allocator) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  if (codec->object->channels != 1 && codec->object->channels != 2) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Opus encoder can't work with %u channels.", codec->object->channels);
    return nullptr;
  }
  if (!OpusEncoderRateSupported(codec->object->clockRate)) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Opus encoder can't work with sample rate: %u.", codec->object->clockRate);
    return nullptr;
  }
  auto* plugIn = reinterpret_cast<OpusEncoderPlugIn*>(QelAudioEncoderPlugInNew(
      sizeof(OpusEncoderPlugIn), QelOpusEncoderPlugInGetFunctions(), codec, sender, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  new (&plugIn->activity) QelAudioEncoderActivity;
  QelAudioEncoderActivityConstruct(&plugIn->activity);
  plugIn->complexity = kOpusEncoderComplexity;
  plugIn->dtx = 1;
  plugIn->signal = OPUS_SIGNAL_VOICE;
  plugIn->sendFlag = true;
  plugIn->markerPending = true;
  plugIn->sendContext = sendContext;
  plugIn->channels = 1;
  plugIn->sampleRate = codec->object->clockRate;
  plugIn->currentBitRate = kOpusEncoderInitialBitRate;
  plugIn->packetInterval = kOpusEncoderInitialInterval;
  plugIn->samplesPerPacket = OpusEncoderSamplesPerPacket(plugIn, plugIn->packetInterval);
  // Until each part exists, destruction must not touch it.
  plugIn->repacketizerInvalid = true;
  const bool lock = QelMutexConstruct(&plugIn->codecLock) != nullptr;
  if (!lock) {
    QelAudioEncoderPlugInDelete(&plugIn->head, sizeof(OpusEncoderPlugIn), allocator);
    return nullptr;
  }
  bool built = QelAudioCodecOutputConstruct(&plugIn->output, allocator) != nullptr;
  if (built) {
    qel::MutexLock guard(&plugIn->codecLock);
    built = OpusEncoderConstructOpus(plugIn);
  }
  if (built) {
    built = OpusEncoderConstructRepacketizer(plugIn);
    plugIn->repacketizerInvalid = !built;
  }
  if (built) {
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
    built = QelAudioFrameConstruct(&plugIn->wireFrame, &format, nullptr, plugIn->samplesPerPacket * 4,
                                   plugIn->samplesPerPacket, plugIn->sampleRate, plugIn->channels, nullptr,
                                   allocator) != nullptr;
    QelMediaFormatDestruct(&format);
  }
  if (!built) {
    OpusEncoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

QelEncoderPlugInFunctions OpusEncoderFunctions() {
  QelEncoderPlugInFunctions functions = QelAudioEncoderPlugInFunctionsDefault();
  functions.construct = OpusEncoderCreate;
  functions.destruct = OpusEncoderDestroy;
  functions.sendFrame = OpusEncoderSendFrame;
  functions.setTargetBitRate = QelOpusEncoderPlugInSetTargetBitRate;
  functions.getNominalBitRate = QelOpusEncoderPlugInGetNominalBitRate;
  functions.getPreferredBitRate = QelOpusEncoderPlugInGetPreferredBitRate;
  functions.getBitRateRange = QelOpusEncoderPlugInGetBitRateRange;
  functions.setPacketInterval = QelOpusEncoderPlugInSetPacketInterval;
  functions.setDiscontinuousTransmission = QelOpusEncoderPlugInSetDiscontinuousTransmission;
  functions.setProperties = QelOpusEncoderPlugInSetProperties;
  return functions;
}

const QelEncoderPlugInFunctions kOpusEncoderFunctions = OpusEncoderFunctions();

}  // namespace

const QelEncoderPlugInFunctions* QelOpusEncoderPlugInGetFunctions(void) { return &kOpusEncoderFunctions; }

void QelOpusEncoderPlugInSetTargetBitRate(QelCodecPlugInInstance* instance, QelUint bitRate) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  if (bitRate == 0) return;
  qel::MutexLock lock(&plugIn->codecLock);
  const QelUint overhead = OpusEncoderOverhead(plugIn);
  if (bitRate < overhead) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning,
                     "Invalid target Opus bitrate: %u, less than header overhead estimated at %u bps", bitRate,
                     overhead);
    return;
  }
  const QelUint net = bitRate - overhead;
  if (net < kOpusEncoderMinBitRate || net > kOpusEncoderMaxBitRate) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning,
                     "Invalid target Opus bitrate: %u (%u including %u header overhead), accepted values are between "
                     "%u and %u bits per second.",
                     net, bitRate, overhead, kOpusEncoderMinBitRate, kOpusEncoderMaxBitRate);
    return;
  }
  OPUS_ENCODER_LOG(QEL_LOGLEVEL_Info, "Opus plug-in target bit rate set to %u (%u including %u header overhead) (bps)",
                   net, bitRate, overhead);
  plugIn->targetBitRate = static_cast<QelInt>(net);
  if (plugIn->encoder != nullptr) opus_encoder_ctl(plugIn->encoder, OPUS_SET_BITRATE(plugIn->targetBitRate));
}

QelUint QelOpusEncoderPlugInGetNominalBitRate(QelCodecPlugInInstance* instance) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  qel::MutexLock lock(&plugIn->codecLock);
  const QelUint rate = OpusEncoderOverhead(plugIn) + static_cast<QelUint>(plugIn->currentBitRate);
  OPUS_ENCODER_LOG(QEL_LOGLEVEL_Info, "Opus encoder plug-in reporting nominal bit rate of %d bps",
                   static_cast<int>(rate));
  return rate;
}

QelUint QelOpusEncoderPlugInGetPreferredBitRate(QelCodecPlugInInstance* instance) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  qel::MutexLock lock(&plugIn->codecLock);
  const QelUint rate = OpusEncoderOverhead(plugIn) + plugIn->channels * kOpusEncoderPreferredPerChannel;
  OPUS_ENCODER_LOG(QEL_LOGLEVEL_Info, "Opus encoder plug-in reporting preferred bit rate of %d bps",
                   static_cast<int>(rate));
  return rate;
}

void QelOpusEncoderPlugInGetBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  if (QelAudioEncoderActivityIsIdle(&plugIn->activity)) {
    *minimum = 0;
    *maximum = 0;
  } else {
    qel::MutexLock lock(&plugIn->codecLock);
    const QelUint overhead = OpusEncoderOverhead(plugIn);
    *minimum = overhead + kOpusEncoderRangeMinimum;
    *maximum = overhead + kOpusEncoderMaxBitRate;
  }
  OPUS_ENCODER_LOG(QEL_LOGLEVEL_Info, "Opus encoder plug-in reporting bit rate range of %d - %d bps",
                   static_cast<int>(*minimum), static_cast<int>(*maximum));
}

QelBool QelOpusEncoderPlugInSetPacketInterval(QelCodecPlugInInstance* instance, QelUint milliseconds) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  if (milliseconds != 10 && milliseconds != 20 && milliseconds != 40 && milliseconds != 60) {
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Error, "Accepted packetization rates are 10, 20, 40, 60ms.");
    return false;
  }
  plugIn->packetInterval = milliseconds;
  plugIn->samplesPerPacket = OpusEncoderSamplesPerPacket(plugIn, milliseconds);
  return true;
}

QelBool QelOpusEncoderPlugInSetDiscontinuousTransmission(QelCodecPlugInInstance* instance, QelBool on) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  qel::MutexLock lock(&plugIn->codecLock);
  plugIn->dtx = on ? 1 : 0;
  if (plugIn->encoder == nullptr || opus_encoder_ctl(plugIn->encoder, OPUS_SET_DTX(plugIn->dtx)) != OPUS_OK)
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning, "OPUS_SET_DTX request failed");
  return true;
}

QelBool QelOpusEncoderPlugInSetProperties(QelCodecPlugInInstance* instance, const QelProperties* properties) {
  OpusEncoderPlugIn* plugIn = OpusEncoderFrom(instance);
  const QelAudioCodecSignalType signal =
      QelAudioCodecReadSignalType(properties, QelAudioCodecLogCategory(QEL_AUDIOCODECLOG_OpusEncoderPlugIn));
  if (signal != QEL_AUDIOCODEC_SIGNAL_Voice && signal != QEL_AUDIOCODEC_SIGNAL_Other) return false;
  const bool voice = signal == QEL_AUDIOCODEC_SIGNAL_Voice;
  qel::MutexLock lock(&plugIn->codecLock);
  plugIn->signal = voice ? OPUS_SIGNAL_VOICE : OPUS_SIGNAL_MUSIC;
  plugIn->dtx = voice ? 1 : 0;
  if (plugIn->encoder == nullptr || opus_encoder_ctl(plugIn->encoder, OPUS_SET_SIGNAL(plugIn->signal)) != OPUS_OK)
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning, "OPUS_SET_SIGNAL request failed");
  if (plugIn->encoder == nullptr || opus_encoder_ctl(plugIn->encoder, OPUS_SET_DTX(plugIn->dtx)) != OPUS_OK)
    OPUS_ENCODER_LOG(QEL_LOGLEVEL_Warning, "OPUS_SET_DTX request failed");
  OPUS_ENCODER_LOG(QEL_LOGLEVEL_Info, "signalType property set to %s.", voice ? "voice" : "other");
  return true;
}
