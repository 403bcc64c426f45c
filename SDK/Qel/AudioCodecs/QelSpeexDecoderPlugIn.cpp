#include "AudioCodecs/QelSpeexDecoderPlugIn.h"

#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/Private/QelAudioCodecLog.h"
#include "AudioCodecs/Private/QelSpeexMode.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"

namespace {

#define SPEEX_DECODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_SpeexDecoderPlugIn, __VA_ARGS__)

constexpr QelUint kSpeexDecoderMaxConcealedFrames = 4;
constexpr QelUint kSpeexDecoderSpeechConcealedMilliseconds = 80;

struct SpeexDecoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint channels;
  const SpeexMode* mode;
  SpeexBits bits;
  void* decoder;
  QelUint frameSize;  // per channel
  QelUint samplesPerFrame;
  QelUint decodedEnd;
  QelUint concealmentCount;
  QelAudioSequenceTracker sequence;
  QelUint expectedTimestamp;
  QelUint lastPacketDuration;  // ticks the last packet's frames covered
  void* context;
  QelString name;
  QelBool factoryBuilt;
  QelAudioFrameFactory factory;
};

SpeexDecoderPlugIn* SpeexDecoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<SpeexDecoderPlugIn*>(instance);
}
const char* SpeexDecoderName(const SpeexDecoderPlugIn* plugIn) { return QelStringCStr(&plugIn->name); }

// A factory frame with one reference of the caller's in `frame`.
bool SpeexDecoderTakeFrame(SpeexDecoderPlugIn* plugIn, QelAudioFrame* frame) {
  QelAudioFrame* pooled = QelAudioFrameFactoryGetFrame(&plugIn->factory);
  if (pooled == nullptr) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Error, "unable to get frame from factory");
    return false;
  }
  if (QelAudioFrameConstructCopy(frame, pooled) == nullptr) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Error, "unable to construct copy audio frame");
    return false;
  }
  return true;
}

void SpeexDecoderDeliver(SpeexDecoderPlugIn* plugIn, const QelAudioFrame* frame, QelUint timestamp) {
  const bool speech =
      plugIn->concealmentCount <= plugIn->sampleRate * kSpeexDecoderSpeechConcealedMilliseconds / 1000 &&
      QelDecoderPlugInGetSpeechDetected(&plugIn->head);
  QelAudioDecoderPlugInDeliver(&plugIn->head, frame, timestamp, plugIn->context, true, speech);
}

bool SpeexDecoderConceal(SpeexDecoderPlugIn* plugIn, QelUint timestamp) {
  QelAudioFrame frame;
  if (!SpeexDecoderTakeFrame(plugIn, &frame)) return false;
  speex_decode_int(plugIn->decoder, nullptr, reinterpret_cast<spx_int16_t*>(QelAudioFrameGetData(&frame)));
  SpeexDecoderDeliver(plugIn, &frame, timestamp);
  QelAudioFrameDestruct(&frame);
  plugIn->concealmentCount -= plugIn->samplesPerFrame;
  return true;
}

// Decodes every frame of the packet; the decoded end moves past the last.
bool SpeexDecoderDecode(SpeexDecoderPlugIn* plugIn, const QelDataBuffer* bytes, QelUint timestamp, bool discontinuity) {
  speex_bits_reset(&plugIn->bits);
  speex_bits_read_from(&plugIn->bits, reinterpret_cast<const char*>(bytes->data), static_cast<int>(bytes->length));
  QelUint running = timestamp;
  for (;;) {
    QelAudioFrame frame;
    if (!SpeexDecoderTakeFrame(plugIn, &frame)) return false;
    const int result =
        speex_decode_int(plugIn->decoder, &plugIn->bits, reinterpret_cast<spx_int16_t*>(QelAudioFrameGetData(&frame)));
    if (result == 0) {
      QelAudioFrameSetDiscontinuityBit(&frame, discontinuity);
      SpeexDecoderDeliver(plugIn, &frame, running);
      running += plugIn->frameSize;
    }
    QelAudioFrameDestruct(&frame);
    if (result == -2) {
      SPEEX_DECODER_LOG(QEL_LOGLEVEL_Warning, "%s Corrupt Stream", SpeexDecoderName(plugIn));
      plugIn->decodedEnd = running;
      return false;
    }
    if (result != 0) break;
    // A frame that used no bits would loop for ever on a stream of nothing.
    if (speex_bits_remaining(&plugIn->bits) <= 0) break;
  }
  plugIn->decodedEnd = running;
  return true;
}

QelUint SpeexDecoderRecoverMissingFrames(SpeexDecoderPlugIn* plugIn, QelUint timestamp) {
  const QelUint missing = (timestamp - plugIn->decodedEnd) / plugIn->frameSize;
  if (missing < 1 || missing > kSpeexDecoderMaxConcealedFrames) return 0;
  QelUint concealed = 0;
  for (QelUint k = missing; k >= 1; --k) {
    plugIn->concealmentCount = k * plugIn->samplesPerFrame;
    const QelUint at = timestamp - k * plugIn->frameSize;
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Concealing %d samples with timestamp:%u", SpeexDecoderName(plugIn),
                      static_cast<int>(plugIn->samplesPerFrame), at);
    if (SpeexDecoderConceal(plugIn, at)) {
      QelDecoderPlugInAddConcealedFrames(&plugIn->head, 1);
      ++concealed;
    } else {
      SPEEX_DECODER_LOG(QEL_LOGLEVEL_Info, "Unable to conceal packet for %s", SpeexDecoderName(plugIn));
    }
  }
  return concealed;
}

void SpeexDecoderDestroy(QelCodecPlugInInstance* instance) {
  SpeexDecoderPlugIn* plugIn = SpeexDecoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  if (plugIn->factoryBuilt) QelAudioFrameFactoryDestruct(&plugIn->factory);
  QelStringDestruct(&plugIn->name);
  if (plugIn->decoder != nullptr) speex_decoder_destroy(plugIn->decoder);
  speex_bits_destroy(&plugIn->bits);
  QelAudioDecoderPlugInDelete(instance, sizeof(SpeexDecoderPlugIn), allocator);
}

QelCodecPlugInInstance* SpeexDecoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                           QelDecoderPlugInOwner* receiver, void* context, QelAllocator* allocator) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  auto* plugIn = reinterpret_cast<SpeexDecoderPlugIn*>(QelAudioDecoderPlugInNew(
      sizeof(SpeexDecoderPlugIn), QelSpeexDecoderPlugInGetFunctions(), codec, receiver, allocator));
  if (plugIn == nullptr) return nullptr;
  if (QelAudioDecoderPlugInConstructName(&plugIn->name, &plugIn->head, "speex decoder plugin", allocator) == nullptr) {
    QelAudioDecoderPlugInDelete(&plugIn->head, sizeof(SpeexDecoderPlugIn), allocator);
    return nullptr;
  }
  plugIn->allocator = allocator;
  plugIn->context = context;
  plugIn->decoder = nullptr;
  plugIn->factoryBuilt = false;
  plugIn->decodedEnd = 0;
  plugIn->concealmentCount = 0;
  plugIn->expectedTimestamp = 0;
  plugIn->lastPacketDuration = 0;
  QelAudioSequenceTrackerConstruct(&plugIn->sequence);
  plugIn->channels = codec->object->channels;
  plugIn->sampleRate = codec->object->clockRate;
  speex_bits_init(&plugIn->bits);
  plugIn->mode = QelSpeexModeForRate(plugIn->sampleRate);
  bool built = false;
  int frameSize = 0;
  if (plugIn->channels != 1) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Error, "speex decoder can't work with %u channels.", plugIn->channels);
  } else if (plugIn->mode == nullptr) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Error, "Speex decoder can't work with sample rate: %u.", plugIn->sampleRate);
  } else if ((plugIn->decoder = speex_decoder_init(plugIn->mode)) != nullptr &&
             speex_decoder_ctl(plugIn->decoder, SPEEX_GET_FRAME_SIZE, &frameSize) == 0 && frameSize > 0) {
    plugIn->frameSize = static_cast<QelUint>(frameSize);
    plugIn->samplesPerFrame = plugIn->frameSize * plugIn->channels;
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
    plugIn->factoryBuilt =
        QelAudioFrameFactoryConstruct(&plugIn->factory, plugIn->sampleRate, plugIn->channels, &format,
                                      plugIn->samplesPerFrame, SpeexDecoderName(plugIn), allocator) != nullptr;
    QelMediaFormatDestruct(&format);
    built = plugIn->factoryBuilt;
  }
  if (!built) {
    SpeexDecoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

QelDecoderPlugInFunctions SpeexDecoderFunctions() {
  QelDecoderPlugInFunctions functions = QelAudioDecoderPlugInFunctionsDefault();
  functions.construct = SpeexDecoderCreate;
  functions.destruct = SpeexDecoderDestroy;
  functions.receiveFrame = QelSpeexDecoderPlugInReceiveFrame;
  return functions;
}

const QelDecoderPlugInFunctions kSpeexDecoderFunctions = SpeexDecoderFunctions();

}  // namespace

const QelDecoderPlugInFunctions* QelSpeexDecoderPlugInGetFunctions(void) { return &kSpeexDecoderFunctions; }

QelBool QelSpeexDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                          const QelMediaPayload* payload) {
  SpeexDecoderPlugIn* plugIn = SpeexDecoderFrom(instance);
  const char* name = SpeexDecoderName(plugIn);
  if (packet->marker) SPEEX_DECODER_LOG(QEL_LOGLEVEL_Debug, "%s marker bit set", name);
  const bool first = !plugIn->sequence.tracking;
  const QelUint16 expected = plugIn->sequence.expected;
  QelUint gap = 0;
  if (!QelAudioSequenceTrackerTake(&plugIn->sequence, packet->sequenceNumber, false, &gap)) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Warning, "%s Dropping an out of order packet, current/last: %u/%u", name,
                      packet->sequenceNumber, expected);
    return false;
  }
  if (first) {
    plugIn->decodedEnd = packet->timestamp;
    plugIn->expectedTimestamp = packet->timestamp;
    plugIn->lastPacketDuration = plugIn->frameSize;
    plugIn->concealmentCount = 0;
  }
  const QelMediaPayloadEntry* entry =
      QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(payload), QelMediaPayloadTag("#PKT"));
  if (entry == nullptr) return false;
  bool discontinuity = packet->marker;
  const QelUint predicted = plugIn->expectedTimestamp + gap * plugIn->lastPacketDuration;
  const auto ahead = static_cast<QelInt>(packet->timestamp - predicted);
  if (!discontinuity && ahead > 0) {
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Debug,
                      "%s: based on rtp timestamps is missing %u packets not reflected in the sequence numbers. "
                      "Setting marker bit.",
                      name, static_cast<QelUint>(ahead) / plugIn->lastPacketDuration);
    discontinuity = true;
  }
  if (gap > 0 && !discontinuity) {
    QelDecoderPlugInAddLostPackets(instance, gap);
    const QelUint missingFrames = (packet->timestamp - plugIn->decodedEnd) / plugIn->frameSize;
    const QelUint concealed = SpeexDecoderRecoverMissingFrames(plugIn, packet->timestamp);
    SPEEX_DECODER_LOG(QEL_LOGLEVEL_Warning,
                      "%s Missing %u packets, expected/received timestamp: %u/%u/%u, attempted to recover %u, "
                      "recovered %u",
                      name, gap, plugIn->decodedEnd, packet->timestamp, packet->timestamp - plugIn->decodedEnd,
                      missingFrames < kSpeexDecoderMaxConcealedFrames ? missingFrames : kSpeexDecoderMaxConcealedFrames,
                      concealed);
  }
  const bool decoded = SpeexDecoderDecode(plugIn, &entry->data, packet->timestamp, discontinuity);
  // The next packet is expected where this one's frames end.
  const QelUint duration = plugIn->decodedEnd - packet->timestamp;
  if (duration > 0) plugIn->lastPacketDuration = duration;
  plugIn->expectedTimestamp = packet->timestamp + plugIn->lastPacketDuration;
  return decoded;
}
