// Decoding one 1280 x 720 4:2:0 JPEG (ffmpeg's test pattern, encoded once
// before the timed region) into I420 planes: our baseline decoder in its C
// form ("Qel") beside libjpeg-turbo's tjDecompressToYUVPlanes ("TurboJpeg"),
// which runs its SIMD inverse transform and Huffman decoding. Both write the
// same three planes into buffers made outside the timed region. Our decoder
// also checks every table and header value; the peer's figure is therefore
// a bound for the optimised variants to come, not a like-for-like C figure.
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoCommon.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::vector<unsigned char>& Jpeg() {
  static std::vector<unsigned char> jpeg = [] {
    std::vector<unsigned char> bytes(1 << 22);
    FILE* pipe = popen(
        "ffmpeg -v error -f lavfi -i testsrc2=size=1280x720 -frames:v 1 -pix_fmt yuvj420p -q:v 3 -f mjpeg -", "r");
    const std::size_t read = pipe == nullptr ? 0 : std::fread(bytes.data(), 1, bytes.size(), pipe);
    if (pipe != nullptr) pclose(pipe);
    bytes.resize(read);
    QelVideoCommonInitialize();
    return bytes;
  }();
  return jpeg;
}

struct Planes {
  std::vector<unsigned char> y = std::vector<unsigned char>(kWidth * kHeight),
                             u = std::vector<unsigned char>(kWidth * kHeight / 4),
                             v = std::vector<unsigned char>(kWidth * kHeight / 4);
};

void DecodeQel(benchmark::State& state) {
  const std::vector<unsigned char>& jpeg = Jpeg();
  Planes p;
  for (auto _ : state) {
    const bool ok = QelJpegToI420_(jpeg.data(), jpeg.size(), p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(),
                                   kWidth / 2, kWidth, kHeight);
    if (!ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.y.data());
  }
}

void DecodeTurboJpeg(benchmark::State& state) {
  const std::vector<unsigned char>& jpeg = Jpeg();
  Planes p;
  tjhandle handle = tjInitDecompress();
  unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
  for (auto _ : state) {
    if (tjDecompressToYUVPlanes(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), planes, kWidth, strides,
                                kHeight, 0) != 0)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.y.data());
  }
  tjDestroy(handle);
}

}  // namespace

BENCHMARK(DecodeQel)->Name("Jpeg1280x720/Qel")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeTurboJpeg)->Name("Jpeg1280x720/TurboJpeg")->Unit(benchmark::kMicrosecond);
