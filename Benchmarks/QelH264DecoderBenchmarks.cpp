// Decoding speed of our H.264 decoder beside libavcodec's, single-threaded,
// over the same libx264 baseline streams (P pictures, slices of 1200 bytes)
// at 640x360, 1280x720 and 1920x1080. Goal: at most twice libavcodec's time
// and 720p30 in real time on one core; the counters give frames per second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264Decoder.h"
#include "Os/QelMallocAllocator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;
constexpr int kH264DecBenchFrames = 30;

// NAL units without start codes, and the access units as Annex B packets.
struct H264DecBenchStream {
  std::vector<Bytes> units;
  std::vector<Bytes> packets;
};

const H264DecBenchStream& H264DecBenchGet(const std::string& size) {
  static std::map<std::string, H264DecBenchStream> streams;
  auto found = streams.find(size);
  if (found != streams.end()) return found->second;
  H264DecBenchStream& s = streams[size];
  const std::string path = "/tmp/qel-h264dec-bench-" + std::to_string(getpid()) + ".h264";
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=rate=30:size=" + size +
                              " -frames:v " + std::to_string(kH264DecBenchFrames) +
                              " -pix_fmt yuv420p -c:v libx264 -profile:v baseline -preset veryfast -b:v 3M"
                              " -x264-params bframes=0:slice-max-size=1200 -f h264 " +
                              path;
  Bytes stream;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(path, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  std::vector<QelSizeT> starts;
  for (QelSizeT i = 0; i + 3 <= stream.size(); ++i)
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
  bool packetHasSlice = false;
  for (QelSizeT k = 0; k < starts.size(); ++k) {
    QelSizeT end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) --end;
    Bytes unit(stream.begin() + static_cast<std::ptrdiff_t>(starts[k]),
               stream.begin() + static_cast<std::ptrdiff_t>(end));
    const QelUint type = unit[0] & 31;
    const bool slice = type == 1 || type == 5;
    // A packet is one access unit: parameter sets join the picture after them.
    if (slice && (unit[1] & 0x80) != 0 && packetHasSlice) {
      s.packets.emplace_back();
      packetHasSlice = false;
    }
    if (s.packets.empty()) s.packets.emplace_back();
    packetHasSlice = packetHasSlice || slice;
    s.packets.back().insert(s.packets.back().end(), {0, 0, 0, 1});
    s.packets.back().insert(s.packets.back().end(), unit.begin(), unit.end());
    s.units.push_back(std::move(unit));
  }
  return s;
}

void H264DecBenchOurs(benchmark::State& state, const char* size) {
  const H264DecBenchStream& s = H264DecBenchGet(size);
  if (s.units.empty()) return state.SkipWithError("no ffmpeg with libx264");
  QelH264CodecCommonInitialize();
  QelH264DecoderInitialize();
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxSLyrs(&cfg, 1);
  // One decoder throughout, as a receiver keeps it: the stream starts with
  // an IDR picture, so every pass decodes it anew.
  auto record = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelAllocatorGetDefault());
  for (auto _ : state) {
    for (const Bytes& unit : s.units) {
      QelDataBuffer buffer{nullptr, const_cast<QelUint8*>(unit.data()), static_cast<QelUint>(unit.size()), 0};
      QelUint outLayer = 0;
      QelH264DecoderDecode(decoder, &buffer, false, 0, &outLayer);
      benchmark::DoNotOptimize(outLayer);
    }
  }
  QelH264DecoderDestruct(decoder);
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(kH264DecBenchFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  QelH264CodecCommonUninitialize();
}

void H264DecBenchLibavcodec(benchmark::State& state, const char* size) {
  const H264DecBenchStream& s = H264DecBenchGet(size);
  if (s.packets.empty()) return state.SkipWithError("no ffmpeg with libx264");
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  for (auto _ : state) {
    for (const Bytes& p : s.packets) {
      packet->data = const_cast<QelUint8*>(p.data());
      packet->size = static_cast<int>(p.size());
      avcodec_send_packet(context, packet);
      while (avcodec_receive_frame(context, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
    }
  }
  avcodec_free_context(&context);
  av_frame_free(&frame);
  av_packet_free(&packet);
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(kH264DecBenchFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(H264DecBenchOurs, 640x360, "640x360")->Name("H264Decode/Ours/640x360")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(H264DecBenchLibavcodec, 640x360, "640x360")
    ->Name("H264Decode/Libavcodec/640x360")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(H264DecBenchOurs, 1280x720, "1280x720")
    ->Name("H264Decode/Ours/1280x720")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(H264DecBenchLibavcodec, 1280x720, "1280x720")
    ->Name("H264Decode/Libavcodec/1280x720")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(H264DecBenchOurs, 1920x1080, "1920x1080")
    ->Name("H264Decode/Ours/1920x1080")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(H264DecBenchLibavcodec, 1920x1080, "1920x1080")
    ->Name("H264Decode/Libavcodec/1920x1080")
    ->Unit(benchmark::kMillisecond);
