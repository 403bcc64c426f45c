// The pre-processing drivers over a run of macroblocks: the filter-off
// mapping and copy, background counting with the caller's status bit kept,
// the run bounds, and smoothing against copying.
#include "Os/QelProcessor.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "VideoCodec/QelVideoCodecPreprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A 3 x 2 macroblock picture of three plane sets.
struct PreprocessPlanes {
  static constexpr QelInt kLuma = 48, kChroma = 24, kRows = 32;
  std::vector<QelUint8> bytes;
  QelVideoCodecPlanes planes;
  explicit PreprocessPlanes(QelUint8 (*sample)(QelInt plane, QelInt r, QelInt c))
      : bytes(kLuma * kRows + 2 * kChroma * kRows / 2) {
    planes = {bytes.data(), bytes.data() + kLuma * kRows, bytes.data() + kLuma * kRows + kChroma * kRows / 2, kLuma,
              kChroma};
    QelUint8* origins[3] = {planes.y, planes.u, planes.v};
    for (QelInt p = 0; p < 3; ++p)
      for (QelInt r = 0; r < (p == 0 ? kRows : kRows / 2); ++r)
        for (QelInt c = 0; c < (p == 0 ? kLuma : kChroma); ++c)
          origins[p][r * (p == 0 ? kLuma : kChroma) + c] = sample(p, r, c);
  }
};

QelUint8 Ramp(QelInt plane, QelInt r, QelInt c) { return static_cast<QelUint8>(plane * 30 + r * 3 + c); }
QelUint8 Zero(QelInt, QelInt, QelInt) { return 0; }
QelUint8 Flat(QelInt, QelInt, QelInt) { return 90; }

class VideoCodecPreprocess : public ::testing::Test {
 protected:
  void SetUp() override {
    QelVideoCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo());
    settings_.enabled = 1;
    settings_.maxY = 255;
    settings_.slopeY = 128;  // the identity mapping
    QelUint16* thresholds = &settings_.thresholds.lumaBlockThreshold;
    for (QelUint i = 0; i < sizeof(settings_.thresholds) / sizeof(QelUint16); ++i) thresholds[i] = 1000;
    job_.filter = &settings_;
    job_.current = current_.planes;
    job_.reference = current_.planes;
    job_.output = output_.planes;
    job_.copy = copy_.planes;
    job_.smoothed = smoothed_.planes;
    job_.status = status_;
    job_.results = results_;
    job_.values = values_;
    job_.activity = activity_;
    job_.mbWidth = 3;
    job_.mbHeight = 2;
    job_.scratch = scratch_;
  }
  QelVideoCodecFilterSettings settings_{};
  PreprocessPlanes current_{Ramp}, output_{Zero}, copy_{Zero}, smoothed_{Zero};
  QelUint8 status_[6] = {0x80, 0, 0x80, 0, 0, 0};
  QelUint results_[6] = {};
  QelInt16 values_[6] = {60, 60, 60, 60, 60, 60};
  QelUint8 activity_[6] = {};
  QelUint8 scratch_[1024] = {};
  QelVideoCodecFilterJob job_{};
};

TEST_F(VideoCodecPreprocess, FilterOffMapsAndCopiesTheRunOnly) {
  job_.filterOn = false;
  QelUint maximum = 0;
  EXPECT_EQ(0u, QelVideoCodecFilterBlocks(&job_, 1, 4, &maximum));
  for (QelInt r = 0; r < 32; ++r)
    for (QelInt c = 0; c < 48; ++c) {
      const QelInt mb = (r / 16) * 3 + c / 16;
      const QelUint8 expected = mb >= 1 && mb < 4 ? Ramp(0, r, c) : 0;
      ASSERT_EQ(expected, output_.planes.y[r * 48 + c]) << r << "," << c;
      ASSERT_EQ(expected, copy_.planes.y[r * 48 + c]) << r << "," << c;
    }
  EXPECT_EQ(Ramp(2, 3, 20), copy_.planes.v[3 * 24 + 20]);  // macroblock 2's chroma
  EXPECT_EQ(0, copy_.planes.u[0]);
  EXPECT_EQ(0x80, status_[0]);
}

TEST_F(VideoCodecPreprocess, StillPictureIsBackgroundAndKeepsTheCallersBit) {
  job_.filterOn = true;
  for (QelBool detectionOnly : {false, true}) {
    job_.detectionOnly = detectionOnly;
    QelUint maximum = 0;
    EXPECT_EQ(6u, QelVideoCodecFilterBlocks(&job_, 0, 100, &maximum)) << detectionOnly;
    EXPECT_EQ(0u, maximum);
    for (QelUint i = 0; i < 6; ++i) EXPECT_EQ(i == 0 || i == 2 ? 0x87 : 0x07, status_[i]) << i;
    EXPECT_EQ(Ramp(0, 20, 40), output_.planes.y[20 * 48 + 40]);
  }
}

TEST_F(VideoCodecPreprocess, SmoothingCopiesBelowStrengthTwo) {
  PreprocessPlanes flat(Flat);
  job_.output = flat.planes;
  job_.smoothingOn = true;
  QelVideoCodecStrongFilterAndSmooth(&job_, 0, 6, 0);  // mode 0 and value 60: strength 0, a copy
  for (QelInt i = 0; i < 48 * 32; ++i) ASSERT_EQ(90, smoothed_.planes.y[i]);
  std::fill(smoothed_.bytes.begin(), smoothed_.bytes.end(), 0);
  QelVideoCodecSmooth(&job_, 0, 6, 3);  // strength 7 of a flat picture: flat
  for (QelInt i = 0; i < 48 * 32; ++i) ASSERT_EQ(90, smoothed_.planes.y[i]) << i;
  std::fill(smoothed_.bytes.begin(), smoothed_.bytes.end(), 0);
  QelVideoCodecStrongFilterAndSmooth(&job_, 0, 6, -1);  // no smoothing mode: nothing written
  EXPECT_EQ(0, smoothed_.planes.y[0]);
}

}  // namespace
