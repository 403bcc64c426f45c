// Start-code scan and RBSP extraction over a 1080p libx264 stream, beside
// libavcodec's H.264 parser (av_parser_parse2) on the same bytes, both fed
// the whole stream from memory.
// - Ours: every NAL unit located and its whole payload copied with the
//   emulation prevention bytes removed (QelH264NalReadUnit), unit by unit.
// - libavcodec: the parser finds the picture boundaries and reads the
//   parameter sets and slice headers; it unescapes only those headers, not
//   the slice data, so it does less per byte than ours, and splits the
//   stream into pictures, which ours does not.
// The stream is made by ffmpeg (libx264, 30 pictures of testsrc2) outside
// the timed region; without ffmpeg the benchmark is skipped.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "VideoCodec/QelH264Nal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

const Bytes& Stream() {
  static const Bytes stream = [] {
    const std::string path = "/tmp/qel-h264-bench-" + std::to_string(getpid()) + ".h264";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 30 "
        "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 8M -f h264 " +
        path;
    Bytes bytes;
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return bytes;
  }();
  return stream;
}

void Ours(benchmark::State& state) {
  Bytes stream = Stream();
  if (stream.empty()) return state.SkipWithError("no ffmpeg with libx264");
  Bytes rbsp(stream.size());
  for (auto _ : state) {
    QelBitstream input;
    QelBitstreamConstruct(&input, stream.data(), static_cast<QelUint>(stream.size()), 0);
    QelBitstream output;
    QelBitstreamConstruct(&output, rbsp.data(), static_cast<QelUint>(rbsp.size()), 0);
    QelUint units = 0;
    for (QelBool another = true; another; ++units) {
      QelUint8 refIdc = 0, type = 0;
      if (QelH264NalReadUnit(&input, &output, &refIdc, &type, &another, true) != QEL_H264_RESULT_Ok) break;
      benchmark::DoNotOptimize(output.size);
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void LibavcodecParser(benchmark::State& state) {
  const Bytes& stream = Stream();
  if (stream.empty()) return state.SkipWithError("no ffmpeg with libx264");
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  for (auto _ : state) {
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    int pictures = 0;
    for (bool flushed = false; !flushed;) {
      uint8_t* picture = nullptr;
      int pictureSize = 0;
      const int used =
          av_parser_parse2(parser, context, &picture, &pictureSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      flushed = left == 0;
      data += used;
      left -= used;
      if (pictureSize > 0) ++pictures;
    }
    benchmark::DoNotOptimize(pictures);
    av_parser_close(parser);
  }
  avcodec_free_context(&context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(Ours)->Name("H264Scan/Qel/ReadUnit");
BENCHMARK(LibavcodecParser)->Name("H264Scan/Libavcodec/av_parser_parse2");

}  // namespace
