#include "H264Common/QelH264Deblock.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264DeblockKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

const QelUint8 QelH264DeblockAlpha[52] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  4,   4,   5,   6,   7,   8,   9,   10,  12,  13,
    15, 17, 20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
const QelUint8 QelH264DeblockBeta[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 2,  2,
                                         2,  3,  3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9, 10, 10,
                                         11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
const QelUint8 QelH264DeblockTc0[52][5] = {
    {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},   {0, 0, 0, 1, 0},
    {0, 0, 0, 1, 0},   {0, 0, 0, 1, 0},    {0, 0, 0, 1, 0},    {0, 0, 1, 1, 0},    {0, 0, 1, 1, 0},   {0, 1, 1, 1, 0},
    {0, 1, 1, 1, 0},   {0, 1, 1, 1, 0},    {0, 1, 1, 1, 0},    {0, 1, 1, 2, 0},    {0, 1, 1, 2, 0},   {0, 1, 1, 2, 0},
    {0, 1, 1, 2, 0},   {0, 1, 2, 3, 0},    {0, 1, 2, 3, 0},    {0, 2, 2, 3, 0},    {0, 2, 2, 4, 0},   {0, 2, 3, 4, 0},
    {0, 2, 3, 4, 0},   {0, 3, 3, 5, 0},    {0, 3, 4, 6, 0},    {0, 3, 4, 6, 0},    {0, 4, 5, 7, 0},   {0, 4, 5, 8, 0},
    {0, 4, 6, 9, 0},   {0, 5, 7, 10, 0},   {0, 6, 8, 11, 0},   {0, 6, 8, 13, 0},   {0, 7, 10, 14, 0}, {0, 8, 11, 16, 0},
    {0, 9, 12, 18, 0}, {0, 10, 13, 20, 0}, {0, 11, 15, 23, 0}, {0, 13, 17, 25, 0},
};

namespace {

// Blocks of the neighbour that face edge 0: the left neighbour's right
// column (vertical) or the upper neighbour's bottom row (horizontal).
constexpr QelUint8 kH264DeblockNeighbourBlocks[2][4] = {{10, 11, 14, 15}, {5, 7, 13, 15}};

QelInt H264DeblockIndex(QelInt qp, QelInt offset) { return std::clamp(qp + offset, 0, 51); }

bool H264DeblockIntra(const QelH264Macroblock* mb) { return QelH264MacroblockIsIntra(mb); }
bool H264DeblockIsP(QelUint8 type) {
  return type == QEL_H264MB_InterP || type == QEL_H264MB_InterPFromBase || type == QEL_H264MB_SkipP;
}

// Per segment 1 when either facing block has coefficients, else 0.
void H264DeblockCoefficientRule(const QelH264Macroblock* m, const QelH264Macroblock* n, QelUint direction, QelUint8 low,
                                QelUint8 high, QelUint8* bS) {
  for (QelInt s = 0; s < 4; ++s) {
    const bool coded = m->nonZero[QelH264DeblockEdgeBlocks[direction][s]] != 0 ||
                       (n != nullptr && n->nonZero[kH264DeblockNeighbourBlocks[direction][s]] != 0);
    bS[s] = coded ? high : low;
  }
}

// Edge 0 of an intra picture.
void H264DeblockIntraBoundary(const QelH264Macroblock* m, const QelH264Macroblock* n, QelUint direction,
                              bool interLayerRule, QelUint8* bS) {
  if (!H264DeblockIntra(n)) {
    std::memset(bS, 0, 4);
  } else if (interLayerRule && m->type == QEL_H264MB_IntraBase && n->type == QEL_H264MB_IntraBase) {
    H264DeblockCoefficientRule(m, n, direction, 0, 1, bS);
  } else {
    std::memset(bS, 4, 4);
  }
}

// Edge 0 with the full rules.
void H264DeblockFullBoundary(const QelH264Macroblock* m, const QelH264Macroblock* n, QelUint direction,
                             bool interLayerRule, QelUint8* bS) {
  const QelUint8* mine = QelH264DeblockEdgeBlocks[direction];
  const QelUint8* theirs = kH264DeblockNeighbourBlocks[direction];
  if (H264DeblockIntra(m) || H264DeblockIntra(n)) {
    const bool mBase = m->type == QEL_H264MB_IntraBase, nBase = n->type == QEL_H264MB_IntraBase;
    if (!interLayerRule) {
      std::memset(bS, 4, 4);
    } else if (mBase && nBase) {
      H264DeblockCoefficientRule(m, n, direction, 0, 1, bS);
    } else if (mBase && n->type > QEL_H264MB_IntraBase) {
      for (QelInt s = 0; s < 4; ++s) bS[s] = n->nonZero[theirs[s]] != 0 ? 2 : 1;
    } else if (nBase && m->type > QEL_H264MB_IntraBase) {
      for (QelInt s = 0; s < 4; ++s) bS[s] = m->nonZero[mine[s]] != 0 ? 2 : 1;
    } else {
      std::memset(bS, 4, 4);
    }
    return;
  }
  H264DeblockCoefficientRule(m, n, direction, 0, 2, bS);
  if (!H264DeblockIsP(m->type) || !H264DeblockIsP(n->type)) return;
  const bool partitioned =
      (m->type != QEL_H264MB_SkipP && m->partitionMode != 0) || (n->type != QEL_H264MB_SkipP && n->partitionMode != 0);
  auto differs = [](const QelH264Mv& a, const QelH264Mv& b, QelUint8 ra, QelUint8 rb) {
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4 || ra != rb;
  };
  if (partitioned) {
    for (QelInt s = 0; s < 4; ++s)
      if (bS[s] == 0 &&
          differs(m->mv[mine[s]], n->mv[theirs[s]], m->refPicture[mine[s] / 4], n->refPicture[theirs[s] / 4]))
        bS[s] = 1;
  } else if (differs(m->mv[0], n->mv[0], m->refPicture[0], n->refPicture[0])) {
    for (QelInt s = 0; s < 4; ++s)
      if (bS[s] == 0) bS[s] = 1;
  }
}

// Internal edges (entries 4-15) of one direction.
void H264DeblockInternal(const QelH264Macroblock* m, QelUint direction, bool intraRules, bool interLayerRule,
                         QelUint8* bS) {
  if (intraRules) {
    if (interLayerRule && m->type == QEL_H264MB_IntraBase) {
      for (QelInt i = 4; i < 16; ++i)
        bS[i] = m->nonZero[QelH264DeblockEdgeBlocks[direction][i - 4]] != 0 ||
                m->nonZero[QelH264DeblockEdgeBlocks[direction][i]] != 0;
    } else {
      std::memset(bS + 4, 3, 12);
    }
  } else {
    // Types the kernel leaves alone (B) keep the coefficient rule.
    for (QelInt i = 4; i < 16; ++i)
      bS[i] = (m->nonZero[QelH264DeblockEdgeBlocks[direction][i - 4]] != 0 ||
               m->nonZero[QelH264DeblockEdgeBlocks[direction][i]] != 0)
                  ? 2
                  : 0;
    QelH264CodecCommonOptimizedFunctions.QelGetInternalEdgeBs_(
        m, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
        QelH264DeblockEdgeSubBlocks[direction], direction, interLayerRule, bS + 4);
  }
  if (m->transform8x8) {
    std::memset(bS + 4, 0, 4);
    std::memset(bS + 12, 0, 4);
  }
}

enum H264DeblockRules { kH264DeblockIntraRules, kH264DeblockFullRules, kH264DeblockBoundariesOnly };

void H264DeblockMacroblock(QelVideoCodecPicture* picture, const QelH264Macroblock* m, bool leftEnabled, bool topEnabled,
                           QelUint macroblocksPerRow, QelInt offsetA, QelInt offsetB, bool interLayerRule,
                           H264DeblockRules rules) {
  QelUint8* luma = picture->y + m->lumaOffset;
  // Planes without chroma (the luma-only settings) filter luma alone.
  QelUint8* cb = picture->u != nullptr ? picture->u + m->chromaOffset : nullptr;
  QelUint8* cr = picture->v != nullptr ? picture->v + m->chromaOffset : nullptr;
  for (QelUint direction : {1u, 0u}) {  // vertical edges first
    const bool enabled = direction == 1 ? leftEnabled : topEnabled;
    const QelH264Macroblock* n = !enabled ? nullptr : direction == 1 ? m - 1 : m - macroblocksPerRow;
    QelUint8 bS[16] = {};
    if (n != nullptr) {
      if (rules == kH264DeblockIntraRules)
        H264DeblockIntraBoundary(m, n, direction, interLayerRule, bS);
      else
        H264DeblockFullBoundary(m, n, direction, interLayerRule, bS);
    }
    if (rules != kH264DeblockBoundariesOnly)
      H264DeblockInternal(m, direction, rules == kH264DeblockIntraRules, interLayerRule, bS);
    QelH264DeblockEdges(direction == 1, luma, picture->lumaStride, cb, cr, picture->chromaStride, m, n, bS, offsetA,
                        offsetB);
  }
}

// Settings 4 to 6 are 0, 2 and 3 for luma alone.
bool H264DeblockLimitsSlice(QelUint idc) { return idc == 2 || idc == 3 || idc == 5 || idc == 6; }

// The picture, or its luma alone for the luma-only settings.
QelVideoCodecPicture* H264DeblockPlanes(QelVideoCodecPicture* picture, QelVideoCodecPicture* lumaOnly, QelUint idc) {
  if (idc < 4) return picture;
  *lumaOnly = *picture;
  lumaOnly->u = lumaOnly->v = nullptr;
  return lumaOnly;
}

}  // namespace

void QelH264DeblockEdges(QelBool vertical, QelUint8* lumaOrigin, QelInt lumaStride, QelUint8* cbOrigin,
                         QelUint8* crOrigin, QelInt chromaStride, const QelH264Macroblock* macroblock,
                         const QelH264Macroblock* neighbour, const QelUint8* bS, QelInt filterOffsetA,
                         QelInt filterOffsetB) {
  auto any = [&](QelInt first) { return (bS[first] | bS[first + 1] | bS[first + 2] | bS[first + 3]) != 0; };
  const bool edge0 = neighbour != nullptr && any(0);
  if (!edge0 && !any(4) && !any(8) && !any(12)) return;
  const bool chroma = edge0 || any(8);
  // Edge 0 uses the average with the neighbour's quantiser; without a
  // neighbour its strengths are taken as 0.
  QelUint8 strengths[16];
  std::memcpy(strengths, bS, 16);
  if (!edge0) std::memset(strengths, 0, 4);
  const QelInt ownQp = macroblock->qpY;
  const QelInt edgeQp = edge0 ? (ownQp + neighbour->qpY + 1) >> 1 : ownQp;
  const QelInt qps[2] = {edgeQp, ownQp};
  QelUint8 alpha[2], beta[2], tC0[16];
  for (QelInt k = 0; k < 2; ++k) {
    alpha[k] = QelH264DeblockAlpha[H264DeblockIndex(qps[k], filterOffsetA)];
    beta[k] = QelH264DeblockBeta[H264DeblockIndex(qps[k], filterOffsetB)];
  }
  for (QelInt i = 0; i < 16; ++i)
    tC0[i] = QelH264DeblockTc0[H264DeblockIndex(qps[i >= 4], filterOffsetA)][std::min<QelUint8>(strengths[i], 4)];
  const QelH264CodecCommonOptimizedFunctionsTable& k = QelH264CodecCommonOptimizedFunctions;
  (vertical ? k.QelDeblockFilterLumaVerticalEdge_ : k.QelDeblockFilterLumaHorizontalEdge_)(lumaOrigin, lumaStride,
                                                                                           alpha, beta, tC0, strengths);
  if (!chroma || cbOrigin == nullptr || crOrigin == nullptr) return;
  const QelH264DeblockEdgeFunction filter =
      vertical ? k.QelDeblockFilterChromaVerticalEdge_ : k.QelDeblockFilterChromaHorizontalEdge_;
  const QelUint8 ownChroma[2] = {macroblock->qpCb, macroblock->qpCr};
  const QelUint8 theirChroma[2] = {edge0 ? neighbour->qpCb : QelUint8{0}, edge0 ? neighbour->qpCr : QelUint8{0}};
  QelUint8* planes[2] = {cbOrigin, crOrigin};
  for (QelInt plane = 0; plane < 2; ++plane) {
    const QelInt own = ownChroma[plane];
    const QelInt chromaQps[2] = {edge0 ? (own + theirChroma[plane] + 1) >> 1 : own, own};
    QelUint8 chromaTc0[8];
    for (QelInt c = 0; c < 2; ++c) {
      alpha[c] = QelH264DeblockAlpha[H264DeblockIndex(chromaQps[c], filterOffsetA)];
      beta[c] = QelH264DeblockBeta[H264DeblockIndex(chromaQps[c], filterOffsetB)];
      for (QelInt s = 0; s < 4; ++s)
        chromaTc0[4 * c + s] = QelH264DeblockTc0[H264DeblockIndex(chromaQps[c], filterOffsetA)]
                                                [std::min<QelUint8>(strengths[8 * c + s], 4)];
    }
    filter(planes[plane], chromaStride, alpha, beta, chromaTc0, strengths);
  }
}

void QelH264DeblockMacroblockIntra(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                   QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                   QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule) {
  H264DeblockMacroblock(picture, macroblock, leftEnabled, topEnabled, macroblocksPerRow, filterOffsetA, filterOffsetB,
                        interLayerRule, kH264DeblockIntraRules);
}

void QelH264DeblockMacroblockInter(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                   QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                   QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule) {
  H264DeblockMacroblock(picture, macroblock, leftEnabled, topEnabled, macroblocksPerRow, filterOffsetA, filterOffsetB,
                        interLayerRule, kH264DeblockFullRules);
}

void QelH264DeblockMacroblockBoundaries(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                        QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                        QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule) {
  H264DeblockMacroblock(picture, macroblock, leftEnabled, topEnabled, macroblocksPerRow, filterOffsetA, filterOffsetB,
                        interLayerRule, kH264DeblockBoundariesOnly);
}

void QelH264DeblockSliceIntra(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblocks,
                              const QelUint8* availability, QelUint macroblocksPerRow, QelUint firstMb, QelUint lastMb,
                              QelBool interLayerRule, QelUint disableIdc, QelInt filterOffsetA, QelInt filterOffsetB) {
  if (disableIdc == 1 || macroblocksPerRow == 0) return;
  QelVideoCodecPicture lumaOnly;
  QelVideoCodecPicture* planes = H264DeblockPlanes(picture, &lumaOnly, disableIdc);
  for (QelUint i = firstMb; i <= lastMb; ++i) {
    const QelH264Macroblock* m = &macroblocks[i];
    if (!QelH264MacroblockIsIntra(m)) continue;
    const bool limited = H264DeblockLimitsSlice(disableIdc);
    const bool left = i % macroblocksPerRow != 0 && (!limited || (availability[i] & QEL_H264NEIGHBOUR_A) != 0);
    const bool top = i >= macroblocksPerRow && (!limited || (availability[i] & QEL_H264NEIGHBOUR_B) != 0);
    QelH264DeblockMacroblockIntra(planes, m, left, top, macroblocksPerRow, filterOffsetA, filterOffsetB,
                                  interLayerRule);
  }
}

void QelH264DeblockSlice(QelVideoCodecPicture* picture, QelH264Macroblock* macroblocks, const QelUint8* availability,
                         QelUint macroblocksPerRow, QelUint firstMb, QelUint lastMb, QelBool interLayerRule) {
  if (macroblocksPerRow == 0) return;
  QelVideoCodecPicture lumaOnly;
  for (QelUint i = firstMb; i <= lastMb; ++i) {
    QelH264Macroblock* m = &macroblocks[i];
    if (m->deblocked != 0 || m->disableDeblockingFilterIdc == 1) continue;
    m->deblocked = m->deblockSource;
    const bool limited = H264DeblockLimitsSlice(m->disableDeblockingFilterIdc);
    const bool left = i % macroblocksPerRow != 0 && (!limited || (availability[i] & QEL_H264NEIGHBOUR_A) != 0);
    const bool top = i >= macroblocksPerRow && (!limited || (availability[i] & QEL_H264NEIGHBOUR_B) != 0);
    QelH264DeblockMacroblockInter(H264DeblockPlanes(picture, &lumaOnly, m->disableDeblockingFilterIdc), m, left, top,
                                  macroblocksPerRow, m->filterOffsetA, m->filterOffsetB, interLayerRule);
  }
}

void QelH264DeblockSliceBoundaries(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblocks,
                                   const QelUint8* availability, QelUint macroblocksPerRow, QelUint numMacroblocks,
                                   QelBool interLayerRule) {
  if (macroblocksPerRow == 0) return;
  QelVideoCodecPicture lumaOnly;
  for (QelUint i = 0; i < numMacroblocks; ++i) {
    const QelH264Macroblock* m = &macroblocks[i];
    if (m->disableDeblockingFilterIdc == 1) continue;
    const bool left = i % macroblocksPerRow != 0 && (availability[i] & QEL_H264NEIGHBOUR_A) == 0;
    const bool top = i >= macroblocksPerRow && (availability[i] & QEL_H264NEIGHBOUR_B) == 0;
    if (left || top)
      QelH264DeblockMacroblockBoundaries(H264DeblockPlanes(picture, &lumaOnly, m->disableDeblockingFilterIdc), m, left,
                                         top, macroblocksPerRow, m->filterOffsetA, m->filterOffsetB, interLayerRule);
  }
}
