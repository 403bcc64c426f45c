#include "H264Common/QelH264InterLayerResample.h"

#include "H264Common/Private/QelH264ResampleChroma.h"

#include <algorithm>
#include <cstring>

namespace {

struct H264ResampleEntry {
  QelUint8 phases[3];
  QelUint8 steps[3];
};

void H264ResampleSet(QelUint8* phases, QelUint8* steps, const H264ResampleEntry& e) {
  std::memcpy(phases, e.phases, 3);
  std::memcpy(steps, e.steps, 3);
}

// 4-tap filters of the two ratio-2 phases.
constexpr QelInt kH264ResampleFirst[4] = {-1, 8, 28, -3};
constexpr QelInt kH264ResampleSecond[4] = {-3, 28, 8, -1};

template <typename T>
QelInt H264ResampleTaps(const T* p, QelInt step, const QelInt (&taps)[4]) {
  return taps[0] * p[0] + taps[1] * p[step] + taps[2] * p[2 * step] + taps[3] * p[3 * step];
}

QelUint8 H264ResampleClip(QelInt v) { return static_cast<QelUint8>(std::clamp(v, 0, 255)); }

}  // namespace

namespace qel::h264 {

void ResampleIntraChroma(const QelH264IntraResampleParams* p, QelInt16* scratch, const QelUint8* source, QelUint8* dst,
                         QelInt stride) {
  const QelInt columns = 6 - std::min<QelInt>(p->columnReduction, 6);
  const QelUint8* row = source + p->chromaRowOffset * QEL_H264_RESAMPLE_CHROMA_SOURCE_STRIDE + p->chromaStartColumn;
  for (QelInt r = 0; r < 8; ++r) {
    const QelInt phase = p->chromaPhaseY[r & 1];
    for (QelInt j = 0; j < columns; ++j)
      scratch[r * 6 + j] =
          static_cast<QelInt16>((16 - phase) * row[j] + phase * row[j + QEL_H264_RESAMPLE_CHROMA_SOURCE_STRIDE]);
    row += p->chromaStepY[r & 1] * QEL_H264_RESAMPLE_CHROMA_SOURCE_STRIDE;
  }
  for (QelInt r = 0; r < 8; ++r) {
    QelInt at = 0;
    for (QelInt x = 0; x < 8; ++x) {
      const QelInt phase = p->chromaPhaseX[x & 1];
      const QelInt t0 = scratch[r * 6 + std::min(at, columns - 1)];
      const QelInt t1 = scratch[r * 6 + std::min(at + 1, columns - 1)];
      dst[r * stride + x] = H264ResampleClip(((16 - phase) * t0 + phase * t1 + 128) >> 8);
      at += p->chromaStepX[x & 1];
    }
  }
}

}  // namespace qel::h264

void QelInterMvFromBl1To2_C(QelH264Mv* destination, const QelH264Mv* source) {
  for (QelInt i = 0; i < 16; ++i)
    destination[i] = {static_cast<QelInt16>(2 * source[i / 4].x), static_cast<QelInt16>(2 * source[i / 4].y)};
}

void QelResampleIntraPixels1To2Interpolate_C(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                             const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                             QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                             QelInt chromaStride) {
  constexpr QelInt stride = QEL_H264_RESAMPLE_LUMA_SOURCE_STRIDE, columns = 12;
  // Vertical pass: 16 intermediate rows of 12 columns, unrounded.
  const QelUint8* row = luma;
  for (QelInt k = 0; k < 8; ++k) {
    for (QelInt j = 0; j < columns; ++j)
      scratch[(2 * k) * columns + j] = static_cast<QelInt16>(H264ResampleTaps(row + j, stride, kH264ResampleFirst));
    row += params->lumaStepY[0] * stride;
    for (QelInt j = 0; j < columns; ++j)
      scratch[(2 * k + 1) * columns + j] =
          static_cast<QelInt16>(H264ResampleTaps(row + j, stride, kH264ResampleSecond));
    row += params->lumaStepY[1] * stride;
  }
  for (QelInt r = 0; r < 16; ++r) {
    const QelInt16* intermediate = scratch + r * columns;
    QelInt at = 0;
    for (QelInt k = 0; k < 8; ++k) {
      const QelInt first = H264ResampleTaps(intermediate + std::min(at, columns - 4), 1, kH264ResampleFirst);
      lumaDst[r * lumaStride + 2 * k] = H264ResampleClip((first + 512) >> 10);
      at += params->lumaStepX[0];
      const QelInt second = H264ResampleTaps(intermediate + std::min(at, columns - 4), 1, kH264ResampleSecond);
      lumaDst[r * lumaStride + 2 * k + 1] = H264ResampleClip((second + 512) >> 10);
      at += params->lumaStepX[1];
    }
  }
  QelInt16* chromaScratch = scratch + 16 * columns;
  qel::h264::ResampleIntraChroma(params, chromaScratch, cb, cbDst, chromaStride);
  qel::h264::ResampleIntraChroma(params, chromaScratch, cr, crDst, chromaStride);
}

void QelH264ResampleResidueBlock(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt n) {
  const QelInt out = 2 * n;
  auto s = [&](QelInt r, QelInt c) { return static_cast<QelInt>(src[r * srcStride + c]); };
  auto put = [&](QelInt r, QelInt c, QelInt v) { dst[r * dstStride + c] = static_cast<QelInt16>(v); };
  // Rows 0 and 2n - 1: the first and last source rows upsampled alone.
  for (QelInt edge = 0; edge < 2; ++edge) {
    const QelInt r = edge == 0 ? 0 : n - 1, target = edge == 0 ? 0 : out - 1;
    put(target, 0, s(r, 0));
    put(target, out - 1, s(r, n - 1));
    for (QelInt k = 0; k + 1 < n; ++k) {
      put(target, 2 * k + 1, (12 * s(r, k) + 4 * s(r, k + 1) + 8) >> 4);
      put(target, 2 * k + 2, (4 * s(r, k) + 12 * s(r, k + 1) + 8) >> 4);
    }
  }
  for (QelInt k = 0; k + 1 < n; ++k)
    for (QelInt half = 0; half < 2; ++half) {
      // Output row 2k + 1 lies nearer source row k, 2k + 2 nearer k + 1.
      const QelInt near = half == 0 ? k : k + 1, far = half == 0 ? k + 1 : k, target = 2 * k + 1 + half;
      put(target, 0, (12 * s(near, 0) + 4 * s(far, 0) + 8) >> 4);
      put(target, out - 1, (12 * s(near, n - 1) + 4 * s(far, n - 1) + 8) >> 4);
      for (QelInt j = 0; j + 1 < n; ++j)
        for (QelInt side = 0; side < 2; ++side) {
          const QelInt nearColumn = side == 0 ? j : j + 1, farColumn = side == 0 ? j + 1 : j;
          const QelInt value = 144 * s(near, nearColumn) + 48 * s(near, farColumn) + 48 * s(far, nearColumn) +
                               16 * s(far, farColumn) + 128;
          put(target, 2 * j + 1 + side, value >> 8);
        }
    }
}

void QelResampleBlockResiduesLuma4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  QelH264ResampleResidueBlock(src, srcStride, dst, dstStride, 4);
}

void QelResampleBlockResiduesLuma8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  QelH264ResampleResidueBlock(src, srcStride, dst, dstStride, 8);
}

void QelH264SetUpIntraResampleParams(QelH264IntraResampleParams* params, QelUint ratioKind) {
  if (ratioKind != 1 && ratioKind != 2) return;
  params->chromaStartColumn = params->columnReduction = params->chromaRowOffset = 0;
  params->chromaLayoutFlag = 0;
  params->chromaVerticalSet = 1;
  const QelInt x = params->refPhaseX + 2 * params->phaseX, y = params->refPhaseY + 4 * params->phaseY;
  if (ratioKind == 1) {
    const H264ResampleEntry luma{{12, 4, 0}, {1, 0, 0}};
    H264ResampleSet(params->lumaPhaseX, params->lumaStepX, luma);
    H264ResampleSet(params->lumaPhaseY, params->lumaStepY, luma);
    switch (x) {
      case 0: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{12, 4, 0}, {1, 0, 0}}); break;
      case -3: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{14, 6, 0}, {1, 0, 0}}); break;
      case -2: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{10, 2, 0}, {1, 0, 0}}); break;
      case -1:
        H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{0, 8, 0}, {0, 1, 0}});
        params->chromaStartColumn = 1;
        break;
      default: break;
    }
    H264ResampleEntry vertical{};
    switch (y) {
      case 0: vertical = {{12, 4, 0}, {1, 0, 0}}; break;
      case 1:
      case 2: vertical = {{8, 0, 0}, {1, 0, 0}}; break;
      case 3:
        vertical = {{2, 10, 0}, {0, 1, 0}};
        params->chromaRowOffset = 1;
        break;
      case 4:
      case -5: vertical = {{14, 6, 0}, {1, 0, 0}}; break;
      case 5:
      case 6:
      case -4: vertical = {{10, 2, 0}, {1, 0, 0}}; break;
      case -3:
      case -2: vertical = {{6, 14, 0}, {0, 1, 0}}; break;
      case -1:
        vertical = {{0, 8, 0}, {0, 1, 0}};
        params->chromaRowOffset = 1;
        break;
      default: params->chromaVerticalSet = 0; return;
    }
    H264ResampleSet(params->chromaPhaseY, params->chromaStepY, vertical);
    params->chromaLayoutFlag = y == 1 || y == 2 || y == -3 || y == -2;
    return;
  }
  const H264ResampleEntry luma{{13, 8, 3}, {1, 1, 0}};
  H264ResampleSet(params->lumaPhaseX, params->lumaStepX, luma);
  H264ResampleSet(params->lumaPhaseY, params->lumaStepY, luma);
  const QelUint8 second[3] = {0, 5, 11};
  std::memcpy(params->lumaSecondTable, second, 3);
  switch (x) {
    case 0: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{13, 8, 3}, {1, 0, 1}}); break;
    case -3: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{15, 9, 4}, {1, 1, 0}}); break;
    case -2: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{11, 5, 0}, {1, 1, 0}}); break;
    case -1: H264ResampleSet(params->chromaPhaseX, params->chromaStepX, {{1, 12, 7}, {1, 1, 0}}); break;
    default: break;
  }
  H264ResampleEntry vertical{{0, 0, 0}, {1, 1, 0}};
  const QelUint8* phases = nullptr;
  static constexpr QelUint8 kH264ResampleVertical[][3] = {{13, 8, 3}, {9, 4, 15}, {4, 14, 9}, {0, 11, 5}, {12, 7, 1},
                                                          {15, 9, 4}, {11, 5, 0}, {1, 12, 7}, {7, 1, 12}};
  switch (y) {
    case 0: phases = kH264ResampleVertical[0]; break;
    case 1:
    case 2: phases = kH264ResampleVertical[1]; break;
    case 3: phases = kH264ResampleVertical[2]; break;
    case 4: phases = kH264ResampleVertical[3]; break;
    case 5:
    case 6: phases = kH264ResampleVertical[4]; break;
    case -5: phases = kH264ResampleVertical[5]; break;
    case -4: phases = kH264ResampleVertical[6]; break;
    case -1: phases = kH264ResampleVertical[7]; break;
    case -3:
    case -2: phases = kH264ResampleVertical[8]; break;
    default: params->chromaVerticalSet = 0; return;
  }
  std::memcpy(vertical.phases, phases, 3);
  H264ResampleSet(params->chromaPhaseY, params->chromaStepY, vertical);
}
