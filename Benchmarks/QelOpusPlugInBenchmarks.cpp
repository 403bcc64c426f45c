// The Opus plug-ins beside bare libopus: 20 ms of mono speech-like audio at
// 48 kHz per iteration. Both encoders run with the plug-in's settings (voice
// application, 24000 bps, constrained VBR, in-band correction, complexity 5,
// discontinuous transmission); ours also cuts the frame through its
// repacketizer and fills the packet record, with no host behind it. Both
// decoders decode the same packets; ours also tracks sequence numbers and
// timestamps, takes a frame from its factory and stamps it, and hands it to
// an override that drops it. Inputs and packets are made outside the timed
// region.
#include <benchmark/benchmark.h>

#include <opus.h>

#include <cmath>
#include <random>
#include <vector>

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "QelBenchmarkHeap.h"

namespace {

constexpr int kOpusBenchmarkSamples = 960;
constexpr int kOpusBenchmarkFrames = 50;  // one second of input, cycled

// A tone with noise: neither silence (withheld) nor a pure tone (which the
// encoder may take for background).
std::vector<std::vector<float>> OpusBenchmarkInput() {
  std::mt19937 generator(11);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<std::vector<float>> frames(kOpusBenchmarkFrames, std::vector<float>(kOpusBenchmarkSamples));
  for (int f = 0; f < kOpusBenchmarkFrames; ++f)
    for (int i = 0; i < kOpusBenchmarkSamples; ++i)
      frames[f][i] =
          0.3f * static_cast<float>(std::sin(2 * M_PI * (200 + f * 10) * (f * 960 + i) / 48000.0)) + noise(generator);
  return frames;
}

OpusEncoder* OpusBenchmarkBareEncoder() {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
  opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(5));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(0));
  opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(1));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(1));
  return encoder;
}

class OpusBenchmarkCodec {
 public:
  OpusBenchmarkCodec() {
    QelMediaCodecCreate(&codec_, QEL_MEDIATYPE_Audio, "OPUS", QelBenchmarkHeap());
    codec_.object->clockRate = 48000;
  }
  ~OpusBenchmarkCodec() { QelMediaCodecDestruct(&codec_); }
  const QelMediaCodec* get() const { return &codec_; }

 private:
  QelMediaCodec codec_;
};

void BM_OpusEncodeBare(benchmark::State& state) {
  const std::vector<std::vector<float>> input = OpusBenchmarkInput();
  OpusEncoder* encoder = OpusBenchmarkBareEncoder();
  std::vector<unsigned char> packet(4000);
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        opus_encode_float(encoder, input[frame].data(), kOpusBenchmarkSamples, packet.data(), 4000));
    frame = (frame + 1) % kOpusBenchmarkFrames;
  }
  opus_encoder_destroy(encoder);
}
BENCHMARK(BM_OpusEncodeBare);

void BM_OpusEncodePlugIn(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  const std::vector<std::vector<float>> input = OpusBenchmarkInput();
  std::vector<QelAudioFrame> frames(kOpusBenchmarkFrames);
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_Fl32);
  for (int f = 0; f < kOpusBenchmarkFrames; ++f)
    QelAudioFrameConstruct(&frames[f], &format, input[f].data(), kOpusBenchmarkSamples * 4, kOpusBenchmarkSamples,
                           48000, 1, nullptr, heap);
  OpusBenchmarkCodec codec;
  const QelEncoderPlugInFunctions* functions = QelOpusEncoderPlugInGetFunctions();
  QelCodecPlugInInstance* encoder = functions->construct(nullptr, codec.get(), nullptr, nullptr, heap);
  functions->setPacketInterval(encoder, 20);
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(functions->sendFrame(encoder, &frames[frame]));
    frame = (frame + 1) % kOpusBenchmarkFrames;
  }
  QelEncoderPlugInRelease(encoder);
  for (QelAudioFrame& f : frames) QelAudioFrameDestruct(&f);
  QelMediaFormatDestruct(&format);
}
BENCHMARK(BM_OpusEncodePlugIn);

std::vector<std::vector<unsigned char>> OpusBenchmarkPackets() {
  const std::vector<std::vector<float>> input = OpusBenchmarkInput();
  OpusEncoder* encoder = OpusBenchmarkBareEncoder();
  opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
  std::vector<std::vector<unsigned char>> packets;
  for (const std::vector<float>& frame : input) {
    std::vector<unsigned char> packet(4000);
    packet.resize(
        static_cast<std::size_t>(opus_encode_float(encoder, frame.data(), kOpusBenchmarkSamples, packet.data(), 4000)));
    packets.push_back(packet);
  }
  opus_encoder_destroy(encoder);
  return packets;
}

void BM_OpusDecodeBare(benchmark::State& state) {
  const std::vector<std::vector<unsigned char>> packets = OpusBenchmarkPackets();
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
  std::vector<float> output(kOpusBenchmarkSamples);
  int packet = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(opus_decode_float(decoder, packets[packet].data(),
                                               static_cast<opus_int32>(packets[packet].size()), output.data(),
                                               kOpusBenchmarkSamples, 0));
    packet = (packet + 1) % kOpusBenchmarkFrames;
  }
  opus_decoder_destroy(decoder);
}
BENCHMARK(BM_OpusDecodeBare);

void BM_OpusDecodePlugIn(benchmark::State& state) {
  QelAllocator* heap = QelBenchmarkHeap();
  const std::vector<std::vector<unsigned char>> packets = OpusBenchmarkPackets();
  std::vector<QelMediaPayload> payloads(kOpusBenchmarkFrames);
  for (int p = 0; p < kOpusBenchmarkFrames; ++p) {
    QelMediaPayloadConstruct(&payloads[p], heap);
    QelMediaPayloadEntry entry;
    QelMediaPayloadEntryConstructBytes(&entry, QelMediaPayloadTag("#PKT"), packets[p].data(), packets[p].size(), heap);
    QelMediaPayloadAddEntry(&payloads[p], QelMediaPayloadTag("#PKT"), &entry);
    QelMediaPayloadEntryDestruct(&entry);
  }
  OpusBenchmarkCodec codec;
  const QelDecoderPlugInFunctions* functions = QelOpusDecoderPlugInGetFunctions();
  QelCodecPlugInInstance* decoder = functions->construct(nullptr, codec.get(), nullptr, nullptr, heap);
  decoder->overrideCallback.decoder = [](const QelSharedPtr_QelMediaFrame*, void*) -> QelBool { return true; };
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, heap);
  int packet = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(functions->receiveFrame(decoder, &header, &payloads[packet]));
    ++header.sequenceNumber;
    header.timestamp += kOpusBenchmarkSamples;
    packet = (packet + 1) % kOpusBenchmarkFrames;
  }
  QelRtpPacketDestruct(&header);
  QelDecoderPlugInRelease(decoder);
  for (QelMediaPayload& payload : payloads) QelMediaPayloadDestruct(&payload);
}
BENCHMARK(BM_OpusDecodePlugIn);

}  // namespace
