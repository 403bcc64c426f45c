#include "AudioCodecs/QelRedPlugIns.h"

#include "Audio/QelAudioFrameFifo.h"
#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/Private/QelAudioCodecLog.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"
#include "Rtp/QelRedRtp.h"

#include <strings.h>

namespace {

#define RED_ENCODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_RedEncoderPlugIn, __VA_ARGS__)
#define RED_DECODER_LOG(level, ...) QEL_AUDIOCODEC_LOG(level, QEL_AUDIOCODECLOG_RedDecoderPlugIn, __VA_ARGS__)

struct RedEncoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelUint framesHeld;
  QelDeque_QelAudioFrame frames;  // one reference each, oldest first
  QelCodecPlugInInstance* subEncoders[QEL_RED_MAX_DEPTH];
  QelUint sampleRate;
  QelUint targetBitRate;
  QelUint depth;
  QelRedRtp currentBlocks;
  QelRedRtp previousBlocks;
  QelAudioFrameRepacketizer repacketizer;
  QelBool repacketizerBuilt;
  QelUint samplesPerPacket;
  QelDeque_QelAudioFrame spareFrames;  // one reference each
  void* sendContext;
  QelUint encodingIndex;  // the sub-encoder running, whose block is the next one
};

struct RedDecoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint16 lastSequenceNumber;
  QelUint lastTimestamp;
  QelBool tracking;
  QelUint subDecoderCount;
  QelRedRtp receivedBlocks;
  QelString name;
  void* context;
  QelCodecPlugInInstance* subDecoders[QEL_RED_MAX_DEPTH];
};

RedEncoderPlugIn* RedEncoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<RedEncoderPlugIn*>(instance);
}
RedDecoderPlugIn* RedDecoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<RedDecoderPlugIn*>(instance);
}

bool RedIsRedCodec(const QelMediaCodec* codec) {
  return codec != nullptr && codec->object != nullptr &&
         strcasecmp(QelStringCStr(&codec->object->encodingName), "red") == 0;
}

const char* RedCodecName(const QelMediaCodec* codec) { return QelStringCStr(&codec->object->encodingName); }

void RedReleaseFrames(QelDeque_QelAudioFrame* frames) {
  while (!QelDeque_QelAudioFrameIsEmpty(frames)) {
    QelAudioFrameDestruct(QelDeque_QelAudioFrameFront(frames));
    QelDeque_QelAudioFramePopFront(frames);
  }
  QelDeque_QelAudioFrameDestruct(frames);
}

bool RedEncoderAddEncoder(RedEncoderPlugIn* plugIn, const QelSourceDescription* source,
                          const QelMediaCodec* subFormat) {
  void* context = nullptr;
  const QelEncoderPlugInFunctions* functions = QelEncoderPlugInFindEncoder(&plugIn->head, subFormat, &context);
  if (functions == nullptr) {
    RED_ENCODER_LOG(QEL_LOGLEVEL_Error, "No encoder plug-in registered for binding %s", RedCodecName(subFormat));
    return false;
  }
  if (subFormat->object->clockRate != plugIn->sampleRate) {
    RED_ENCODER_LOG(QEL_LOGLEVEL_Error, "RED Sample Rate of %u does not match %u %s encoder", plugIn->sampleRate,
                    subFormat->object->clockRate, RedCodecName(subFormat));
    return false;
  }
  if (plugIn->depth == QEL_RED_MAX_DEPTH) {
    RED_ENCODER_LOG(QEL_LOGLEVEL_Error, "RED carries at most %u redundant encodings", QEL_RED_MAX_DEPTH);
    return false;
  }
  QelCodecPlugInInstance* subEncoder =
      functions->construct(source, subFormat, plugIn->head.owner.sender, plugIn, plugIn->allocator);
  if (subEncoder == nullptr) {
    RED_ENCODER_LOG(QEL_LOGLEVEL_Error, "Encoder construct failure for binding %s", RedCodecName(subFormat));
    return false;
  }
  subEncoder->overrideCallback.encoder = QelRedEncoderPlugInAddBlock;
  plugIn->subEncoders[plugIn->depth++] = subEncoder;
  return true;
}

void RedEncoderDestroy(QelCodecPlugInInstance* instance) {
  RedEncoderPlugIn* plugIn = RedEncoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  RedReleaseFrames(&plugIn->spareFrames);
  if (plugIn->repacketizerBuilt) QelAudioFrameRepacketizerDestruct(&plugIn->repacketizer);
  RedReleaseFrames(&plugIn->frames);
  for (QelUint i = 0; i < plugIn->depth; ++i) QelEncoderPlugInRelease(plugIn->subEncoders[i]);
  QelRedRtpDestruct(&plugIn->currentBlocks);
  QelRedRtpDestruct(&plugIn->previousBlocks);
  QelAudioEncoderPlugInDelete(instance, sizeof(RedEncoderPlugIn), allocator);
}

QelCodecPlugInInstance* RedEncoderCreate(const QelSourceDescription* source, const QelMediaCodec* codec,
                                         QelEncoderPlugInOwner* sender, void* sendContext, QelAllocator* allocator) {
  if (!RedIsRedCodec(codec)) return nullptr;
  auto* plugIn = reinterpret_cast<RedEncoderPlugIn*>(
      QelAudioEncoderPlugInNew(sizeof(RedEncoderPlugIn), QelRedEncoderPlugInGetFunctions(), codec, sender, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->sendContext = sendContext;
  plugIn->targetBitRate = 0;
  plugIn->depth = 0;
  plugIn->framesHeld = 0;
  plugIn->encodingIndex = 0;
  plugIn->sampleRate = codec->object->clockRate;
  plugIn->samplesPerPacket = plugIn->sampleRate * QEL_RED_PACKET_INTERVAL / 1000;
  plugIn->repacketizerBuilt = false;
  QelDeque_QelAudioFrameConstructDefault(&plugIn->frames, allocator);
  QelDeque_QelAudioFrameConstructDefault(&plugIn->spareFrames, allocator);
  QelRedRtpConstruct(&plugIn->currentBlocks, allocator);
  QelRedRtpConstruct(&plugIn->previousBlocks, allocator);
  bool built = true;
  const QelVector_QelMediaCodec* subFormats = &codec->object->subFormats;
  for (const QelMediaCodec* subFormat = subFormats->begin; built && subFormat != subFormats->end; ++subFormat)
    built = RedEncoderAddEncoder(plugIn, source, subFormat);
  if (built) {
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
    plugIn->repacketizerBuilt = QelAudioFrameRepacketizerConstruct(&plugIn->repacketizer, &format, plugIn->sampleRate,
                                                                   1, QEL_RED_PACKET_INTERVAL, allocator) != nullptr;
    QelMediaFormatDestruct(&format);
    built = plugIn->repacketizerBuilt && plugIn->depth > 0;
  }
  if (!built) {
    RedEncoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

// A frame for the next interval: a spare one, else a new one.
bool RedEncoderTakeFrame(RedEncoderPlugIn* plugIn, QelAudioFrame* frame) {
  if (!QelDeque_QelAudioFrameIsEmpty(&plugIn->spareFrames)) {
    *frame = *QelDeque_QelAudioFrameFront(&plugIn->spareFrames);
    QelDeque_QelAudioFramePopFront(&plugIn->spareFrames);
    return true;
  }
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
  const bool made =
      QelAudioFrameConstruct(frame, &format, nullptr, plugIn->samplesPerPacket * 4, plugIn->samplesPerPacket,
                             plugIn->sampleRate, 1, nullptr, plugIn->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  return made;
}

void RedEncoderDropBlocks(RedEncoderPlugIn* plugIn) {
  QelRedRtpClear(&plugIn->currentBlocks);
  QelRedRtpClear(&plugIn->previousBlocks);
}

// The blocks of the held frames, oldest first: reused from the previous
// payload where it carried the same interval for the same payload type,
// encoded afresh otherwise.
bool RedEncoderCollectBlocks(RedEncoderPlugIn* plugIn, QelTime time) {
  const QelSizeT previousCount = QelVector_QelRedRtpBlockSize(&plugIn->previousBlocks.blocks);
  for (QelUint k = 0; k < plugIn->depth; ++k) {
    QelCodecPlugInInstance* subEncoder = plugIn->subEncoders[k];
    plugIn->encodingIndex = k;
    const QelRedRtpBlock* reusable = k + 1 < previousCount ? plugIn->previousBlocks.blocks.begin + k + 1 : nullptr;
    if (reusable != nullptr && reusable->payloadType == (QelEncoderPlugInGetPayloadType(subEncoder) & 0xFF)) {
      QelEncodedFrameInfo info;
      QelEncodedFrameInfoConstruct(&info, plugIn->samplesPerPacket, false, time);
      QelRedEncoderPlugInAddBlock(subEncoder, const_cast<QelDataBuffer*>(&reusable->data), &info, plugIn);
      continue;
    }
    if (!subEncoder->functions.encoder->sendFrame(subEncoder, QelDeque_QelAudioFrameAt(&plugIn->frames, k))) {
      RedEncoderDropBlocks(plugIn);
      return false;
    }
  }
  return true;
}

QelBool RedEncoderProcessFrame(RedEncoderPlugIn* plugIn, const QelAudioFrame* input, QelTime time) {
  QelBool ready = false;
  if (!QelAudioFrameRepacketizerInputAudioFrame(&plugIn->repacketizer, input, &ready)) return false;
  while (ready) {
    QelAudioFrame frame;
    if (!RedEncoderTakeFrame(plugIn, &frame)) return false;
    if (!QelAudioFrameRepacketizerFillAudioFrame(&plugIn->repacketizer, &frame, &ready) ||
        !QelDeque_QelAudioFramePushBack(&plugIn->frames, &frame)) {
      QelAudioFrameDestruct(&frame);
      return false;
    }
    ++plugIn->framesHeld;
    // Until the list is full nothing is sent; further intervals already cut
    // are taken now, since the repacketizer takes no input while it holds one.
    if (plugIn->framesHeld < plugIn->depth) continue;
    if (plugIn->framesHeld > plugIn->depth) {
      QelAudioFrame* oldest = QelDeque_QelAudioFrameFront(&plugIn->frames);
      const QelAudioFrame moved = *oldest;
      QelDeque_QelAudioFramePopFront(&plugIn->frames);
      --plugIn->framesHeld;
      if (!QelAudioFrameIsUnique(&moved) || !QelDeque_QelAudioFramePushBack(&plugIn->spareFrames, &moved)) {
        QelAudioFrame release = moved;
        QelAudioFrameDestruct(&release);
      }
    }
    if (!RedEncoderCollectBlocks(plugIn, time)) return false;
    QelDataBuffer* payload = QelRedRtpEncodeToBuf(&plugIn->currentBlocks, plugIn->depth);
    if (payload == nullptr) {
      RED_ENCODER_LOG(QEL_LOGLEVEL_Error, "unable to build the redundant payload");
      RedEncoderDropBlocks(plugIn);
      return false;
    }
    QelEncodedFrameInfo info;
    QelEncodedFrameInfoConstruct(&info, plugIn->samplesPerPacket, false, time);
    QelEncoderPlugInSendEncodedFrame(&plugIn->head, payload, &info, plugIn->sendContext, false);
    QelRedRtpAssign(&plugIn->previousBlocks, &plugIn->currentBlocks);
    QelRedRtpClear(&plugIn->currentBlocks);
  }
  return true;
}

void RedEncoderSetTargetBitRate(QelCodecPlugInInstance* instance, QelUint bitRate) {
  RedEncoderFrom(instance)->targetBitRate = bitRate;
}

template <QelUint (*QelEncoderPlugInFunctions::*slot)(QelCodecPlugInInstance*)>
QelUint RedEncoderSum(QelCodecPlugInInstance* instance) {
  RedEncoderPlugIn* plugIn = RedEncoderFrom(instance);
  QelUint sum = 0;
  for (QelUint i = 0; i < plugIn->depth; ++i)
    sum += (plugIn->subEncoders[i]->functions.encoder->*slot)(plugIn->subEncoders[i]);
  return sum;
}

// The older blocks are mostly reused, so their sub-encoders see a frame only
// now and then and soon count as idle: one that answers 0..0 while the primary
// (newest) sub-encoder, which encodes every packet, is active counts with the
// primary's range.
void RedEncoderBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
  RedEncoderPlugIn* plugIn = RedEncoderFrom(instance);
  QelCodecPlugInInstance* primary = plugIn->subEncoders[plugIn->depth - 1];
  QelUint primaryLow = 0, primaryHigh = 0;
  primary->functions.encoder->getBitRateRange(primary, &primaryLow, &primaryHigh);
  *minimum = primaryLow;
  *maximum = primaryHigh;
  for (QelUint i = 0; i + 1 < plugIn->depth; ++i) {
    QelUint low = 0, high = 0;
    plugIn->subEncoders[i]->functions.encoder->getBitRateRange(plugIn->subEncoders[i], &low, &high);
    const bool idle = low == 0 && high == 0;
    *minimum += idle ? primaryLow : low;
    *maximum += idle ? primaryHigh : high;
  }
}

QelEncoderPlugInFunctions RedEncoderFunctions() {
  QelEncoderPlugInFunctions functions = QelAudioEncoderPlugInFunctionsDefault();
  functions.construct = RedEncoderCreate;
  functions.destruct = RedEncoderDestroy;
  functions.sendFrame = QelRedEncoderPlugInEncode;
  functions.setTargetBitRate = RedEncoderSetTargetBitRate;
  functions.getNominalBitRate = RedEncoderSum<&QelEncoderPlugInFunctions::getNominalBitRate>;
  functions.getPreferredBitRate = RedEncoderSum<&QelEncoderPlugInFunctions::getPreferredBitRate>;
  functions.getBitRateRange = RedEncoderBitRateRange;
  return functions;
}

bool RedDecoderAddDecoder(RedDecoderPlugIn* plugIn, const QelMediaCodec* subFormat) {
  void* context = nullptr;
  const QelDecoderPlugInFunctions* functions = QelDecoderPlugInFindDecoder(&plugIn->head, subFormat, &context);
  if (functions == nullptr) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Error, "No decoder plug-in registered for binding %s", RedCodecName(subFormat));
    return false;
  }
  if (subFormat->object->clockRate != plugIn->sampleRate) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Error, "RED Sample Rate of %u does not match %u %s encoder", plugIn->sampleRate,
                    subFormat->object->clockRate, RedCodecName(subFormat));
    return false;
  }
  if (plugIn->subDecoderCount == QEL_RED_MAX_DEPTH) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Error, "RED carries at most %u redundant encodings", QEL_RED_MAX_DEPTH);
    return false;
  }
  QelCodecPlugInInstance* subDecoder =
      functions->construct(nullptr, subFormat, plugIn->head.owner.receiver, plugIn, plugIn->allocator);
  if (subDecoder == nullptr) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Error, "Decoder construct failure for binding %s", RedCodecName(subFormat));
    return false;
  }
  plugIn->subDecoders[plugIn->subDecoderCount++] = subDecoder;
  return true;
}

void RedDecoderDestroy(QelCodecPlugInInstance* instance) {
  RedDecoderPlugIn* plugIn = RedDecoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  for (QelUint i = 0; i < plugIn->subDecoderCount; ++i) QelDecoderPlugInRelease(plugIn->subDecoders[i]);
  QelRedRtpDestruct(&plugIn->receivedBlocks);
  QelStringDestruct(&plugIn->name);
  QelAudioDecoderPlugInDelete(instance, sizeof(RedDecoderPlugIn), allocator);
}

QelCodecPlugInInstance* RedDecoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                         QelDecoderPlugInOwner* receiver, void* context, QelAllocator* allocator) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  auto* plugIn = reinterpret_cast<RedDecoderPlugIn*>(QelAudioDecoderPlugInNew(
      sizeof(RedDecoderPlugIn), QelRedDecoderPlugInGetFunctions(), codec, receiver, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->context = context;
  plugIn->subDecoderCount = 0;
  plugIn->tracking = false;
  plugIn->lastSequenceNumber = 0;
  plugIn->lastTimestamp = 0;
  plugIn->sampleRate = codec->object->clockRate;
  QelRedRtpConstruct(&plugIn->receivedBlocks, allocator);
  if (QelAudioDecoderPlugInConstructName(&plugIn->name, &plugIn->head, "red decoder plugin", allocator) == nullptr) {
    QelRedRtpDestruct(&plugIn->receivedBlocks);
    QelAudioDecoderPlugInDelete(&plugIn->head, sizeof(RedDecoderPlugIn), allocator);
    return nullptr;
  }
  const QelVector_QelMediaCodec* subFormats = &codec->object->subFormats;
  bool built = RedIsRedCodec(codec) && subFormats->begin != subFormats->end;
  if (!built) RED_DECODER_LOG(QEL_LOGLEVEL_Error, "No bindings for %s", QelStringCStr(&plugIn->name));
  for (const QelMediaCodec* subFormat = subFormats->begin; built && subFormat != subFormats->end; ++subFormat)
    built = RedDecoderAddDecoder(plugIn, subFormat);
  if (!built) {
    RedDecoderDestroy(&plugIn->head);
    return nullptr;
  }
  return &plugIn->head;
}

// One block through the sub-decoder of its payload type.
bool RedDecoderDecode(RedDecoderPlugIn* plugIn, const QelRtpPacket* packet, const QelDataBuffer* data,
                      QelUint8 payloadType) {
  const char* name = QelStringCStr(&plugIn->name);
  QelMediaPayload payload;
  if (QelMediaPayloadConstruct(&payload, plugIn->allocator) == nullptr) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Unable to construct media payload for received packet", name);
    return false;
  }
  bool result = false;
  QelMediaPayloadEntry entry;
  QelMediaCodec codec;
  if (QelMediaPayloadEntryConstruct(&entry, QelMediaPayloadTag("#PKT"), data) == nullptr) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Unable to construct media description for received packet", name);
  } else {
    if (!QelMediaPayloadAddEntry(&payload, QelMediaPayloadTag("#PKT"), &entry)) {
      RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Unable to insert media description for received packet", name);
    } else if (!QelDecoderPlugInGetMediaCodecForPayloadType(&plugIn->head, payloadType, &codec)) {
      RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Unable to find media", name);
    } else {
      QelCodecPlugInInstance* subDecoder = nullptr;
      for (QelUint i = 0; subDecoder == nullptr && i < plugIn->subDecoderCount; ++i)
        if (QelMediaCodecEqual(&plugIn->subDecoders[i]->codec, &codec)) subDecoder = plugIn->subDecoders[i];
      if (subDecoder == nullptr) {
        RED_DECODER_LOG(QEL_LOGLEVEL_Error, "%s decoder for binding not found.", name);
      } else {
        subDecoder->functions.decoder->receiveFrame(subDecoder, packet, &payload);
        result = true;
      }
      QelMediaCodecDestruct(&codec);
    }
    QelMediaPayloadEntryDestruct(&entry);
  }
  QelMediaPayloadDestruct(&payload);
  return result;
}

void RedDecoderProcessFrames(RedDecoderPlugIn* plugIn, const QelRtpPacket* packet) {
  QelRtpPacket copy;
  if (QelRtpPacketConstructCopy(&copy, packet) == nullptr) return;
  const QelSizeT count = QelVector_QelRedRtpBlockSize(&plugIn->receivedBlocks.blocks);
  for (QelSizeT i = 0; i < count; ++i) {
    const QelRedRtpBlock* block = plugIn->receivedBlocks.blocks.begin + i;
    const QelUint timestamp = packet->timestamp - block->timestampOffset;
    // Serial-number arithmetic: only audio after the last packet taken is new.
    if (static_cast<QelInt>(timestamp - plugIn->lastTimestamp) <= 0) continue;
    const auto sequenceNumber = static_cast<QelUint16>(packet->sequenceNumber - (count - 1 - i));
    if (timestamp != packet->timestamp) {
      RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Redundant frame found with timestamp:%u", QelStringCStr(&plugIn->name),
                      timestamp);
      QelDecoderPlugInAddLostPackets(&plugIn->head, 1);
    }
    copy.payloadType = block->payloadType;
    copy.sequenceNumber = sequenceNumber;
    copy.timestamp = timestamp;
    if (!RedDecoderDecode(plugIn, &copy, &block->data, block->payloadType))
      RED_DECODER_LOG(QEL_LOGLEVEL_Info, "%s Failed to decode a frame with timestamp:%u sequence: %u",
                      QelStringCStr(&plugIn->name), timestamp, sequenceNumber);
  }
  QelRtpPacketDestruct(&copy);
}

QelUint RedDecoderZero(QelCodecPlugInInstance*) { return 0; }

QelDecoderPlugInFunctions RedDecoderFunctions() {
  QelDecoderPlugInFunctions functions = QelAudioDecoderPlugInFunctionsDefault();
  functions.construct = RedDecoderCreate;
  functions.destruct = RedDecoderDestroy;
  functions.receiveFrame = QelRedDecoderPlugInReceiveFrame;
  functions.getPixelRateFactor = RedDecoderZero;
  return functions;
}

const QelEncoderPlugInFunctions kRedEncoderFunctions = RedEncoderFunctions();
const QelDecoderPlugInFunctions kRedDecoderFunctions = RedDecoderFunctions();

}  // namespace

const QelEncoderPlugInFunctions* QelRedEncoderPlugInGetFunctions(void) { return &kRedEncoderFunctions; }
const QelDecoderPlugInFunctions* QelRedDecoderPlugInGetFunctions(void) { return &kRedDecoderFunctions; }

QelBool QelRedEncoderPlugInEncode(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* media) {
  QelAudioFrame frame;
  if (QelAudioFrameConstructFromMediaFrame(&frame, media) == nullptr) return false;
  const QelBool result = RedEncoderProcessFrame(RedEncoderFrom(instance), &frame, QelMediaFrameGetTimestamp(&frame));
  QelAudioFrameDestruct(&frame);
  return result;
}

// The block's offset follows from which held interval the sub-encoder was
// given, not from the increment the sub-encoder reports: that is the size of
// its own previous packet, 0 for its first.
QelUint QelRedEncoderPlugInAddBlock(QelCodecPlugInInstance* subEncoder, QelDataBuffer* data,
                                    const QelEncodedFrameInfo* info, void* red) {
  (void)info;
  auto* plugIn = static_cast<RedEncoderPlugIn*>(red);
  if (plugIn == nullptr) return 0;
  const QelUint offset = (plugIn->depth - plugIn->encodingIndex - 1) * plugIn->samplesPerPacket;
  const auto payloadType = static_cast<QelUint8>(QelEncoderPlugInGetPayloadType(subEncoder) & 0xFF);
  if (!QelRedRtpAddBlock(&plugIn->currentBlocks, payloadType, static_cast<QelUint16>(offset), data)) return 0;
  return data->length;
}

QelBool QelRedDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                        const QelMediaPayload* payload) {
  RedDecoderPlugIn* plugIn = RedDecoderFrom(instance);
  if (!plugIn->tracking) {
    plugIn->tracking = true;
    plugIn->lastTimestamp = packet->timestamp - 1;
  } else if (static_cast<QelUint16>(packet->sequenceNumber - plugIn->lastSequenceNumber) > 32767) {
    RED_DECODER_LOG(QEL_LOGLEVEL_Warning, "%s Dropping an out of order packet current/last rtp sequence: %u/%u",
                    QelStringCStr(&plugIn->name), packet->sequenceNumber, plugIn->lastSequenceNumber);
    return false;
  }
  const QelMediaPayloadEntry* entry =
      QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(payload), QelMediaPayloadTag("#PKT"));
  bool taken = false;
  if (entry != nullptr) {
    QelRedRtpClear(&plugIn->receivedBlocks);
    taken = QelRedRtpDecodeFromBuf(&plugIn->receivedBlocks, &entry->data);
    if (taken) RedDecoderProcessFrames(plugIn, packet);
  }
  plugIn->lastTimestamp = packet->timestamp;
  plugIn->lastSequenceNumber = packet->sequenceNumber;
  return taken;
}
