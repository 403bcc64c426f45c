#include "H264Common/QelH264InterLayerMotion.h"

#include "H264Common/QelH264InterLayerResample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

bool InterLayerMotionIsPKind(QelUint8 type) { return (type & 0x7F) == QEL_H264MB_InterP || type == QEL_H264MB_SkipP; }

void InterLayerMotionSetResidual(const QelH264Macroblock* base, QelH264Macroblock* target) {
  target->hasResidual = (base->cbp != 0 || base->hasResidual != 0) ? 1 : 0;
}

// Clears a record for a fresh derivation, keeping where it sits.
void InterLayerMotionReset(QelH264Macroblock* mb) {
  const QelInt luma = mb->lumaOffset, chroma = mb->chromaOffset;
  const QelUint8 slice = mb->sliceNumber;
  std::memset(mb, 0, sizeof *mb);
  mb->lumaOffset = luma;
  mb->chromaOffset = chroma;
  mb->sliceNumber = slice;
  mb->type = QEL_H264MB_Intra16x16;
  mb->partitionMode = 1;
}

// ---- Ratio kind 2 -------------------------------------------------------

// Base macroblocks of the ratio-2 context.
enum : QelUint8 { kInterLayerC = 0, kInterLayerR = 1, kInterLayerBl = 2, kInterLayerD = 3 };
// Reference index sources: a base quadrant, the number 0, or (position 1,
// quadrant 1) C's quadrant 1 when the target's quadrant 0 came from C.
constexpr QelUint8 kInterLayerRefZero = 0xF0, kInterLayerRefCIfInter = 0xF1;

struct InterLayerBlock {
  QelUint8 mb, x, y;
};
struct InterLayerRef {
  QelUint8 mb, quadrant;
};
struct InterLayerQuadrantRule {
  QelUint8 split;  // 0 one block, 1 top and bottom, 2 left and right, 3 four
  InterLayerBlock blocks[4];
  InterLayerRef refs[4];
};

constexpr InterLayerRef kIlZ{kInterLayerRefZero, 0}, kIlCi{kInterLayerRefCIfInter, 1};
constexpr InterLayerRef kIlC0{kInterLayerC, 0}, kIlC1{kInterLayerC, 1}, kIlC2{kInterLayerC, 2}, kIlC3{kInterLayerC, 3},
    kIlR0{kInterLayerR, 0}, kIlR2{kInterLayerR, 2}, kIlB0{kInterLayerBl, 0}, kIlB1{kInterLayerBl, 1},
    kIlD0{kInterLayerD, 0};

// Per position (3 x row phase + column phase) and target quadrant: the
// base 4x4 blocks whose vectors the quadrant takes and whose indices.
constexpr InterLayerQuadrantRule kInterLayerRules[9][4] = {
    {{0, {{0, 0, 0}}, {kIlZ}},
     {2, {{0, 1, 0}, {0, 2, 0}}, {kIlC0, kIlC1}},
     {1, {{0, 0, 1}, {0, 0, 2}}, {kIlC0, kIlC2}},
     {3, {{0, 1, 1}, {0, 2, 1}, {0, 1, 2}, {0, 2, 2}}, {kIlC0, kIlC1, kIlC2, kIlC3}}},
    {{2, {{0, 2, 0}, {0, 3, 0}}, {kIlC1, kIlC1}},
     {0, {{1, 0, 0}}, {kIlCi}},
     {3, {{0, 2, 1}, {0, 3, 1}, {0, 2, 2}, {0, 3, 2}}, {kIlC1, kIlC1, kIlC3, kIlC3}},
     {1, {{1, 0, 1}, {1, 0, 2}}, {kIlR0, kIlR2}}},
    {{2, {{0, 1, 0}, {0, 2, 0}}, {kIlC0, kIlC1}},
     {2, {{0, 2, 0}, {0, 3, 0}}, {kIlC1, kIlC1}},
     {3, {{0, 1, 1}, {0, 2, 1}, {0, 1, 2}, {0, 2, 2}}, {kIlC0, kIlC1, kIlC2, kIlC3}},
     {3, {{0, 2, 1}, {0, 3, 1}, {0, 2, 2}, {0, 3, 2}}, {kIlC1, kIlC1, kIlC3, kIlC3}}},
    {{1, {{0, 0, 2}, {0, 0, 3}}, {kIlC2, kIlC2}},
     {3, {{0, 1, 2}, {0, 2, 2}, {0, 1, 3}, {0, 2, 3}}, {kIlC2, kIlC2, kIlC3, kIlC3}},
     {0, {{2, 0, 0}}, {kIlB0}},
     {2, {{2, 1, 0}, {2, 2, 0}}, {kIlB0, kIlB1}}},
    {{2, {{0, 2, 2}, {0, 3, 2}}, {kIlC3, kIlC3}},
     {1, {{1, 0, 2}, {1, 0, 3}}, {kIlR2, kIlR2}},
     {2, {{2, 2, 0}, {2, 3, 0}}, {kIlB1, kIlB1}},
     {0, {{3, 0, 0}}, {kIlD0}}},
    {{3, {{0, 1, 2}, {0, 2, 2}, {0, 1, 3}, {0, 2, 3}}, {kIlC2, kIlC3, kIlC2, kIlC3}},
     {3, {{0, 2, 2}, {0, 3, 2}, {0, 2, 3}, {0, 3, 3}}, {kIlC3, kIlC3, kIlC3, kIlC3}},
     {2, {{2, 1, 0}, {2, 2, 0}}, {kIlB0, kIlB1}},
     {2, {{2, 2, 0}, {2, 3, 0}}, {kIlB1, kIlB1}}},
    {{1, {{0, 0, 1}, {0, 0, 2}}, {kIlC0, kIlC2}},
     {3, {{0, 1, 1}, {0, 2, 1}, {0, 1, 2}, {0, 2, 2}}, {kIlC0, kIlC1, kIlC2, kIlC3}},
     {1, {{0, 0, 2}, {0, 0, 3}}, {kIlC2, kIlC2}},
     {3, {{0, 1, 2}, {0, 2, 2}, {0, 1, 3}, {0, 2, 3}}, {kIlC2, kIlC2, kIlC3, kIlC3}}},
    {{3, {{0, 2, 1}, {0, 3, 1}, {0, 2, 2}, {0, 3, 2}}, {kIlC1, kIlC1, kIlC3, kIlC3}},
     {1, {{1, 0, 1}, {1, 0, 2}}, {kIlR0, kIlR2}},
     {3, {{0, 2, 2}, {0, 3, 2}, {0, 2, 3}, {0, 3, 3}}, {kIlC3, kIlC3, kIlC3, kIlC3}},
     {1, {{1, 0, 2}, {1, 0, 3}}, {kIlR2, kIlR2}}},
    {{3, {{0, 1, 1}, {0, 2, 1}, {0, 1, 2}, {0, 2, 2}}, {kIlC0, kIlC1, kIlC2, kIlC3}},
     {3, {{0, 2, 1}, {0, 3, 1}, {0, 2, 2}, {0, 3, 2}}, {kIlC1, kIlC1, kIlC3, kIlC3}},
     {3, {{0, 1, 2}, {0, 2, 2}, {0, 1, 3}, {0, 2, 3}}, {kIlC2, kIlC3, kIlC2, kIlC3}},
     {3, {{0, 2, 2}, {0, 3, 2}, {0, 2, 3}, {0, 3, 3}}, {kIlC3, kIlC3, kIlC3, kIlC3}}},
};

// Index of 4x4 block (x, y) of a macroblock in its quadrant-ordered vectors.
QelInt InterLayerMvIndex(QelInt x, QelInt y) { return 4 * ((y / 2) * 2 + x / 2) + (y % 2) * 2 + x % 2; }

QelH264Mv InterLayerAverage(QelH264Mv u, QelH264Mv w) {
  return {static_cast<QelInt16>((u.x + w.x + 1) >> 1), static_cast<QelInt16>((u.y + w.y + 1) >> 1)};
}

void InterLayerFill4(QelH264Mv* q, QelH264Mv v) { q[0] = q[1] = q[2] = q[3] = v; }

}  // namespace

namespace {

// Reduces a quadrant's split where its vectors lie within one quarter
// sample of each other, averaging them; returns the sub-partition mode.
QelUint8 QelInterLayerMergeSubMvs_(QelH264Mv* q, QelUint8 mode) {
  QelH264Mv &tl = q[0], &tr = q[1], &bl = q[2], &br = q[3];
  if (mode == 1 || mode == 2) {
    const QelH264Mv other = mode == 1 ? bl : tr;
    const QelInt d = QelMvDistance_(tl, other);
    if (d > 1) return mode;
    if (d == 1) InterLayerFill4(q, InterLayerAverage(tl, other));
    return 0;
  }
  if (QelMvDistance_(tl, tr) <= 1) {
    if (QelMvDistance_(tl, bl) <= 1 && QelMvDistance_(tl, br) <= 1) {
      InterLayerFill4(q, {static_cast<QelInt16>((tl.x + tr.x + bl.x + br.x + 2) >> 2),
                          static_cast<QelInt16>((tl.y + tr.y + bl.y + br.y + 2) >> 2)});
      return 0;
    }
    if (QelMvDistance_(bl, br) <= 1) {
      tl = tr = InterLayerAverage(tl, tr);
      bl = br = InterLayerAverage(bl, br);
      return 1;
    }
  }
  if (QelMvDistance_(tl, bl) > 1 || QelMvDistance_(tr, br) > 1) return 3;
  tl = bl = InterLayerAverage(tl, bl);
  tr = br = InterLayerAverage(tr, br);
  return 2;
}

// Split 1 (vertical pair: first top, second bottom) or 2 (horizontal pair:
// first left, second right).
void QelInterLayerSubMvsTopBottomOrLeftRight_(QelH264Macroblock* target, QelUint quadrant, QelUint8 split, QelH264Mv a,
                                              QelUint8 refA, QelH264Mv b, QelUint8 refB) {
  QelH264Mv* q = target->mv + 4 * quadrant;
  if (refA != refB) {
    InterLayerFill4(q, QelMvScale3Over2_(refA < refB ? a : b));
    target->refIdx[quadrant] = std::min(refA, refB);
    target->subPartitionModes[quadrant] = 0;
    return;
  }
  const QelH264Mv sa = QelMvScale3Over2_(a), sb = QelMvScale3Over2_(b);
  if (split == 1) {
    q[0] = q[1] = sa;
    q[2] = q[3] = sb;
  } else {
    q[0] = q[2] = sa;
    q[1] = q[3] = sb;
  }
  target->refIdx[quadrant] = refA;
  target->subPartitionModes[quadrant] = QelInterLayerMergeSubMvs_(q, split);
}

void QelInterLayerSubMvsTopBottom2To3_(QelH264Macroblock* target, QelUint quadrant, QelH264Mv top, QelUint8 refTop,
                                       QelH264Mv bottom, QelUint8 refBottom) {
  QelInterLayerSubMvsTopBottomOrLeftRight_(target, quadrant, 1, top, refTop, bottom, refBottom);
}

void QelInterLayerSubMvsLeftRight2To3_(QelH264Macroblock* target, QelUint quadrant, QelH264Mv left, QelUint8 refLeft,
                                       QelH264Mv right, QelUint8 refRight) {
  QelInterLayerSubMvsTopBottomOrLeftRight_(target, quadrant, 2, left, refLeft, right, refRight);
}

void QelInterLayerSubMvsFour2To3_(QelH264Macroblock* target, QelUint quadrant, const QelH264Mv (&v)[4],
                                  const QelUint8 (&ref)[4]) {
  QelH264Mv* q = target->mv + 4 * quadrant;
  QelH264Mv scaled[4];
  for (QelInt i = 0; i < 4; ++i) scaled[i] = QelMvScale3Over2_(v[i]);
  const QelUint8 m = std::min({ref[0], ref[1], ref[2], ref[3]});
  for (QelInt i = 0; i < 4; ++i) {
    // The other block of the row, of the column, then the diagonal one.
    const QelInt order[3] = {i ^ 1, i ^ 2, i ^ 3};
    q[i] = scaled[i];
    if (ref[i] == m) continue;
    for (const QelInt j : order)
      if (ref[j] == m) {
        q[i] = scaled[j];
        break;
      }
  }
  target->refIdx[quadrant] = m;
  target->subPartitionModes[quadrant] = QelInterLayerMergeSubMvs_(q, 3);
}

void QelInterLayerSubMvs2To3_(QelH264Macroblock* target, QelUint quadrant, QelUint8 split, const QelH264Mv (&v)[4],
                              const QelUint8 (&ref)[4]) {
  switch (split) {
    case 0:
      InterLayerFill4(target->mv + 4 * quadrant, QelMvScale3Over2_(v[0]));
      target->refIdx[quadrant] = ref[0];
      target->subPartitionModes[quadrant] = 0;
      break;
    case 1: QelInterLayerSubMvsTopBottom2To3_(target, quadrant, v[0], ref[0], v[1], ref[1]); break;
    case 2: QelInterLayerSubMvsLeftRight2To3_(target, quadrant, v[0], ref[0], v[1], ref[1]); break;
    default: QelInterLayerSubMvsFour2To3_(target, quadrant, v, ref); break;
  }
}

// overIntraBase is kept top-left, bottom-left, top-right, bottom-right.
constexpr QelInt kInterLayerOverIntraEntry[4] = {0, 2, 1, 3};

bool InterLayerQuadrantOverIntra(const QelH264Macroblock* target, QelUint quadrant) {
  return target->overIntraBase[kInterLayerOverIntraEntry[quadrant]] != 0;
}

// Quadrants over intra base macroblocks borrow from the target's own
// inter quadrants: the row neighbour, the column neighbour, the diagonal.
void QelInterLayerFillIntraQuadrants_(QelH264Macroblock* target) {
  struct Choice {
    QelUint8 quadrant, x0, y0, x1, y1;
  };
  struct Fill {
    Choice row, column;
    QelUint8 diagonal, dx, dy;
  };
  static constexpr Fill kFills[4] = {
      {{1, 2, 0, 2, 1}, {2, 0, 3, 1, 3}, 3, 2, 2},
      {{0, 1, 0, 1, 1}, {3, 2, 3, 3, 3}, 2, 1, 2},
      {{3, 2, 2, 2, 3}, {0, 0, 0, 1, 0}, 1, 2, 1},
      {{2, 1, 2, 1, 3}, {1, 2, 0, 3, 0}, 0, 1, 1},
  };
  for (QelUint q = 0; q < 4; ++q) {
    if (!InterLayerQuadrantOverIntra(target, q)) continue;
    const Fill& f = kFills[q];
    const auto mv = [&](QelInt x, QelInt y) { return target->mv[InterLayerMvIndex(x, y)]; };
    if (!InterLayerQuadrantOverIntra(target, f.row.quadrant)) {
      const QelUint8 ref = target->refIdx[f.row.quadrant];
      QelInterLayerSubMvsTopBottom2To3_(target, q, mv(f.row.x0, f.row.y0), ref, mv(f.row.x1, f.row.y1), ref);
    } else if (!InterLayerQuadrantOverIntra(target, f.column.quadrant)) {
      const QelUint8 ref = target->refIdx[f.column.quadrant];
      QelInterLayerSubMvsLeftRight2To3_(target, q, mv(f.column.x0, f.column.y0), ref, mv(f.column.x1, f.column.y1),
                                        ref);
    } else {
      InterLayerFill4(target->mv + 4 * q, mv(f.dx, f.dy));
      target->refIdx[q] = target->refIdx[f.diagonal];
      target->subPartitionModes[q] = 0;
    }
  }
}

void QelInterLayerPartitionFromSubMvs_(QelH264Macroblock* t) {
  t->partitionMode = 3;
  const QelUint8* s = t->subPartitionModes;
  if (s[0] | s[1] | s[2] | s[3]) return;
  const QelUint8* r = t->refIdx;
  const QelH264Mv* v = t->mv;
  if (r[0] == r[1] && r[2] == r[3] && QelMvEqual_(v[0], v[4]) && QelMvEqual_(v[8], v[12])) t->partitionMode = 1;
  if (r[0] == r[2] && r[1] == r[3] && QelMvEqual_(v[0], v[8]) && QelMvEqual_(v[4], v[12]))
    t->partitionMode = t->partitionMode == 1 ? 0 : 2;
}

}  // namespace

void QelMbMvsCopy_(QelH264Macroblock* target, const QelH264Macroblock* source) {
  std::memcpy(target->mv, source->mv, sizeof target->mv);
}

bool QelMvEqual_(QelH264Mv a, QelH264Mv b) { return a.x == b.x && a.y == b.y; }

QelInt QelMvDistance_(QelH264Mv a, QelH264Mv b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

QelH264Mv QelMvScale3Over2_(QelH264Mv v) {
  return {static_cast<QelInt16>((3 * v.x + 1) >> 1), static_cast<QelInt16>((3 * v.y + 1) >> 1)};
}

void QelInterLayerMbInfoFromBl1To1_(const QelH264Macroblock* base, QelH264Macroblock* target, bool inheritIntraModes) {
  target->type = QEL_H264MB_IntraBase;
  target->partitionMode = base->partitionMode;
  InterLayerMotionSetResidual(base, target);
  std::memcpy(target->refIdx, base->refIdx, sizeof target->refIdx);
  QelMbMvsCopy_(target, base);
  if (!QelH264MacroblockIsIntra(base)) {
    target->type = InterLayerMotionIsPKind(base->type) ? QEL_H264MB_InterPFromBase : QEL_H264MB_InterBFromBase;
    if (base->type == QEL_H264MB_SkipP) {
      target->partitionMode = 0;
    } else if (base->type == QEL_H264MB_SkipB) {
      target->partitionMode = 3;
    } else {
      std::memcpy(target->subPartitionModes, base->subPartitionModes, sizeof target->subPartitionModes);
    }
  } else if (inheritIntraModes) {
    target->type = base->type | QEL_H264MB_FromBase;
    std::memcpy(target->intraPredModes, base->intraPredModes, sizeof target->intraPredModes);
    target->intraChromaMode = base->intraChromaMode;
  }
}

QelInt QelInterLayerMbInfoFromBl1To2_(const QelH264Macroblock* base, QelH264Macroblock* target, QelUint quadrant,
                                      QelUint /*flags*/) {
  quadrant &= 3;
  InterLayerMotionSetResidual(base, target);
  if (QelH264MacroblockIsIntra(base)) {
    target->type = QEL_H264MB_IntraBase;
    target->partitionMode = 0;
    const QelH264Mv v = base->mv[4 * quadrant];
    target->mv[0] = {static_cast<QelInt16>(2 * v.x), static_cast<QelInt16>(2 * v.y)};
    return 1;
  }
  if (!InterLayerMotionIsPKind(base->type)) {
    target->partitionMode = 0;
    return 1;
  }
  target->type = QEL_H264MB_InterPFromBase;
  std::fill(std::begin(target->refIdx), std::end(target->refIdx), base->refIdx[quadrant]);
  QelInterMvFromBl1To2_C(target->mv, base->mv + 4 * quadrant);
  if (base->partitionMode != 3 && base->partitionMode != 4) {
    target->partitionMode = 0;
    return 1;
  }
  const QelUint8 sub = base->subPartitionModes[quadrant];
  if (sub > 3) return 0;
  if (sub == 3) std::fill(std::begin(target->subPartitionModes), std::end(target->subPartitionModes), 0);
  target->partitionMode = sub;
  return 1;
}

QelInt QelInterLayerMbInfoFromBl1To2Quad_(const QelH264Macroblock* base, QelH264Macroblock* const targets[4],
                                          QelUint flags) {
  for (QelUint q = 0; q < 4; ++q)
    if (!QelInterLayerMbInfoFromBl1To2_(base, targets[q], q, flags)) return 0;
  return 1;
}

void QelInterLayerMbInfoFromBl2To3_(const QelH264InterLayerBase2To3* context, QelH264Macroblock* target,
                                    QelUint position) {
  target->type = QEL_H264MB_IntraBase;
  target->partitionMode = 0;
  if (position > 8) return;
  const QelH264Macroblock* const mbs[4] = {context->current, context->right, context->below, context->belowRight};
  const InterLayerQuadrantRule* rules = kInterLayerRules[position];
  const QelH264Macroblock* under[4];
  for (QelUint q = 0; q < 4; ++q) {
    under[q] = mbs[rules[q].blocks[0].mb];
    if (under[q] == nullptr) return;
  }
  bool anyInter = false;
  for (QelUint q = 0; q < 4; ++q) {
    const bool intra = QelH264MacroblockIsIntra(under[q]);
    target->overIntraBase[kInterLayerOverIntraEntry[q]] = intra ? 1 : 0;
    anyInter |= !intra;
  }
  if (!anyInter) return;
  target->type = QEL_H264MB_InterPFromBase;
  const QelUint splitCount[4] = {1, 2, 2, 4};
  for (QelUint q = 0; q < 4; ++q) {
    if (QelH264MacroblockIsIntra(under[q])) continue;
    const InterLayerQuadrantRule& rule = rules[q];
    QelH264Mv v[4] = {};
    QelUint8 ref[4] = {};
    for (QelUint i = 0; i < splitCount[rule.split]; ++i) {
      const InterLayerBlock& b = rule.blocks[i];
      v[i] = mbs[b.mb]->mv[InterLayerMvIndex(b.x, b.y)];
      const InterLayerRef& r = rule.refs[i];
      if (r.mb == kInterLayerRefZero)
        ref[i] = 0;
      else if (r.mb == kInterLayerRefCIfInter)
        ref[i] = QelH264MacroblockIsIntra(under[0]) ? 0 : context->current->refIdx[r.quadrant];
      else
        ref[i] = mbs[r.mb]->refIdx[r.quadrant];
    }
    QelInterLayerSubMvs2To3_(target, q, rule.split, v, ref);
  }
  if (position != 0 && position != 2 && position != 6 && position != 8) QelInterLayerFillIntraQuadrants_(target);
  QelInterLayerPartitionFromSubMvs_(target);
}

namespace {

constexpr QelInt64 kInterLayerExtentSlack = 2;

struct InterLayerGeometry {
  QelInt64 firstCol, lastCol, firstRow, lastRow;  // of the covered region
};

// The covered region of the enhancement picture, or false when it is
// empty or maps a macroblock outside the base picture at the ratio.
bool InterLayerMotionGeometry(const QelH264InterLayerWindow& w, QelUint ratioKind, QelInt enhWidthMbs,
                              QelInt enhHeightMbs, QelInt baseWidthMbs, QelInt baseHeightMbs, InterLayerGeometry* g) {
  g->firstCol = std::max(w.left, 0);
  g->firstRow = std::max(w.top, 0);
  g->lastCol = QelInt64{enhWidthMbs} - 1 - std::max(w.right, 0);
  g->lastRow = QelInt64{enhHeightMbs} - 1 - std::max(w.bottom, 0);
  if (g->firstCol > g->lastCol || g->firstRow > g->lastRow) return false;
  const auto toBase = [ratioKind](QelInt64 v) {
    return ratioKind == QEL_H264_RATIO_Same ? v : ratioKind == QEL_H264_RATIO_Dyadic ? v / 2 : 2 * v / 3;
  };
  // The scaled base spans the picture less the signed offsets; it may miss
  // the exact multiple by the rounding of odd sizes and of offsets that
  // are not whole macroblocks, never by more.
  const auto matches = [ratioKind](QelInt64 extent, QelInt base) {
    const QelInt64 expected = ratioKind == QEL_H264_RATIO_Same     ? base
                              : ratioKind == QEL_H264_RATIO_Dyadic ? 2 * QelInt64{base}
                                                                   : 3 * QelInt64{base} / 2;
    return std::abs(extent - expected) <= kInterLayerExtentSlack;
  };
  if (!matches(QelInt64{enhWidthMbs} - w.left - w.right, baseWidthMbs) ||
      !matches(QelInt64{enhHeightMbs} - w.top - w.bottom, baseHeightMbs))
    return false;
  // Distances from the window's origin are never negative: the first
  // covered column is at least the (signed) left offset.
  return toBase(g->lastCol - w.left) < baseWidthMbs && toBase(g->lastRow - w.top) < baseHeightMbs;
}

}  // namespace

QelH264CodecResult QelInterLayerMbInfoFromBl_(bool isIntraSlice, const QelH264InterLayerWindow* window,
                                              QelUint ratioKind, bool inheritIntraModes,
                                              QelH264Macroblock* enhancementMbs, const QelH264Macroblock* baseMbs,
                                              QelInt enhWidthMbs, QelInt enhHeightMbs, QelInt baseWidthMbs,
                                              QelInt baseHeightMbs, QelInt firstMb, QelInt endMb, bool reset) {
  if (ratioKind > QEL_H264_RATIO_ThreeHalves) return QEL_H264_RESULT_UnsupportedSpatialScalability;
  InterLayerGeometry g;
  if (window == nullptr || enhancementMbs == nullptr || baseMbs == nullptr || enhWidthMbs <= 0 || enhHeightMbs <= 0 ||
      baseWidthMbs <= 0 || baseHeightMbs <= 0 || firstMb < 0 || endMb < firstMb ||
      QelInt64{endMb} > QelInt64{enhWidthMbs} * enhHeightMbs ||
      !InterLayerMotionGeometry(*window, ratioKind, enhWidthMbs, enhHeightMbs, baseWidthMbs, baseHeightMbs, &g))
    return QEL_H264_RESULT_InvalidBitstream;
  const auto baseAt = [&](QelInt64 col, QelInt64 row) { return baseMbs + row * baseWidthMbs + col; };
  for (QelInt address = firstMb; address < endMb; ++address) {
    const QelInt64 col = address % enhWidthMbs, row = address / enhWidthMbs;
    if (col < g.firstCol || col > g.lastCol || row < g.firstRow || row > g.lastRow) continue;
    QelH264Macroblock* target = enhancementMbs + address;
    if (reset) InterLayerMotionReset(target);
    const QelInt64 x = col - window->left, y = row - window->top;
    if (ratioKind == QEL_H264_RATIO_Same) {
      QelInterLayerMbInfoFromBl1To1_(baseAt(x, y), target, inheritIntraModes);
    } else if (ratioKind == QEL_H264_RATIO_Dyadic) {
      const QelH264Macroblock* base = baseAt(x / 2, y / 2);
      if (!QelInterLayerMbInfoFromBl1To2_(base, target, static_cast<QelUint>(2 * (y % 2) + x % 2), 0))
        return QEL_H264_RESULT_InvalidBitstream;
      if (isIntraSlice && !QelH264MacroblockIsIntra(base)) {
        target->type = QEL_H264MB_IntraBase;
        target->partitionMode = 0;
      }
    } else {
      const QelInt64 cx = x % 3, ry = y % 3, baseCol = 2 * x / 3, baseRow = 2 * y / 3;
      const bool lastCol = baseCol + 1 >= baseWidthMbs, lastRow = baseRow + 1 >= baseHeightMbs;
      QelH264InterLayerBase2To3 context;
      context.current = baseAt(baseCol, baseRow);
      context.right = cx != 1 ? context.current : lastCol ? nullptr : context.current + 1;
      context.below = ry != 1 ? context.current : lastRow ? nullptr : context.current + baseWidthMbs;
      if (cx == 1 && ry == 1)
        context.belowRight = (context.right == nullptr || lastRow) ? nullptr : context.right + baseWidthMbs;
      else
        context.belowRight = context.right;
      QelInterLayerMbInfoFromBl2To3_(&context, target, static_cast<QelUint>(3 * ry + cx));
    }
  }
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelInterLayerMbInfoFromBlRange_(QelUint ratioKind, bool inheritIntraModes,
                                                   const QelH264Macroblock* baseMbs, QelH264Macroblock* enhancementMbs,
                                                   QelInt baseWidthMbs, QelInt firstBaseMb, QelInt endBaseMb,
                                                   bool oddSize, QelInt lastRowStart) {
  if (ratioKind > QEL_H264_RATIO_Dyadic) return QEL_H264_RESULT_UnsupportedSpatialScalability;
  if (baseMbs == nullptr || enhancementMbs == nullptr || baseWidthMbs <= 0 || lastRowStart < 0 ||
      lastRowStart % baseWidthMbs != 0 || firstBaseMb < 0 || endBaseMb < firstBaseMb ||
      QelInt64{endBaseMb} > QelInt64{lastRowStart} + baseWidthMbs)
    return QEL_H264_RESULT_InvalidBitstream;
  if (ratioKind == QEL_H264_RATIO_Same) {
    for (QelInt a = firstBaseMb; a < endBaseMb; ++a)
      QelInterLayerMbInfoFromBl1To1_(baseMbs + a, enhancementMbs + a, inheritIntraModes);
    return QEL_H264_RESULT_Ok;
  }
  const QelInt64 enhWidth = 2 * QelInt64{baseWidthMbs} - (oddSize ? 1 : 0);
  const QelInt lastFullCol = baseWidthMbs - 1 - (oddSize ? 1 : 0);
  const auto enh = [&](QelInt64 x, QelInt64 y) { return enhancementMbs + y * enhWidth + x; };
  const auto one = [&](QelInt a, QelInt64 ex, QelInt64 ey, QelUint q) {
    return QelInterLayerMbInfoFromBl1To2_(baseMbs + a, enh(ex, ey), q, 0) != 0;
  };
  // Only an odd size leaves the last base row without a lower enhancement
  // row; an even one derives all four records there too.
  const QelInt stop = oddSize ? std::min(endBaseMb, lastRowStart) : endBaseMb;
  for (QelInt a = firstBaseMb; a < stop; ++a) {
    const QelInt x = a % baseWidthMbs, y = a / baseWidthMbs;
    if (x <= lastFullCol) {
      QelH264Macroblock* const targets[4] = {enh(2 * x, 2 * y), enh(2 * x + 1, 2 * y), enh(2 * x, 2 * y + 1),
                                             enh(2 * x + 1, 2 * y + 1)};
      if (!QelInterLayerMbInfoFromBl1To2Quad_(baseMbs + a, targets, 0)) return QEL_H264_RESULT_InvalidBitstream;
    } else if (!one(a, 2 * x, 2 * y, 0) || !one(a, 2 * x, 2 * y + 1, 2)) {
      return QEL_H264_RESULT_InvalidBitstream;
    }
  }
  // The last base row has no lower enhancement row when the size is odd.
  for (QelInt a = std::max(firstBaseMb, stop); a < endBaseMb; ++a) {
    const QelInt x = a % baseWidthMbs, y = a / baseWidthMbs;
    const bool ok = x <= lastFullCol ? one(a, 2 * x, 2 * y, 0) && one(a, 2 * x + 1, 2 * y, 1) : one(a, 2 * x, 2 * y, 0);
    if (!ok) return QEL_H264_RESULT_InvalidBitstream;
  }
  return QEL_H264_RESULT_Ok;
}
