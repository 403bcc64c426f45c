#include "Support/QelFakeCodec.h"

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"
#include "Os/QelDataBufferViews.h"
#include "Video/QelVideoFrame.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel::test {
namespace {

constexpr std::uint8_t kFakeCodecMagic = 'Q';
constexpr std::uint8_t kFakeCodecAudio = 0;
constexpr std::uint8_t kFakeCodecDelta = 1;
constexpr std::uint8_t kFakeCodecKey = 2;
constexpr QelUint kFakeCodecAudioFramesPerSecond = 50;  // 20 ms
const QelFakeCodecSettings kFakeCodecDefaults{};

struct FakeEncoder {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelFakeCodecSettings settings;
  bool video;
  QelUint counter;
  bool keyRequested;
  bool paused;
  QelUint targetBitRate;
  const void* serverParams;       // the last show parameters handed in
  qel::test::QelFakePacer pacer;  // the encoder's answer to the resource manager
};

// Video frames are gathered in a few slots so that a retransmitted packet can
// still complete its frame after later frames began.
constexpr QelUint kFakeCodecGatherSlots = 8;

struct FakeGatheredFrame {
  bool used;
  QelUint counter;
  QelUint count;     // packets of the frame
  QelUint received;  // distinct packets seen
  std::uint64_t seen[4];
  QelUint size;
  bool key;
  QelUint age;  // order of the frame's first packet
};

struct FakeDecoder {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelFakeCodecSettings settings;
  bool video;
  bool haveSequence;
  QelUint16 nextSequence;
  bool waitingForKey;
  bool firSent;
  QelUint gatheredFrames;  // slots used, for eviction order
  FakeGatheredFrame frames[kFakeCodecGatherSlots];
};

void FakeCodecPut32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t FakeCodecGet32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Every bit of the counter moves the frame's bytes, so that a damaged counter
// cannot pass for another frame.
std::uint8_t FakeCodecByte(QelUint counter, QelUint index) {
  return static_cast<std::uint8_t>(((counter * 0x9E3779B1u) >> 24) + index);
}

// Two turns of the byte sequence: any 256 bytes of it lie side by side.
struct FakeCodecTurns {
  std::uint8_t bytes[512];
  constexpr FakeCodecTurns() : bytes{} {
    for (QelUint i = 0; i < 512; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr FakeCodecTurns kFakeCodecTurns;

// The bytes FakeCodecByte gives for indexes offset on, copied a turn at a time.
void FakeCodecFill(std::uint8_t* out, QelUint counter, QelUint offset, QelUint length) {
  const QelUint start = FakeCodecByte(counter, offset);
  for (QelUint done = 0; done < length;) {
    const QelUint piece = std::min<QelUint>(256, length - done);
    std::memcpy(out + done, kFakeCodecTurns.bytes + (start + done) % 256, piece);
    done += piece;
  }
}

bool FakeCodecIsVideo(const QelMediaCodec* codec) {
  return codec->object != nullptr && codec->object->mediaType == QEL_MEDIATYPE_Video;
}

QelUint FakeCodecClockRate(const QelCodecPlugInInstance* head, bool video) {
  const QelUint rate = head->codec.object != nullptr ? head->codec.object->clockRate : 0;
  return rate != 0 ? rate : (video ? 90000 : 8000);
}

std::uint8_t FakeCodecEnergy(const QelMediaFrame* frame) {
  const QelUint samples = frame->data != nullptr ? frame->size / 2 : 0;
  if (samples == 0) return 0;
  std::uint64_t sum = 0;
  for (QelUint i = 0; i < samples; ++i) {
    const auto sample = static_cast<std::int16_t>(frame->data[2 * i] | frame->data[2 * i + 1] << 8);
    sum += static_cast<std::uint64_t>(sample < 0 ? -static_cast<std::int32_t>(sample) : sample);
  }
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(127, sum / samples / 256));
}

// ---- Encoder.

QelCodecPlugInInstance* FakeEncoderConstruct(const QelSourceDescription*, const QelMediaCodec* codec,
                                             QelEncoderPlugInOwner* owner, void* context, QelAllocator* allocator) {
  auto* encoder = static_cast<FakeEncoder*>(QelAllocatorAllocate(allocator, sizeof(FakeEncoder)));
  if (encoder == nullptr) return nullptr;
  if (QelEncoderPlugInConstructInstance(&encoder->head, QelFakeEncoderFunctions(), codec, owner) == nullptr) {
    QelAllocatorDeallocate(allocator, encoder, sizeof(FakeEncoder));
    return nullptr;
  }
  encoder->allocator = allocator;
  encoder->settings = context != nullptr ? *static_cast<const QelFakeCodecSettings*>(context) : kFakeCodecDefaults;
  encoder->video = FakeCodecIsVideo(codec);
  encoder->counter = 0;
  encoder->keyRequested = false;
  encoder->paused = false;
  encoder->targetBitRate = 0;
  encoder->serverParams = nullptr;
  new (&encoder->pacer) qel::test::QelFakePacer();
  encoder->pacer.allocator = allocator;
  return &encoder->head;
}

void FakeEncoderDestruct(QelCodecPlugInInstance* instance) {
  auto* encoder = reinterpret_cast<FakeEncoder*>(instance);
  QelAllocator* allocator = encoder->allocator;
  encoder->pacer.~QelFakePacer();
  QelEncoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(allocator, encoder, sizeof(FakeEncoder));
}

bool FakeEncoderSendPacket(FakeEncoder* encoder, std::uint8_t kind, QelUint index, QelUint count, QelUint frameSize,
                           QelUint offset, QelUint length, std::uint8_t energy, QelEncodedFrameInfo* info) {
  QelDataBuffer payload;
  if (QelDataBufferConstruct(&payload, QEL_FAKECODEC_HEADER_SIZE + length, encoder->allocator) == nullptr) return false;
  std::uint8_t* p = payload.data;
  p[0] = kFakeCodecMagic;
  p[1] = kind;
  FakeCodecPut32(p + 2, encoder->counter);
  p[6] = static_cast<std::uint8_t>(index);
  p[7] = static_cast<std::uint8_t>(count);
  FakeCodecPut32(p + 8, frameSize);
  p[12] = energy;
  p[13] = p[14] = p[15] = 0;
  FakeCodecFill(p + QEL_FAKECODEC_HEADER_SIZE, encoder->counter, offset, length);
  payload.length = QEL_FAKECODEC_HEADER_SIZE + length;
  const QelUint sent = QelEncoderPlugInSendEncodedFrame(&encoder->head, &payload, info, nullptr, false);
  QelDataBufferDestruct(&payload);
  return sent != 0;
}

void FakeEncoderVideoInfo(QelEncodedFrameInfo* info, QelUint increment, bool key, QelUint index, QelUint count,
                          QelTime captureTime) {
  const bool last = index + 1 == count;
  QelEncodedFrameInfoConstruct(info, index == 0 ? increment : 0, last, captureTime);
  info->fecProtected = 1;
  info->fecGroupEnd = last ? 1 : 0;
  info->cacheForRetransmission = 1;
  info->isIntra = key ? 1 : 0;
  info->intraStart = key && index == 0 ? 1 : 0;
  info->importance = key ? 2 : 1;
  info->shaperLevel = key && index == 0 ? 0 : 1;
}

QelBool FakeEncoderSendFrame(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame) {
  auto* encoder = reinterpret_cast<FakeEncoder*>(instance);
  if (frame == nullptr || frame->object == nullptr || encoder->paused) return false;
  const QelMediaFrame* input = frame->object;
  const QelUint clockRate = FakeCodecClockRate(instance, encoder->video);
  const QelTime captureTime = QelMediaFrameGetTimestamp(frame);
  const QelUint share = encoder->settings.packetSize > QEL_FAKECODEC_HEADER_SIZE
                            ? encoder->settings.packetSize - QEL_FAKECODEC_HEADER_SIZE
                            : 1;
  bool ok = true;
  if (!encoder->video) {
    QelEncodedFrameInfo info;
    QelEncodedFrameInfoConstruct(&info, clockRate / kFakeCodecAudioFramesPerSecond, encoder->counter == 0, captureTime);
    ok = FakeEncoderSendPacket(encoder, kFakeCodecAudio, 0, 1, input->size, 0, std::min(input->size, share),
                               FakeCodecEnergy(input), &info);
  } else {
    const QelUint count = std::max<QelUint>(1, (input->size + share - 1) / share);
    if (count > 255) return false;
    const QelUint interval = encoder->settings.keyInterval;
    const bool key =
        encoder->counter == 0 || encoder->keyRequested || (interval != 0 && encoder->counter % interval == 0);
    encoder->keyRequested = false;
    const QelUint increment = clockRate / std::max<QelUint>(1, encoder->settings.frameRate);
    for (QelUint index = 0; index < count && ok; ++index) {
      QelEncodedFrameInfo info;
      FakeEncoderVideoInfo(&info, increment, key, index, count, captureTime);
      const QelUint offset = index * share;
      ok = FakeEncoderSendPacket(encoder, key ? kFakeCodecKey : kFakeCodecDelta, index, count, input->size, offset,
                                 std::min(share, input->size - std::min(input->size, offset)), 0, &info);
    }
  }
  ++encoder->counter;
  return ok;
}

QelBool FakeEncoderAcceptFormat(QelCodecPlugInInstance*, const QelMediaFormat*) { return true; }
void FakeEncoderSetServerParams(QelCodecPlugInInstance* instance, const void* serverParams) {
  reinterpret_cast<FakeEncoder*>(instance)->serverParams = serverParams;
}
void FakeEncoderSetResourceManagerSettings(QelCodecPlugInInstance* instance, const void* settings,
                                           QelEncoderPlugInResourceManagerCallback callback, void* manager,
                                           QelUint kind, QelUint) {
  reinterpret_cast<FakeEncoder*>(instance)->pacer.Take(settings, callback, manager, kind);
}
void FakeEncoderSetTargetBitRate(QelCodecPlugInInstance* instance, QelUint bitRate) {
  reinterpret_cast<FakeEncoder*>(instance)->targetBitRate = bitRate;
}
QelUint FakeEncoderGetTargetBitRate(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeEncoder*>(instance)->targetBitRate;
}
QelUint FakeEncoderNominalBitRate(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeEncoder*>(instance)->video ? 500000 : 64000;
}
void FakeEncoderBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
  const auto* encoder = reinterpret_cast<FakeEncoder*>(instance);
  const bool video = encoder->video;
  *minimum = video ? encoder->settings.videoMinBitRate : 64000;
  *maximum = video ? 2000000 : 64000;
}
void FakeEncoderOperatingPoint(QelCodecPlugInInstance*, const void*, QelUint values[4]) {
  values[0] = values[1] = values[2] = values[3] = 0;
}
QelUint FakeEncoderPixelRateFactor(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeEncoder*>(instance)->settings.pixelRateFactor;
}
QelUint FakeEncoderCacheSize(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeEncoder*>(instance)->video ? 512 : 0;
}
QelBool FakeEncoderRetransmissionUseful(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeEncoder*>(instance)->video;
}
void FakeEncoderProcessFir(QelCodecPlugInInstance* instance) {
  reinterpret_cast<FakeEncoder*>(instance)->keyRequested = true;
}
void FakeEncoderReceiverReport(QelCodecPlugInInstance*, QelUint, const QelRtcpReportBlock*) {}
void FakeEncoderNothing(QelCodecPlugInInstance*) {}
void FakeEncoderNotifyShaper(QelCodecPlugInInstance*, QelUint) {}
QelUint FakeEncoderZero(QelCodecPlugInInstance*) { return 0; }
void FakeEncoderPause(QelCodecPlugInInstance* instance) { reinterpret_cast<FakeEncoder*>(instance)->paused = true; }
void FakeEncoderResume(QelCodecPlugInInstance* instance) { reinterpret_cast<FakeEncoder*>(instance)->paused = false; }
QelBool FakeEncoderIsScalable(const QelMediaCodec*) { return false; }
QelBool FakeEncoderPacketInterval(QelCodecPlugInInstance*, QelUint milliseconds) { return milliseconds == 20; }
QelBool FakeEncoderDiscontinuous(QelCodecPlugInInstance*, QelBool) { return true; }
QelBool FakeEncoderProperties(QelCodecPlugInInstance*, const QelProperties*) { return true; }

const QelEncoderPlugInFunctions kFakeEncoderFunctions = {
    FakeEncoderConstruct,
    FakeEncoderDestruct,
    FakeEncoderSendFrame,
    FakeEncoderAcceptFormat,
    FakeEncoderAcceptFormat,
    FakeEncoderSetServerParams,
    FakeEncoderSetResourceManagerSettings,
    FakeEncoderSetTargetBitRate,
    FakeEncoderGetTargetBitRate,
    FakeEncoderNominalBitRate,
    FakeEncoderNominalBitRate,
    FakeEncoderBitRateRange,
    FakeEncoderOperatingPoint,
    FakeEncoderPixelRateFactor,
    FakeEncoderCacheSize,
    FakeEncoderRetransmissionUseful,
    FakeEncoderProcessFir,
    FakeEncoderReceiverReport,
    FakeEncoderNothing,
    FakeEncoderNothing,
    FakeEncoderNotifyShaper,
    FakeEncoderZero,
    FakeEncoderNothing,
    FakeEncoderPause,
    FakeEncoderResume,
    FakeEncoderIsScalable,
    FakeEncoderZero,
    FakeEncoderPacketInterval,
    FakeEncoderDiscontinuous,
    FakeEncoderProperties,
};

// ---- Decoder.

QelCodecPlugInInstance* FakeDecoderConstruct(const QelSourceDescription*, const QelMediaCodec* codec,
                                             QelDecoderPlugInOwner* owner, void* context, QelAllocator* allocator) {
  auto* decoder = static_cast<FakeDecoder*>(QelAllocatorAllocate(allocator, sizeof(FakeDecoder)));
  if (decoder == nullptr) return nullptr;
  if (QelDecoderPlugInConstructInstance(&decoder->head, QelFakeDecoderFunctions(), codec, owner) == nullptr) {
    QelAllocatorDeallocate(allocator, decoder, sizeof(FakeDecoder));
    return nullptr;
  }
  decoder->allocator = allocator;
  decoder->settings = context != nullptr ? *static_cast<const QelFakeCodecSettings*>(context) : kFakeCodecDefaults;
  decoder->video = FakeCodecIsVideo(codec);
  decoder->haveSequence = false;
  decoder->nextSequence = 0;
  decoder->waitingForKey = decoder->video;
  decoder->firSent = false;
  decoder->gatheredFrames = 0;
  for (FakeGatheredFrame& frame : decoder->frames) frame.used = false;
  return &decoder->head;
}

void FakeDecoderDestruct(QelCodecPlugInInstance* instance) {
  auto* decoder = reinterpret_cast<FakeDecoder*>(instance);
  QelAllocator* allocator = decoder->allocator;
  QelDecoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(allocator, decoder, sizeof(FakeDecoder));
}

// The packet's fields when every byte is what the encoder writes.
struct FakePacket {
  std::uint8_t kind;
  QelUint counter;
  QelUint index;
  QelUint count;
  QelUint size;
  QelUint energy;
};

bool FakeDecoderParse(const FakeDecoder* decoder, const QelDataBuffer* bytes, FakePacket* packet) {
  if (bytes->data == nullptr || bytes->length < QEL_FAKECODEC_HEADER_SIZE) return false;
  const std::uint8_t* p = bytes->data;
  packet->kind = p[1];
  packet->counter = FakeCodecGet32(p + 2);
  packet->index = p[6];
  packet->count = p[7];
  packet->size = FakeCodecGet32(p + 8);
  packet->energy = p[12];
  if (p[0] != kFakeCodecMagic || packet->index >= packet->count) return false;
  if (decoder->video ? packet->kind == kFakeCodecAudio : packet->kind != kFakeCodecAudio) return false;
  const QelUint share = decoder->settings.packetSize > QEL_FAKECODEC_HEADER_SIZE
                            ? decoder->settings.packetSize - QEL_FAKECODEC_HEADER_SIZE
                            : 1;
  const QelUint offset = decoder->video ? packet->index * share : 0;
  const QelUint length = bytes->length - QEL_FAKECODEC_HEADER_SIZE;
  const QelUint expected = std::min(share, packet->size - std::min(packet->size, offset));
  if (length != expected) return false;
  for (QelUint i = 0; i < length; ++i) {
    if (p[QEL_FAKECODEC_HEADER_SIZE + i] != FakeCodecByte(packet->counter, offset + i)) return false;
  }
  return true;
}

// Delivered frames are real audio and video frames, as a host expects of
// their media type: 6 mono samples carrying the record, or a 16 x 2 I420
// picture whose first row of luma starts with it.
void FakeDecoderDeliver(FakeDecoder* decoder, QelUint counter, QelUint size, QelUint energy) {
  std::uint8_t bytes[QEL_FAKECODEC_DELIVERED_SIZE];
  FakeCodecPut32(bytes, counter);
  FakeCodecPut32(bytes + 4, size);
  FakeCodecPut32(bytes + 8, energy);
  QelMediaFormat format;
  QelSharedPtr_QelMediaFrame frame;
  bool made;
  if (decoder->video) {
    QelMediaFormatConstructCStr(&format, "I420");
    made = QelVideoFrameConstruct(&frame, &format, 16, 2, nullptr, 0, nullptr, decoder->allocator) != nullptr;
    if (made) std::memcpy(QelVideoFrameGetPlaneData(&frame, 0), bytes, sizeof bytes);
  } else {
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
    made = QelAudioFrameConstruct(&frame, &format, bytes, sizeof bytes, sizeof bytes / 2, 8000, 1, nullptr,
                                  decoder->allocator) != nullptr;
  }
  if (made) {
    QelDecoderPlugInAddDecoderCounter(&decoder->head, 1, 1);
    QelDecoderPlugInDeliverFrame(&decoder->head, &frame, nullptr);
    QelSharedPtr_QelMediaFrameDestruct(&frame);
  }
  QelMediaFormatDestruct(&format);
}

// Loss shows as a jump in the sequence numbers; late packets (a retransmission
// or reordering) clear their NACK.
void FakeDecoderTrackSequence(FakeDecoder* decoder, QelUint16 sequence) {
  if (!decoder->haveSequence) {
    decoder->haveSequence = true;
    decoder->nextSequence = static_cast<QelUint16>(sequence + 1);
    return;
  }
  const auto ahead = static_cast<std::int16_t>(sequence - decoder->nextSequence);
  if (ahead < 0) {
    if (QelDecoderPlugInIsNackPending(&decoder->head, sequence)) QelDecoderPlugInClearNack(&decoder->head, sequence);
    return;
  }
  if (ahead > 0) {
    const auto missing = static_cast<QelUint>(ahead);
    QelDecoderPlugInAddLostPackets(&decoder->head, missing);
    if (missing <= decoder->settings.nackWindow) {
      for (QelUint i = 0; i < missing; ++i)
        QelDecoderPlugInSendNack(&decoder->head, static_cast<QelUint16>(decoder->nextSequence + i));
    } else if (decoder->video) {
      decoder->waitingForKey = true;
      decoder->firSent = true;
      QelDecoderPlugInSendFir(&decoder->head);
    }
  }
  decoder->nextSequence = static_cast<QelUint16>(sequence + 1);
}

FakeGatheredFrame* FakeDecoderSlot(FakeDecoder* decoder, const FakePacket& packet) {
  FakeGatheredFrame* slot = nullptr;
  for (FakeGatheredFrame& frame : decoder->frames) {
    if (frame.used && frame.counter == packet.counter) return &frame;
    if (!frame.used && slot == nullptr) slot = &frame;
  }
  if (slot == nullptr) {
    // Every slot holds an unfinished frame: the oldest will never be whole.
    slot = &decoder->frames[0];
    for (FakeGatheredFrame& frame : decoder->frames) {
      if (frame.age < slot->age) slot = &frame;
    }
    QelDecoderPlugInFrameNotDelivered(&decoder->head, false);
  }
  *slot = FakeGatheredFrame{true,
                            packet.counter,
                            packet.count,
                            0,
                            {0, 0, 0, 0},
                            packet.size,
                            packet.kind == kFakeCodecKey,
                            decoder->gatheredFrames++};
  return slot;
}

void FakeDecoderGather(FakeDecoder* decoder, const FakePacket& packet) {
  FakeGatheredFrame* frame = FakeDecoderSlot(decoder, packet);
  std::uint64_t& word = frame->seen[packet.index / 64];
  const std::uint64_t bit = std::uint64_t(1) << (packet.index % 64);
  if ((word & bit) != 0) return;
  word |= bit;
  if (++frame->received < frame->count) return;
  frame->used = false;
  if (decoder->waitingForKey && !frame->key) {
    QelDecoderPlugInFrameNotDelivered(&decoder->head, false);
    return;
  }
  if (frame->key) {
    decoder->waitingForKey = false;
    if (decoder->firSent) QelDecoderPlugInClearFir(&decoder->head);
    decoder->firSent = false;
  }
  FakeDecoderDeliver(decoder, frame->counter, frame->size, 0);
}

QelBool FakeDecoderReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* header,
                                const QelMediaPayload* payload) {
  auto* decoder = reinterpret_cast<FakeDecoder*>(instance);
  const QelMediaPayloadEntry* entry =
      QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(payload), QelMediaPayloadTag("#PKT"));
  FakePacket packet;
  if (header == nullptr || entry == nullptr || !FakeDecoderParse(decoder, &entry->data, &packet)) {
    QelDecoderPlugInAddDecoderCounter(instance, 2, 1);
    return false;
  }
  QelDecoderPlugInAddDecoderCounter(instance, 0, 1);
  FakeDecoderTrackSequence(decoder, header->sequenceNumber);
  if (decoder->video)
    FakeDecoderGather(decoder, packet);
  else
    FakeDecoderDeliver(decoder, packet.counter, packet.size, packet.energy);
  return true;
}

QelUint FakeDecoderCapability(QelCodecPlugInInstance*) { return 0; }
QelUint FakeDecoderNackWindow(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<FakeDecoder*>(instance)->settings.nackWindow;
}

const QelDecoderPlugInFunctions kFakeDecoderFunctions = {
    FakeDecoderConstruct,
    FakeDecoderDestruct,
    FakeDecoderReceiveFrame,
    nullptr,
    FakeDecoderCapability,
    nullptr,
    nullptr,
    FakeDecoderNackWindow,
};

}  // namespace

const QelEncoderPlugInFunctions* QelFakeEncoderFunctions() { return &kFakeEncoderFunctions; }
const QelDecoderPlugInFunctions* QelFakeDecoderFunctions() { return &kFakeDecoderFunctions; }

void QelFakeCodecRegister(QelCodecRegistry* registry, const char* encodingName, const QelFakeCodecSettings* settings) {
  void* context = const_cast<QelFakeCodecSettings*>(settings);
  QelCodecRegistryRegisterEncoder(registry, encodingName, QelFakeEncoderFunctions(), context);
  QelCodecRegistryRegisterDecoder(registry, encodingName, QelFakeDecoderFunctions(), context);
}

QelFakePacer* QelFakeEncoderGetPacer(QelCodecPlugInInstance* instance) {
  if (instance->functions.encoder != QelFakeEncoderFunctions()) return nullptr;
  return &reinterpret_cast<FakeEncoder*>(instance)->pacer;
}

const void* QelFakeEncoderGetServerParams(QelCodecPlugInInstance* instance) {
  if (instance->functions.encoder != QelFakeEncoderFunctions()) return nullptr;
  return reinterpret_cast<FakeEncoder*>(instance)->serverParams;
}

bool QelFakeCodecReadFrame(const QelSharedPtr_QelMediaFrame* frame, QelFakeCodecFrame* out) {
  const QelMediaFrame* media = frame->object;
  if (media == nullptr) return false;
  const std::uint8_t* bytes = nullptr;
  if (media->type == QEL_MEDIATYPE_Video) {
    if (QelVideoFrameGetWidth(frame) != 16 || QelVideoFrameGetHeight(frame) != 2) return false;
    bytes = QelVideoFrameGetPlaneData(frame, 0);
  } else if (media->data != nullptr && media->size == QEL_FAKECODEC_DELIVERED_SIZE) {
    bytes = media->data;
  }
  if (bytes == nullptr) return false;
  out->counter = FakeCodecGet32(bytes);
  out->size = FakeCodecGet32(bytes + 4);
  out->energy = FakeCodecGet32(bytes + 8);
  return true;
}

QelFakeCodecRtpPacket::QelFakeCodecRtpPacket(const std::vector<std::uint8_t>& bytes, QelUint ssrc, QelUint payloadType,
                                             QelUint16 sequence, QelAllocator* allocator) {
  QelRtpPacketConstruct(&header, allocator);
  header.ssrc = ssrc;
  header.payloadType = static_cast<QelUint8>(payloadType);
  header.sequenceNumber = sequence;
  QelMediaPayloadConstruct(&payload, allocator);
  QelMediaPayloadEntry entry;
  if (QelMediaPayloadEntryConstructN(&entry, QelMediaPayloadTag("#PKT"), bytes.size(), allocator) == nullptr) return;
  std::copy(bytes.begin(), bytes.end(), entry.data.data);
  entry.data.length = static_cast<QelUint>(bytes.size());
  QelMediaPayloadAddEntry(&payload, entry.tag, &entry);
  QelMediaPayloadEntryDestruct(&entry);
}

QelFakeCodecRtpPacket::~QelFakeCodecRtpPacket() {
  QelMediaPayloadDestruct(&payload);
  QelRtpPacketDestruct(&header);
}

}  // namespace qel::test
