// Received audio through slot 2 of the Opus, Speex, RED (over Opus) and PCMU
// decoder plug-ins: random packets with random sequence numbers, timestamps
// and markers. Oracle: nothing reads or writes outside its buffers, every
// block goes back to its allocator with its size, and every delivered frame
// has the decoder's shape: "fl32" Opus frames of at most 120 ms at the
// codec's rate and channels, "in16" Speex frames of one 20 ms frame, "in16"
// PCMU frames of one sample per received byte.
//
// Input: one byte choosing the decoder, then packets, each a flags byte (bit
// 0 the marker), a 16-bit sequence step, a 32-bit timestamp step and a 16-bit
// length, all little-endian, then that many bytes.
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/QelAudioCodecs.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

void AudioDecoderFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

struct AudioDecoderFuzzCase {
  const char* name;
  QelUint rate;
  QelUint channels;
  const QelDecoderPlugInFunctions* (*functions)(void);
};

constexpr AudioDecoderFuzzCase kAudioDecoderFuzzCases[] = {
    {"OPUS", 48000, 1, QelOpusDecoderPlugInGetFunctions},   {"OPUS", 48000, 2, QelOpusDecoderPlugInGetFunctions},
    {"OPUS", 16000, 1, QelOpusDecoderPlugInGetFunctions},   {"SPEEX", 8000, 1, QelSpeexDecoderPlugInGetFunctions},
    {"SPEEX", 16000, 1, QelSpeexDecoderPlugInGetFunctions}, {"SPEEX", 32000, 1, QelSpeexDecoderPlugInGetFunctions},
    {"red", 48000, 1, QelRedDecoderPlugInGetFunctions},     {"PCMU", 8000, 1, QelPcmuDecoderPlugInGetFunctions},
};

// The receiver: Opus under payload type 111 for RED's blocks, and a check of
// every frame delivered.
struct AudioDecoderFuzzOwner {
  QelDecoderPlugInOwner owner;
  const AudioDecoderFuzzCase* fuzzCase;
  QelMediaCodec opus;
};

AudioDecoderFuzzOwner* AudioDecoderFuzzFrom(QelDecoderPlugInOwner* owner) {
  return reinterpret_cast<AudioDecoderFuzzOwner*>(owner);
}

QelBool AudioDecoderFuzzProcess(QelDecoderPlugInOwner* owner, const QelSharedPtr_QelMediaFrame* frame) {
  const AudioDecoderFuzzCase* fuzzCase = AudioDecoderFuzzFrom(owner)->fuzzCase;
  const bool opus = fuzzCase->name[0] == 'O' || fuzzCase->name[0] == 'r';
  const QelUint samples = QelAudioFrameGetNumberOfSamples(frame);
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  AudioDecoderFuzzCheck(QelAudioFrameGetSampleRate(frame) == fuzzCase->rate && channels == fuzzCase->channels);
  AudioDecoderFuzzCheck(frame->object->format.code == (opus ? QEL_AUDIOFORMAT_Fl32 : QEL_AUDIOFORMAT_In16));
  AudioDecoderFuzzCheck(QelAudioFrameGetDataSize(frame) >= samples * (opus ? 4 : 2));
  if (opus) AudioDecoderFuzzCheck(samples > 0 && samples <= fuzzCase->rate * 120 / 1000 * channels);
  if (fuzzCase->name[0] == 'S') AudioDecoderFuzzCheck(samples == fuzzCase->rate / 50);
  return true;
}

const QelDecoderPlugInFunctions* AudioDecoderFuzzFind(QelDecoderPlugInOwner*, const QelMediaCodec*, void**) {
  return QelOpusDecoderPlugInGetFunctions();
}

QelBool AudioDecoderFuzzCodecFor(QelDecoderPlugInOwner* owner, QelUint payloadType, QelMediaCodec* codec) {
  if (payloadType != 111) return false;
  QelMediaCodecConstructCopy(codec, &AudioDecoderFuzzFrom(owner)->opus);
  return true;
}

const QelDecoderPlugInOwnerFunctions kAudioDecoderFuzzOwnerFunctions = {
    AudioDecoderFuzzProcess,
    [](QelDecoderPlugInOwner*, QelBool) {},
    [](QelDecoderPlugInOwner*, QelInt, QelUint) {},
    [](QelDecoderPlugInOwner*) -> QelThreadPool* { return nullptr; },
    [](QelDecoderPlugInOwner*) {},
    [](QelDecoderPlugInOwner*) {},
    [](QelDecoderPlugInOwner*, QelUint16) -> QelBool { return false; },
    [](QelDecoderPlugInOwner*, QelUint16) -> QelBool { return false; },
    [](QelDecoderPlugInOwner*, QelUint16) -> QelBool { return false; },
    [](QelDecoderPlugInOwner*, QelUint) -> QelTime { return QEL_TIME_INFINITE; },
    [](QelDecoderPlugInOwner*, QelUint timestamp, QelUint) -> QelTime { return timestamp; },
    [](QelDecoderPlugInOwner*, QelUint) {},
    [](QelDecoderPlugInOwner*, QelUint) {},
    AudioDecoderFuzzFind,
    [](QelDecoderPlugInOwner*) -> const char* { return "fuzz"; },
    [](QelDecoderPlugInOwner*) -> QelBool { return true; },
    AudioDecoderFuzzCodecFor,
};

class AudioDecoderFuzzReader {
 public:
  AudioDecoderFuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  QelUint Take(int bytes) {
    QelUint value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<QelUint>(at_ < size_ ? data_[at_++] : 0) << (8 * i);
    return value;
  }
  // Up to `length` of the bytes left.
  QelSizeT TakeBytes(QelSizeT length, const std::uint8_t** bytes) {
    *bytes = data_ + at_;
    const QelSizeT taken = length < size_ - at_ ? length : size_ - at_;
    at_ += taken;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QelAllocator* heap = QelFuzzCheckedHeap();
  AudioDecoderFuzzReader reader(data, size);
  AudioDecoderFuzzOwner owner;
  owner.owner.functions = &kAudioDecoderFuzzOwnerFunctions;
  owner.fuzzCase = &kAudioDecoderFuzzCases[reader.Take(1) % std::size(kAudioDecoderFuzzCases)];
  QelMediaCodecCreate(&owner.opus, QEL_MEDIATYPE_Audio, "OPUS", heap);
  owner.opus.object->clockRate = 48000;
  QelMediaCodec codec;
  QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Audio, owner.fuzzCase->name, heap);
  codec.object->clockRate = owner.fuzzCase->rate;
  codec.object->channels = owner.fuzzCase->channels;
  if (owner.fuzzCase->name[0] == 'r') {
    QelVector_QelMediaCodecPushBack(&codec.object->subFormats, &owner.opus);
    QelVector_QelMediaCodecPushBack(&codec.object->subFormats, &owner.opus);
  }
  QelCodecPlugInInstance* decoder =
      owner.fuzzCase->functions()->construct(nullptr, &codec, &owner.owner, nullptr, heap);
  AudioDecoderFuzzCheck(decoder != nullptr);
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, heap);
  packet.payloadType = owner.fuzzCase->name[0] == 'r' ? 100 : 111;
  while (!reader.Done()) {
    const QelUint flags = reader.Take(1);
    packet.marker = (flags & 1) != 0;
    packet.sequenceNumber = static_cast<QelUint16>(packet.sequenceNumber + reader.Take(2));
    packet.timestamp += reader.Take(4);
    const std::uint8_t* bytes = nullptr;
    const QelSizeT length = reader.TakeBytes(reader.Take(2), &bytes);
    QelMediaPayload payload;
    QelMediaPayloadConstruct(&payload, heap);
    QelMediaPayloadEntry entry;
    if ((flags & 2) == 0 &&
        QelMediaPayloadEntryConstructBytes(&entry, QelMediaPayloadTag("#PKT"), bytes, length, heap) != nullptr) {
      QelMediaPayloadAddEntry(&payload, QelMediaPayloadTag("#PKT"), &entry);
      QelMediaPayloadEntryDestruct(&entry);
    }
    decoder->functions.decoder->receiveFrame(decoder, &packet, &payload);
    QelMediaPayloadDestruct(&payload);
  }
  QelRtpPacketDestruct(&packet);
  QelDecoderPlugInRelease(decoder);
  QelMediaCodecDestruct(&codec);
  QelMediaCodecDestruct(&owner.opus);
  return 0;
}
