// The video kernels' plain C variants ("Qel") beside libyuv's ("Libyuv") on
// the same 1280 x 720 picture, with libyuv's CPU flags masked to its C code:
// this build has no optimised variants yet, so C is compared with C. Both
// sides read and write the same buffers, made outside the timed region; the
// picture is seeded noise, so no branch predicts it. Rows name the
// conversion and the side that ran it; bytes are those of the source.
//
// Our 4-byte RGB to I420 converters use 7-bit coefficients and libyuv's
// 8-bit ones; otherwise both do the same work (libyuv's ARGB is our BGRA in
// memory). Halving an I420 picture runs our 4x4 low-pass kernel on each
// plane (what the frame scaler does for an exact half) beside libyuv's box
// filter, which averages 2x2: ours does four times the reads. "QelAverage"
// is our 2x2 average, the like-for-like row.
#include "Video/QelVideoColor.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/QelVideoResize.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using Bytes = std::vector<QelUint8>;

Bytes Noise(std::size_t size) {
  Bytes out(size);
  QelUint seed = 12345;
  for (QelUint8& byte : out) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<QelUint8>(seed >> 24);
  }
  return out;
}

struct Pictures {
  Bytes bgra = Noise(kWidth * kHeight * 4);
  Bytes yuy2 = Noise(kWidth * kHeight * 2);
  Bytes y = Noise(kWidth * kHeight), u = Noise(kWidth * kHeight / 4), v = Noise(kWidth * kHeight / 4);
  Bytes outBgra = Bytes(kWidth * kHeight * 4);
  Bytes outY = Bytes(kWidth * kHeight), outU = Bytes(kWidth * kHeight / 4), outV = Bytes(kWidth * kHeight / 4);
};

Pictures& Shared() {
  static Pictures pictures;
  libyuv::MaskCpuFlags(1);  // libyuv's plain C code
  return pictures;
}

void Finish(benchmark::State& state, std::size_t sourceBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sourceBytes));
}

void I420ToBgraQel(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    QelI420ToBGRA_C(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, p.outBgra.data(), kWidth * 4,
                    kWidth, kHeight, 0);
    benchmark::DoNotOptimize(p.outBgra.data());
  }
  Finish(state, kWidth * kHeight * 3 / 2);
}

void I420ToBgraLibyuv(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    libyuv::I420ToARGB(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, p.outBgra.data(), kWidth * 4,
                       kWidth, kHeight);
    benchmark::DoNotOptimize(p.outBgra.data());
  }
  Finish(state, kWidth * kHeight * 3 / 2);
}

void BgraToI420Qel(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    QelBGRAToI420_C(p.outY.data(), kWidth, p.outU.data(), kWidth / 2, p.outV.data(), kWidth / 2, p.bgra.data(),
                    kWidth * 4, kWidth, kHeight, false);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 4);
}

void BgraToI420Libyuv(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    libyuv::ARGBToI420(p.bgra.data(), kWidth * 4, p.outY.data(), kWidth, p.outU.data(), kWidth / 2, p.outV.data(),
                       kWidth / 2, kWidth, kHeight);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 4);
}

void Yuy2ToI420Qel(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    QelYUY2ToI420_C(p.outY.data(), kWidth, p.outU.data(), kWidth / 2, p.outV.data(), kWidth / 2, p.yuy2.data(),
                    kWidth * 2, kWidth, kHeight, false);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 2);
}

void Yuy2ToI420Libyuv(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    libyuv::YUY2ToI420(p.yuy2.data(), kWidth * 2, p.outY.data(), kWidth, p.outU.data(), kWidth / 2, p.outV.data(),
                       kWidth / 2, kWidth, kHeight);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 2);
}

void HalveI420Qel(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    QelLpfResizeBlk4To1_C(p.y.data(), kWidth, p.outY.data(), kWidth / 2, kWidth / 2, kHeight / 2, 0, 0);
    QelLpfResizeBlk4To1_C(p.u.data(), kWidth / 2, p.outU.data(), kWidth / 4, kWidth / 4, kHeight / 4, 0, 0);
    QelLpfResizeBlk4To1_C(p.v.data(), kWidth / 2, p.outV.data(), kWidth / 4, kWidth / 4, kHeight / 4, 0, 0);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 3 / 2);
}

// Like for like with libyuv's box: our 2:1 average of each 2 x 2 block.
void AverageI420Qel(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    QelResizeBlk4To1_C(p.y.data(), kWidth, p.outY.data(), kWidth / 2, kWidth / 2, kHeight / 2);
    QelResizeBlk4To1_C(p.u.data(), kWidth / 2, p.outU.data(), kWidth / 4, kWidth / 4, kHeight / 4);
    QelResizeBlk4To1_C(p.v.data(), kWidth / 2, p.outV.data(), kWidth / 4, kWidth / 4, kHeight / 4);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 3 / 2);
}

void HalveI420Libyuv(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    libyuv::I420Scale(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, kWidth, kHeight,
                      p.outY.data(), kWidth / 2, p.outU.data(), kWidth / 4, p.outV.data(), kWidth / 4, kWidth / 2,
                      kHeight / 2, libyuv::kFilterBox);
    benchmark::DoNotOptimize(p.outY.data());
  }
  Finish(state, kWidth * kHeight * 3 / 2);
}

}  // namespace

BENCHMARK(HalveI420Qel)->Name("Scale1280x720To640x360/Qel")->Unit(benchmark::kMicrosecond);
BENCHMARK(AverageI420Qel)->Name("Scale1280x720To640x360/QelAverage")->Unit(benchmark::kMicrosecond);
BENCHMARK(HalveI420Libyuv)->Name("Scale1280x720To640x360/Libyuv")->Unit(benchmark::kMicrosecond);
BENCHMARK(I420ToBgraQel)->Name("I420ToBgra/Qel")->Unit(benchmark::kMicrosecond);
BENCHMARK(I420ToBgraLibyuv)->Name("I420ToBgra/Libyuv")->Unit(benchmark::kMicrosecond);
BENCHMARK(BgraToI420Qel)->Name("BgraToI420/Qel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BgraToI420Libyuv)->Name("BgraToI420/Libyuv")->Unit(benchmark::kMicrosecond);
BENCHMARK(Yuy2ToI420Qel)->Name("Yuy2ToI420/Qel")->Unit(benchmark::kMicrosecond);
BENCHMARK(Yuy2ToI420Libyuv)->Name("Yuy2ToI420/Libyuv")->Unit(benchmark::kMicrosecond);
