#include "VideoCodec/QelVideoCodecCommon.h"

#include "Os/QelLog.h"

namespace {

constexpr QelUint64 kVideoCodecCommonNsPerSecond = 1000000000ull;
constexpr QelUint64 kVideoCodecCommonDefaultIntervalNs = 33333333ull;

constexpr QelUint kVideoCodecCommonRatePoints[6] = {2250, 9000, 11880, 36000, 108000, 243000};

struct VideoCodecCommonRateRow {
  QelUint values[6];
  QelUint floor;
};

// [kind][codec type]
constexpr VideoCodecCommonRateRow kVideoCodecCommonRateRows[2][4] = {
    {{{50000, 100000, 200000, 320000, 1000000, 1900000}, 50000},
     {{25000, 50000, 100000, 160000, 500000, 950000}, 25000},
     {{58000, 115000, 230000, 368000, 1180000, 2280000}, 50000},
     {{40000, 80000, 160000, 250000, 750000, 1400000}, 40000}},
    {{{230000, 500000, 670000, 950000, 2000000, 4000000}, 110000},
     {{230000, 400000, 500000, 650000, 1500000, 3000000}, 55000},
     {{230000, 500000, 670000, 950000, 2000000, 4000000}, 110000},
     {{230000, 400000, 500000, 650000, 1500000, 3000000}, 80000}},
};

// Unsigned 32-bit as the table was tuned: each slope truncates before it is
// multiplied.
QelUint VideoCodecCommonInterpolate(const QelUint* p, QelUint r) {
  const QelUint* b = kVideoCodecCommonRatePoints;
  if (r <= b[0]) return p[0] - (p[0] / b[0]) * (b[0] - r);
  for (int i = 1; i < 6; ++i)
    if (r <= b[i]) return p[i] - ((p[i] - p[i - 1]) / (b[i] - b[i - 1])) * (b[i] - r);
  return p[5] + (r - b[5]) * (p[5] / b[5]);
}

struct VideoCodecCommonHeightRow {
  QelUint minHeight;
  QelUint values[4];
};

constexpr VideoCodecCommonHeightRow kVideoCodecCommonHeightRows[] = {
    {1080, {1200000, 3000000, 1200000, 2000000}}, {720, {820000, 1680000, 820000, 1200000}},
    {540, {470000, 1100000, 470000, 850000}},     {480, {330000, 950000, 330000, 500000}},
    {360, {265000, 540000, 265000, 350000}},      {240, {103000, 516000, 103000, 250000}},
    {0, {50000, 200000, 50000, 120000}},
};

QelInt VideoCodecCommonLog() {
  // Registering a known name again only returns its index.
  return QelLogRegisterCategory("QelVideoCodecCommon", "Video codec common related log");
}

}  // namespace

QelUint QelVideoCodecNominalBitrate(QelUint codecType, QelVideoCodecBitrateKind kind, QelUint width, QelUint height,
                                    QelUint64 frameIntervalNs, QelInt rateLevel, QelUint maxPercent) {
  const QelUint64 interval = frameIntervalNs == 0 ? kVideoCodecCommonDefaultIntervalNs : frameIntervalNs;
  const VideoCodecCommonRateRow& row =
      kVideoCodecCommonRateRows[kind == QEL_VIDEOCODECBITRATEKIND_Maximum ? 1 : 0][codecType < 4 ? codecType : 0];
  const QelUint64 fps = (interval / 2 + kVideoCodecCommonNsPerSecond) / interval;
  const QelUint mbRate = static_cast<QelUint>((width * height * 30u) >> 8);
  QelInt64 m = VideoCodecCommonInterpolate(row.values, mbRate);
  const QelInt64 interval64 = static_cast<QelInt64>(interval);
  const QelInt64 second = static_cast<QelInt64>(kVideoCodecCommonNsPerSecond);
  if (fps > 30)
    m = 2 * m - 30 * (m * interval64 / second);
  else if (fps < 30)
    m = m + (30 * m - m * second / interval64) / -50;
  if (rateLevel > 2)
    m += (15 * m + 50) / 100;
  else if (rateLevel < 2)
    m -= (13 * m + 50) / 100;
  if (kind == QEL_VIDEOCODECBITRATEKIND_Maximum && maxPercent != 0) m = (QelInt64{maxPercent} * m + 50) / 100;
  if (m < QelInt64{row.floor}) m = row.floor;
  return static_cast<QelUint>(m / 1000);
}

QelUint QelVideoCodecBitrateTable(QelUint, QelUint height, QelUint frameRate, QelUint* a, QelUint* b, QelUint* c,
                                  QelUint* d) {
  const VideoCodecCommonHeightRow* row = kVideoCodecCommonHeightRows;
  while (height < row->minHeight) ++row;
  const QelUint rate = frameRate == 0 ? 30 : frameRate;
  const QelUint64 interval = kVideoCodecCommonNsPerSecond / rate;
  QelUint out[4];
  for (int k = 0; k < 4; ++k) {
    const QelUint64 e = QelUint64{row->values[k]} * interval / kVideoCodecCommonNsPerSecond;
    out[k] = static_cast<QelUint>(rate <= 30 ? 30 * e : 2 * QelUint64{row->values[k]} - 30 * e);
  }
  QelUint* outputs[4] = {a, b, c, d};
  for (int k = 0; k < 4; ++k)
    if (outputs[k] != nullptr) *outputs[k] = out[k];
  return out[3];
}

QelUint QelVideoCodecSceneChangeDetection(QelUint backgroundBlocks, QelUint blocks, QelUint sadSum, QelUint sadBlocks,
                                          QelBool relaxed) {
  if (backgroundBlocks * 10 < blocks && sadSum > sadBlocks * 8192) {
    QEL_LOG(QEL_LOGLEVEL_Info, VideoCodecCommonLog(),
            "SCD - Strong Scene Change Detected numBkgPpBlks=%u/%u, sadSum=%u/%u", backgroundBlocks, blocks, sadSum,
            sadBlocks);
    return 2;
  }
  if ((backgroundBlocks * 5 < blocks && sadSum > sadBlocks * 2048) || (relaxed && backgroundBlocks * 5 < blocks * 4)) {
    QEL_LOG(QEL_LOGLEVEL_Info, VideoCodecCommonLog(),
            "SCD - Normal Scene Change Detected numBkgPpBlks=%u/%u, sadSum=%u/%u", backgroundBlocks, blocks, sadSum,
            sadBlocks);
    return 1;
  }
  return 0;
}

void QelVideoGetSampleAspectRatio(QelUint aspectRatioIdc, QelUint* width, QelUint* height) {
  static constexpr QelUint16 kRatios[17][2] = {{1, 1},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                               {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                               {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
  if (aspectRatioIdc == 255) return;
  const QelUint index = aspectRatioIdc <= 16 ? aspectRatioIdc : 0;
  if (width != nullptr) *width = kRatios[index][0];
  if (height != nullptr) *height = kRatios[index][1];
}

QelUint QelVideoCodecSmoothingStrength(QelInt value, QelUint mode, QelUint activity) {
  const QelInt v = static_cast<QelInt16>(value);
  QelInt r = 0;
  if (v > 0) {
    switch (mode) {
      case 3: r = (v + 6) / 12 + 2; break;
      case 2: r = (v + 15) / 30 + 2; break;
      case 1: r = (v + 30) / 60 + 2; break;
      default: r = 0; break;
    }
  }
  if (activity < 7 && r <= 2) {
    if (mode == 3) return 4;
    if (mode == 2 || mode == 1) return 2;
  }
  switch (mode) {
    case 3: return static_cast<QelUint>(r > 4 ? r : 4);
    case 2: return static_cast<QelUint>(r > 2 ? r : 2);
    case 1: return static_cast<QelUint>(r > 1 ? r : 1);
    case 0: return static_cast<QelUint>(r);
    default: return mode + 6;
  }
}
