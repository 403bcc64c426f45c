#include "H264Common/QelH264DeblockKernels.h"

#include <algorithm>
#include <cstdlib>

const QelUint8 QelH264DeblockEdgeBlocks[2][16] = {{0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15},
                                                  {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15}};
const QelUint8 QelH264DeblockEdgePartitions[2][16] = {{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3},
                                                      {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 3, 3, 1, 1, 3, 3}};
const QelUint8 QelH264DeblockEdgeSubBlocks[2][16] = {{0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3},
                                                     {0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3}};

namespace {

inline QelInt H264DeblockClip1(QelInt v) { return std::clamp(v, 0, 255); }

// One line of samples across an edge: p[-k] is p(k-1), p[k] is q(k), step
// apart.
struct H264DeblockLine {
  QelUint8* q0;
  QelInt step;
  QelInt P(QelInt k) const { return q0[-(k + 1) * step]; }
  QelInt Q(QelInt k) const { return q0[k * step]; }
  void SetP(QelInt k, QelInt v) const { q0[-(k + 1) * step] = static_cast<QelUint8>(v); }
  void SetQ(QelInt k, QelInt v) const { q0[k * step] = static_cast<QelUint8>(v); }
};

// 8.7.2.2 to 8.7.2.4 for one line; chroma changes p0 and q0 only.
void H264DeblockLineFilter(const H264DeblockLine& l, QelInt bS, QelInt alpha, QelInt beta, QelInt tc0, bool chroma) {
  if (bS == 0) return;
  const QelInt p0 = l.P(0), p1 = l.P(1), q0 = l.Q(0), q1 = l.Q(1);
  if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) return;
  const QelInt p2 = chroma ? 0 : l.P(2), q2 = chroma ? 0 : l.Q(2);
  const bool ap = !chroma && std::abs(p2 - p0) < beta, aq = !chroma && std::abs(q2 - q0) < beta;
  if (bS < 4) {
    const QelInt tc = chroma ? tc0 + 1 : tc0 + ap + aq;
    const QelInt delta = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
    l.SetP(0, H264DeblockClip1(p0 + delta));
    l.SetQ(0, H264DeblockClip1(q0 - delta));
    if (ap) l.SetP(1, p1 + std::clamp((p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1, -tc0, tc0));
    if (aq) l.SetQ(1, q1 + std::clamp((q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1, -tc0, tc0));
    return;
  }
  const bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  if (ap && strong) {
    const QelInt p3 = l.P(3);
    l.SetP(0, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    l.SetP(1, (p2 + p1 + p0 + q0 + 2) >> 2);
    l.SetP(2, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    l.SetP(0, (2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (aq && strong) {
    const QelInt q3 = l.Q(3);
    l.SetQ(0, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    l.SetQ(1, (p0 + q0 + q1 + q2 + 2) >> 2);
    l.SetQ(2, (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    l.SetQ(0, (2 * q1 + q0 + p1 + 2) >> 2);
  }
}

// across: step between the sides of an edge; along: step between lines.
void H264DeblockLuma(QelUint8* pixels, QelInt across, QelInt along, const QelUint8* alpha, const QelUint8* beta,
                     const QelUint8* tC0, const QelUint8* bS) {
  for (QelInt e = 0; e < 4; ++e)
    for (QelInt k = 0; k < 16; ++k) {
      const QelInt entry = 4 * e + k / 4;
      H264DeblockLineFilter({pixels + 4 * e * across + k * along, across}, bS[entry], alpha[e != 0], beta[e != 0],
                            tC0[entry], false);
    }
}

void H264DeblockChroma(QelUint8* pixels, QelInt across, QelInt along, const QelUint8* alpha, const QelUint8* beta,
                       const QelUint8* tC0, const QelUint8* bS) {
  for (QelInt c = 0; c < 2; ++c)
    for (QelInt k = 0; k < 8; ++k) {
      const QelInt segment = k / 2;
      H264DeblockLineFilter({pixels + 4 * c * across + k * along, across}, bS[8 * c + segment], alpha[c != 0],
                            beta[c != 0], tC0[4 * c + segment], true);
    }
}

bool H264DeblockMotionDiffers(const QelH264Mv& a, const QelH264Mv& b) {
  return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
}

}  // namespace

void QelDeblockFilterLumaVerticalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                        const QelUint8* tC0, const QelUint8* bS) {
  H264DeblockLuma(pixels, 1, stride, alpha, beta, tC0, bS);
}

void QelDeblockFilterLumaHorizontalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                          const QelUint8* tC0, const QelUint8* bS) {
  H264DeblockLuma(pixels, stride, 1, alpha, beta, tC0, bS);
}

void QelDeblockFilterChromaVerticalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                          const QelUint8* tC0, const QelUint8* bS) {
  H264DeblockChroma(pixels, 1, stride, alpha, beta, tC0, bS);
}

void QelDeblockFilterChromaHorizontalEdge_C(QelUint8* pixels, QelInt stride, const QelUint8* alpha,
                                            const QelUint8* beta, const QelUint8* tC0, const QelUint8* bS) {
  H264DeblockChroma(pixels, stride, 1, alpha, beta, tC0, bS);
}

void QelGetInternalEdgeBs_C(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                            const QelUint8* subBlocks, QelUint, QelBool interLayerRule, QelUint8* output) {
  const QelUint8 type = mb->type;
  const bool inter = type == QEL_H264MB_InterP || type == QEL_H264MB_InterPFromBase;
  if (type != QEL_H264MB_SkipP && !inter && type >= QEL_H264MB_InterP) return;
  for (QelInt i = 0; i < 12; ++i) {
    const QelInt p = i, q = i + 4;  // entries of the p and q blocks in edge order
    const bool coded = mb->nonZero[blocks[p]] != 0 || mb->nonZero[blocks[q]] != 0;
    QelUint8 bs = 0;
    if (type < QEL_H264MB_IntraBase) {
      bs = 3;
    } else if (type == QEL_H264MB_IntraBase) {
      bs = interLayerRule ? coded : 3;
    } else if (inter && coded) {
      bs = 2;
    } else if (inter && mb->partitionMode != 0) {
      const QelH264Mv& a = mb->mv[4 * partitions[p] + subBlocks[p]];
      const QelH264Mv& b = mb->mv[4 * partitions[q] + subBlocks[q]];
      bs = H264DeblockMotionDiffers(a, b) || mb->refPicture[partitions[p]] != mb->refPicture[partitions[q]];
    }
    output[i] = bs;
  }
}
