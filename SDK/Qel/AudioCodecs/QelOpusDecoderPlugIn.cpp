#include "AudioCodecs/QelOpusDecoderPlugIn.h"

#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/Private/QelAudioCodecLog.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"

#include <opus.h>

namespace {

#define OPUS_DECODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_OpusDecoderPlugIn, __VA_ARGS__)

// Opus RTP timestamps always run at 48 kHz.
constexpr QelUint kOpusDecoderRtpRate = 48000;
// 120 ms at 48 kHz, the longest packet Opus can carry.
constexpr QelInt kOpusDecoderMaxPacketSamples = 5760;
// At most half a second of audio is concealed before a received packet.
constexpr QelUint kOpusDecoderMaxConcealedSamples = 24000;

enum OpusDecoderMethod { kOpusDecodeNormal = 0, kOpusDecodeConceal = 1, kOpusDecodeFec = 2 };

struct OpusDecoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint channels;
  OpusDecoder* decoder;
  QelBool factoryPresent;
  QelAudioFrameFactory factory;
  QelUint factoryFrameSize;  // over all channels
  QelAudioSequenceTracker sequence;
  QelUint expectedTimestamp;
  void* context;
  QelString name;
};

OpusDecoderPlugIn* OpusDecoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<OpusDecoderPlugIn*>(instance);
}
const char* OpusDecoderName(const OpusDecoderPlugIn* plugIn) { return QelStringCStr(&plugIn->name); }

bool OpusDecoderRateSupported(QelUint rate) {
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

// Samples per channel of the packet at `rate`; 0 for a packet libopus cannot
// count or one longer than 120 ms, so that no caller sizes or divides by it.
QelUint OpusDecoderPacketSamples(const QelDataBuffer* bytes, QelUint rate) {
  if (bytes->length == 0) return 0;
  const int samples =
      opus_packet_get_nb_samples(bytes->data, static_cast<opus_int32>(bytes->length), static_cast<opus_int32>(rate));
  const QelInt limit = kOpusDecoderMaxPacketSamples / static_cast<QelInt>(kOpusDecoderRtpRate / rate);
  return samples <= 0 || samples > limit ? 0 : static_cast<QelUint>(samples);
}

bool OpusDecoderEnsureFactory(OpusDecoderPlugIn* plugIn, QelUint frameSize) {
  if (plugIn->factoryPresent && frameSize == plugIn->factoryFrameSize) return true;
  if (plugIn->factoryPresent) QelAudioFrameFactoryDestruct(&plugIn->factory);
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
  plugIn->factoryPresent =
      QelAudioFrameFactoryConstruct(&plugIn->factory, plugIn->sampleRate, plugIn->channels, &format, frameSize,
                                    OpusDecoderName(plugIn), plugIn->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  if (!plugIn->factoryPresent) return false;
  plugIn->factoryFrameSize = frameSize;
  return true;
}

bool OpusDecoderDecode(OpusDecoderPlugIn* plugIn, const QelDataBuffer* bytes, QelUint timestamp,
                       OpusDecoderMethod method, bool discontinuity) {
  // Concealment gives the missing packet the received packet's duration.
  const QelUint samples = OpusDecoderPacketSamples(bytes, plugIn->sampleRate);
  if (samples == 0) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Unable to decode stream for %s: packet of no valid duration",
                     OpusDecoderName(plugIn));
    return false;
  }
  if (!OpusDecoderEnsureFactory(plugIn, plugIn->channels * samples)) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Decoder: %s, unable to construct frame factory.", OpusDecoderName(plugIn));
    return false;
  }
  QelAudioFrame* pooled = QelAudioFrameFactoryGetFrame(&plugIn->factory);
  if (pooled == nullptr) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Decoder: %s, unable to get frame from frame factory.",
                     OpusDecoderName(plugIn));
    return false;
  }
  QelAudioFrame frame;
  if (QelAudioFrameConstructCopy(&frame, pooled) == nullptr) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Decoder: %s, unable to construct copy frame.", OpusDecoderName(plugIn));
    return false;
  }
  const unsigned char* data = method == kOpusDecodeConceal ? nullptr : bytes->data;
  const opus_int32 length = method == kOpusDecodeConceal ? 0 : static_cast<opus_int32>(bytes->length);
  const int decoded =
      opus_decode_float(plugIn->decoder, data, length, reinterpret_cast<float*>(QelAudioFrameGetData(&frame)),
                        static_cast<int>(samples), method == kOpusDecodeFec ? 1 : 0);
  bool delivered = false;
  if (decoded < 0) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Unable to decode stream for %s with error %d", OpusDecoderName(plugIn),
                     decoded);
  } else {
    QelAudioFrameSetDiscontinuityBit(&frame, discontinuity);
    QelAudioDecoderPlugInDeliver(&plugIn->head, &frame, timestamp, plugIn->context, true,
                                 QelDecoderPlugInGetSpeechDetected(&plugIn->head));
    delivered = true;
  }
  QelAudioFrameDestruct(&frame);
  return delivered;
}

// Conceals the `missing` packets before the received one at `timestamp`, of
// `duration` ticks each: loss concealment, then the received packet's
// in-band correction data for the packet right before it.
void OpusDecoderRecoverMissingFrames(OpusDecoderPlugIn* plugIn, QelUint timestamp, QelUint missing, QelUint duration,
                                     const QelDataBuffer* bytes) {
  const QelUint samples = OpusDecoderPacketSamples(bytes, plugIn->sampleRate);
  const QelUint limit = kOpusDecoderMaxConcealedSamples / duration;
  const QelUint count = missing < limit ? missing : limit;
  QelUint concealed = 0;
  for (QelUint i = 0; i < count; ++i) {
    const QelUint at = timestamp - (count - i) * duration;
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Concealing %d samples with timestamp:%u", OpusDecoderName(plugIn),
                     static_cast<int>(samples), at);
    const OpusDecoderMethod method = count - i < 2 ? kOpusDecodeFec : kOpusDecodeConceal;
    if (OpusDecoderDecode(plugIn, bytes, at, method, false)) {
      QelDecoderPlugInAddConcealedFrames(&plugIn->head, 1);
      ++concealed;
    } else {
      OPUS_DECODER_LOG(QEL_LOGLEVEL_Info, "Unable to conceal packet for %s", OpusDecoderName(plugIn));
    }
  }
  OPUS_DECODER_LOG(QEL_LOGLEVEL_Warning, "%s %u packets missing, attempted to conceal %u, successfully concealed %u.",
                   OpusDecoderName(plugIn), missing, count, concealed);
}

void OpusDecoderDestroy(QelCodecPlugInInstance* instance) {
  OpusDecoderPlugIn* plugIn = OpusDecoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  if (plugIn->factoryPresent) QelAudioFrameFactoryDestruct(&plugIn->factory);
  QelStringDestruct(&plugIn->name);
  if (plugIn->decoder != nullptr) opus_decoder_destroy(plugIn->decoder);
  QelAudioDecoderPlugInDelete(instance, sizeof(OpusDecoderPlugIn), allocator);
}

QelCodecPlugInInstance* OpusDecoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                          QelDecoderPlugInOwner* receiver, void* context, QelAllocator* allocator) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  auto* plugIn = reinterpret_cast<OpusDecoderPlugIn*>(QelAudioDecoderPlugInNew(
      sizeof(OpusDecoderPlugIn), QelOpusDecoderPlugInGetFunctions(), codec, receiver, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->context = context;
  plugIn->decoder = nullptr;
  plugIn->factoryPresent = false;
  plugIn->factoryFrameSize = 0;
  plugIn->expectedTimestamp = 0;
  QelAudioSequenceTrackerConstruct(&plugIn->sequence);
  plugIn->channels = codec->object->channels;
  plugIn->sampleRate = codec->object->clockRate;
  if (QelAudioDecoderPlugInConstructName(&plugIn->name, &plugIn->head, "opus decoder plugin", allocator) == nullptr) {
    QelAudioDecoderPlugInDelete(&plugIn->head, sizeof(OpusDecoderPlugIn), allocator);
    return nullptr;
  }
  bool built = false;
  if (plugIn->channels != 1 && plugIn->channels != 2) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Opus decoder can't work with %u channels.", plugIn->channels);
  } else if (!OpusDecoderRateSupported(plugIn->sampleRate)) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Opus decoder can't work with sample rate: %u.", plugIn->sampleRate);
  } else {
    int error = OPUS_OK;
    plugIn->decoder =
        opus_decoder_create(static_cast<opus_int32>(plugIn->sampleRate), static_cast<int>(plugIn->channels), &error);
    if (plugIn->decoder == nullptr) {
      OPUS_DECODER_LOG(QEL_LOGLEVEL_Error, "Unable to create Opus with error %d", error);
    } else {
      built = OpusDecoderEnsureFactory(plugIn, plugIn->channels * plugIn->sampleRate * 10 / 1000);
    }
  }
  if (!built) {
    OpusDecoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

QelDecoderPlugInFunctions OpusDecoderFunctions() {
  QelDecoderPlugInFunctions functions = QelAudioDecoderPlugInFunctionsDefault();
  functions.construct = OpusDecoderCreate;
  functions.destruct = OpusDecoderDestroy;
  functions.receiveFrame = QelOpusDecoderPlugInReceiveFrame;
  return functions;
}

const QelDecoderPlugInFunctions kOpusDecoderFunctions = OpusDecoderFunctions();

}  // namespace

const QelDecoderPlugInFunctions* QelOpusDecoderPlugInGetFunctions(void) { return &kOpusDecoderFunctions; }

QelBool QelOpusDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                         const QelMediaPayload* payload) {
  OpusDecoderPlugIn* plugIn = OpusDecoderFrom(instance);
  const bool marker = packet->marker;
  if (marker) OPUS_DECODER_LOG(QEL_LOGLEVEL_Debug, "%s discontinuity bit set", OpusDecoderName(plugIn));
  const bool restart = !plugIn->sequence.tracking || marker;
  const QelUint16 expected = plugIn->sequence.expected;
  QelUint gap = 0;
  if (!QelAudioSequenceTrackerTake(&plugIn->sequence, packet->sequenceNumber, marker, &gap)) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Warning,
                     "%s Dropping an out of order packet: expected next RTP sequence number %u, received %u",
                     OpusDecoderName(plugIn), expected, packet->sequenceNumber);
    return false;
  }
  if (restart) plugIn->expectedTimestamp = packet->timestamp;
  const QelMediaPayloadEntry* entry =
      QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(payload), QelMediaPayloadTag("#PKT"));
  if (entry == nullptr) return false;
  const QelUint duration = OpusDecoderPacketSamples(&entry->data, kOpusDecoderRtpRate);
  if (duration == 0) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Warning, "%s Dropping a packet of no valid duration (%u bytes), sequence number %u",
                     OpusDecoderName(plugIn), entry->data.length, packet->sequenceNumber);
    return false;
  }
  bool discontinuity = marker;
  // How far this packet lies past where the sequence numbers put it, in serial
  // arithmetic so that the timestamp's wrap is no jump.
  const QelUint predicted = plugIn->expectedTimestamp + gap * duration;
  const auto ahead = static_cast<QelInt>(packet->timestamp - predicted);
  if (!marker && ahead > 0) {
    OPUS_DECODER_LOG(QEL_LOGLEVEL_Debug,
                     "%s: based on rtp timestamps is missing %u packets not reflected in the sequence numbers. Setting "
                     "marker bit.",
                     OpusDecoderName(plugIn), static_cast<QelUint>(ahead) / duration);
    discontinuity = true;
  }
  plugIn->expectedTimestamp = packet->timestamp + duration;
  if (gap > 0 && !discontinuity) {
    QelDecoderPlugInAddLostPackets(instance, gap);
    OpusDecoderRecoverMissingFrames(plugIn, packet->timestamp, gap, duration, &entry->data);
  }
  return OpusDecoderDecode(plugIn, &entry->data, packet->timestamp, kOpusDecodeNormal, discontinuity);
}
