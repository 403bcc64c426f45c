// The inter-layer macroblock derivation of the scalable extension on random
// layers: ratio kind, both picture sizes, window offsets, address range and
// base macroblock records all come from the input. Oracles: results are
// only success, corrupt base or unsupported ratio; nothing outside the
// address range nor any base record changes; at 3:2 every derived record
// is I_BL or an inherited P record with a partitioning the syntax can
// carry; and the encoder's forms (one macroblock at a time, and the base
// range form) give the decoder's picture-wide records byte for byte. With
// the first byte's top bit set, the input drives the intra-from-base
// prediction at 2:1 and 3:2 and the residual prediction instead (the
// sanitizers watch their reads).
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264InterLayerIntra.h"
#include "H264Common/QelH264InterLayerMotion.h"
#include "H264Common/QelH264InterLayerResidual.h"
#include "QelFuzzBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr QelUint8 kInterLayerFuzzTypes[] = {
    QEL_H264MB_Intra4x4, QEL_H264MB_Intra16x16, QEL_H264MB_IPcm,  QEL_H264MB_IntraBase,      QEL_H264MB_InterP,
    QEL_H264MB_SkipP,    QEL_H264MB_InterB,     QEL_H264MB_SkipB, QEL_H264MB_InterPFromBase, QEL_H264MB_InterBFromBase};

QelH264Macroblock InterLayerFuzzRecord(QelFuzzBytes& in) {
  QelH264Macroblock mb;
  std::memset(&mb, 0, sizeof mb);
  const QelUint8 pick = in.Next();
  mb.type = pick < 240 ? kInterLayerFuzzTypes[pick % std::size(kInterLayerFuzzTypes)] : in.Next();
  const QelUint8 modes = in.Next();
  mb.partitionMode = modes % 5;
  for (QelInt q = 0; q < 4; ++q) {
    mb.subPartitionModes[q] = (modes & 0x80) && q == 3 ? in.Next() : in.Next() % 4;
    mb.refIdx[q] = in.Next() % 8;
  }
  for (QelH264Mv& v : mb.mv) v = {static_cast<QelInt16>(in.Next16() >> (in.Next() % 16)), in.Next16()};
  mb.cbp = in.Next() % 3 == 0;
  mb.hasResidual = in.Next() % 4 == 0;
  mb.intraPredModes[0] = in.Next();
  mb.lumaOffset = 16 * in.Next();
  return mb;
}

bool InterLayerFuzzSame(const QelH264Macroblock& a, const QelH264Macroblock& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Intra-from-base at 2:1 over a small base picture with margins: random
// samples, kinds, slices and macroblock position, inside and outside.
void InterLayerFuzzIntra(QelFuzzBytes& in) {
  static const bool initialized = QelH264CodecCommonInitialize();
  Check(initialized);
  constexpr QelInt margin = 32;
  const QelInt baseW = 1 + in.Next() % 4, baseH = 1 + in.Next() % 4;
  const QelInt lumaStride = 16 * baseW + 2 * margin, chromaStride = lumaStride / 2;
  std::vector<QelUint8> luma(lumaStride * (16 * baseH + 2 * margin)), cb(luma.size() / 4), cr(luma.size() / 4);
  const QelUint8 seed = in.Next();
  for (std::size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<QelUint8>(seed * i + in.Next());
  for (std::size_t i = 0; i < cb.size(); ++i) cb[i] = static_cast<QelUint8>(i ^ seed), cr[i] = in.Next();
  QelH264Picture picture;
  std::memset(&picture, 0, sizeof picture);
  picture.planes.lumaStride = lumaStride;
  picture.planes.chromaStride = chromaStride;
  picture.planes.y = luma.data() + margin * lumaStride + margin;
  picture.planes.u = cb.data() + margin / 2 * chromaStride + margin / 2;
  picture.planes.v = cr.data() + margin / 2 * chromaStride + margin / 2;
  std::vector<QelH264Macroblock> mbs(baseW * baseH);
  for (QelInt i = 0; i < baseW * baseH; ++i) {
    std::memset(&mbs[i], 0, sizeof mbs[i]);
    mbs[i].type = kInterLayerFuzzTypes[in.Next() % std::size(kInterLayerFuzzTypes)];
    mbs[i].sliceNumber = in.Next() % 2;
    mbs[i].lumaOffset = 16 * (i / baseW) * lumaStride + 16 * (i % baseW);
    mbs[i].chromaOffset = 8 * (i / baseW) * chromaStride + 8 * (i % baseW);
  }
  QelH264IntraResampleParams params;
  std::memset(&params, 0, sizeof params);
  QelH264SetUpIntraResampleParams(&params, 1);
  static QelH264SliceContext context;
  QelUint8 y[256], u[64], v[64];
  const QelInt x = in.Next() % (2 * baseW + 2) - 1, row = in.Next() % (2 * baseH + 2) - 1;
  const bool inside = x >= 0 && row >= 0 && x < 2 * baseW && row < 2 * baseH;
  Check(QelInterLayerIntraUpsample1To2_(&params, &picture, mbs.data(), baseW, baseH, x, row, &context, in.Next() & 1, y,
                                        u, v, 16, 8) == inside);
  if (inside) QelInterLayerIntraCopy1To1_(&picture, &mbs[(row / 2) * baseW + x / 2], y, u, v, 16, 8);
  // At 3:2 the rebuilt regions stay inside the planes' margins.
  QelH264IntraResampleParams params2;
  std::memset(&params2, 0, sizeof params2);
  params2.phaseX = in.Next() % 3 - 1;
  params2.phaseY = in.Next() % 3 - 1;
  QelH264SetUpIntraResampleParams(&params2, 2);
  const QelInt x3 = in.Next() % (3 * baseW / 2 + 3) - 1, y3 = in.Next() % (3 * baseH / 2 + 3) - 1;
  const bool inside3 = x3 >= 0 && y3 >= 0 && 2 * x3 / 3 < baseW && 2 * y3 / 3 < baseH;
  Check(QelInterLayerIntraUpsample2To3_(&params2, &picture, mbs.data(), baseW, baseH, x3, y3, &context, y, u, v, 16,
                                        8) == inside3);

  // Residual prediction over the same layer: random residuals, chroma
  // phases and transform sizes, in planes with the pictures' margins.
  std::vector<QelInt16> residual(luma.size()), residualCb(cb.size()), residualCr(cb.size());
  in.Fill(residual.data(), std::min<std::size_t>(residual.size(), 512));
  in.Fill(residualCb.data(), std::min<std::size_t>(residualCb.size(), 256));
  const QelH264LayerPlanes planes = {
      residual.data() + margin * lumaStride + margin, residualCb.data() + margin / 2 * chromaStride + margin / 2,
      residualCr.data() + margin / 2 * chromaStride + margin / 2, lumaStride, chromaStride};
  for (QelH264Macroblock& mb : mbs) mb.transform8x8 = in.Next() & 1, mb.cbp = in.Next() & 1;
  params.phaseX = in.Next() % 3 - 1;
  params.phaseY = in.Next() % 3 - 1;
  params.refPhaseX = in.Next() % 3 - 1;
  params.refPhaseY = in.Next() % 3 - 1;
  QelH264SetUpIntraResampleParams(&params, 1);
  context.mbColumn = in.Next() % (2 * baseW + 2);
  context.mbRow = in.Next() % (2 * baseH + 2);
  const bool baseInside = context.mbColumn < QelUint(2 * baseW) && context.mbRow < QelUint(2 * baseH);
  const bool predicted = QelInterLayerResidualPredictEncoder_(&params, &planes, mbs.data(), baseW, baseH, &context);
  Check(!predicted || baseInside);

  // The general ratio with random location parameters: every window
  // position is clamped into the reference planes.
  QelH264ResidualChainRecord record;
  std::memset(&record, 0, sizeof record);
  record.residualPlanes = planes;
  record.mbs = mbs.data();
  record.widthMbs = baseW;
  record.heightMbs = baseH;
  for (QelH264ResidualLocation* l : {&record.luma, &record.chroma}) {
    l->offsetX = in.Next16() % 64;
    l->offsetY = in.Next16() % 64;
    l->scaleX = (QelInt64{in.Next16()} << 8) + in.Next();
    l->scaleY = (QelInt64{in.Next16()} << 8) + in.Next();
    l->addX = in.Next16();
    l->addY = in.Next16();
    l->shiftX = in.Next() % 72;
    l->shiftY = in.Next() % 72;
    l->deltaX = in.Next16();
    l->deltaY = in.Next16();
  }
  const QelInt mbX = in.Next() % 8, mbY = in.Next() % 8;
  QelResidualPredictGeneral_(false, mbX, mbY, &record, &context);
  QelResidualPredictGeneral_(true, mbX, mbY, &record, &context);

  // The decoder's chain over the same layer twice (the reference and the
  // layer below it): random coefficients, weights, quantisers, ratios,
  // windows, flags and codec versions; every rebuild and read stays inside
  // the planes.
  std::vector<QelInt16> coefficients(luma.size()), coefficientsCb(cb.size()), coefficientsCr(cb.size());
  in.Fill(coefficients.data(), std::min<std::size_t>(coefficients.size(), 512));
  in.Fill(coefficientsCb.data(), std::min<std::size_t>(coefficientsCb.size(), 128));
  record.coefficientPlanes = {coefficients.data() + margin * lumaStride + margin,
                              coefficientsCb.data() + margin / 2 * chromaStride + margin / 2,
                              coefficientsCr.data() + margin / 2 * chromaStride + margin / 2, lumaStride, chromaStride};
  QelInt weights[64];
  for (QelInt& w : weights) w = in.Next();
  for (const QelInt*& list : record.interScaling4x4) list = weights;
  record.interScaling8x8 = weights;
  for (QelH264Macroblock& mb : mbs)
    mb.qpY = in.Next(), mb.qpCb = in.Next(), mb.qpCr = in.Next(), mb.hasResidual = in.Next() & 1;
  QelH264ResidualChainRecord lower = record;
  for (QelH264ResidualChainRecord* r : {&record, &lower}) {
    r->params = params;
    r->params.offsetX = in.Next() % 7 - 3;
    r->params.offsetY = in.Next() % 7 - 3;
    r->rebuilt = in.Next() & 1;
    r->ratioKind = in.Next() % 3;
  }
  record.lower = (in.Next() & 1) != 0 ? &lower : nullptr;
  context.codecVersion = in.Next() % 6;
  context.mbColumn = in.Next() % (2 * baseW + 6);
  context.mbRow = in.Next() % (2 * baseH + 6);
  Check(QelInterLayerResidualPredict_(&record, &context, in.Next() & 1, in.Next() & 1, in.Next() % 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelFuzzBytes in{data, size};
  const QelUint8 family = in.Next();
  if (family & 0x80) {
    InterLayerFuzzIntra(in);
    return 0;
  }
  const QelUint ratio = family % 4;
  const QelInt baseW = 1 + in.Next() % 8, baseH = 1 + in.Next() % 8;
  const QelUint8 sizing = in.Next();
  // Mostly the ratio's own size, sometimes off by a little or a lot.
  const auto scaled = [&](QelInt base) {
    const QelInt exact = ratio == 0 ? base : ratio == 1 ? 2 * base : 3 * base / 2;
    const QelInt jitter = (sizing & 3) == 0 ? in.Next() % 7 - 3 : (sizing & 3) == 1 ? in.Next() % 24 : 0;
    return std::max(1, (sizing & 3) == 1 ? 1 + jitter : exact + jitter);
  };
  const QelInt enhW = scaled(baseW), enhH = scaled(baseH);
  QelH264InterLayerWindow window = {0, 0, 0, 0};
  if (sizing & 4) window = {in.Next() % 7 - 3, in.Next() % 7 - 3, in.Next() % 7 - 3, in.Next() % 7 - 3};
  const QelInt count = enhW * enhH;
  const QelInt firstMb = (sizing & 8) ? in.Next() % (count + 2) : 0;
  const QelInt endMb = (sizing & 16) ? firstMb + in.Next() % (count + 2) : count;
  const bool reset = sizing & 32, intraSlice = sizing & 64, inherit = sizing & 128;

  std::vector<QelH264Macroblock> base(baseW * baseH), enh(count);
  for (QelH264Macroblock& mb : base) mb = InterLayerFuzzRecord(in);
  for (QelH264Macroblock& mb : enh) mb = InterLayerFuzzRecord(in);
  const std::vector<QelH264Macroblock> baseBefore = base, enhBefore = enh;

  const QelH264CodecResult result = QelInterLayerMbInfoFromBl_(
      intraSlice, &window, ratio, inherit, enh.data(), base.data(), enhW, enhH, baseW, baseH, firstMb, endMb, reset);
  Check(result == QEL_H264_RESULT_Ok || result == QEL_H264_RESULT_InvalidBitstream ||
        result == QEL_H264_RESULT_UnsupportedSpatialScalability);
  Check((result == QEL_H264_RESULT_UnsupportedSpatialScalability) == (ratio > 2));
  for (QelInt i = 0; i < baseW * baseH; ++i) Check(InterLayerFuzzSame(base[i], baseBefore[i]));
  for (QelInt i = 0; i < count; ++i) {
    if (i >= firstMb && i < endMb) continue;
    Check(InterLayerFuzzSame(enh[i], enhBefore[i]));
  }
  if (result != QEL_H264_RESULT_Ok) return 0;

  for (QelInt i = 0; i < count; ++i) {
    if (ratio != 2 || InterLayerFuzzSame(enh[i], enhBefore[i])) continue;
    Check(enh[i].type == QEL_H264MB_IntraBase || enh[i].type == QEL_H264MB_InterPFromBase);
    if (enh[i].type != QEL_H264MB_InterPFromBase) continue;
    Check(enh[i].partitionMode <= 3);
    for (QelUint8 sub : enh[i].subPartitionModes) Check(sub <= 3);
  }

  // The encoder derives one macroblock at a time before deciding it.
  const QelInt probe = firstMb + (count > 0 ? in.Next() % count : 0);
  if (probe < endMb) {
    std::vector<QelH264Macroblock> single = enhBefore;
    Check(QelInterLayerMbInfoFromBl_(intraSlice, &window, ratio, inherit, single.data(), base.data(), enhW, enhH, baseW,
                                     baseH, probe, probe + 1, reset) == QEL_H264_RESULT_Ok);
    Check(InterLayerFuzzSame(single[probe], enh[probe]));
  }

  // After a base slice the encoder derives by base range; at equal or
  // double size without offsets it must agree with the picture scan.
  const bool odd = ratio == 1 && enhW == 2 * baseW - 1 && enhH == 2 * baseH - 1;
  const bool whole =
      ratio == 0 ? enhW == baseW && enhH == baseH : ratio == 1 && (odd || (enhW == 2 * baseW && enhH == 2 * baseH));
  // The range form never clears its targets, so only scans without reset
  // compare.
  if (!whole || reset || intraSlice || (sizing & 4) || firstMb != 0 || endMb != count) return 0;
  std::vector<QelH264Macroblock> ranged = enhBefore;
  Check(QelInterLayerMbInfoFromBlRange_(ratio, inherit, base.data(), ranged.data(), baseW, 0, baseW * baseH, odd,
                                        baseW * (baseH - 1)) == QEL_H264_RESULT_Ok);
  for (QelInt i = 0; i < count; ++i) Check(InterLayerFuzzSame(ranged[i], enh[i]));
  return 0;
}
