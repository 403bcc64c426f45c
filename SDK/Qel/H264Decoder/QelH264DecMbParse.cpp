#include "H264Decoder/QelH264DecMbParse.h"

#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Decoder/QelH264DecCavlc.h"
#include "H264Decoder/QelH264DecInterLayer.h"
#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "H264Decoder/QelH264DecSyntax.h"

#include <cstring>

namespace {

// Table 9-4, chroma format 1: coded_block_pattern by code number for
// Intra_4x4/Intra_8x8 and for inter macroblocks.
constexpr QelUint8 kH264DecMbCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                                             16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                                             8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
constexpr QelUint8 kH264DecMbCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                             14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                             17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Partitions of the P types 0-2 (16x16, 16x8, 8x16) and of the sub types
// (8x8, 8x4, 4x8, 4x4): count, width and height in 4x4 blocks.
struct H264DecMbShape {
  QelUint count, width, height;
};
constexpr H264DecMbShape kH264DecMbShapes[3] = {{1, 4, 4}, {2, 4, 2}, {2, 2, 4}};
constexpr H264DecMbShape kH264DecMbSubShapes[4] = {{1, 2, 2}, {2, 2, 1}, {2, 1, 2}, {4, 1, 1}};

QelUint H264DecMbBlock(QelUint x, QelUint y) { return QelH264ZScan4x4[y * 4 + x]; }
QelUint H264DecMbMvAt(QelUint x, QelUint y) { return (1 + y) * 6 + 1 + x; }

const QelUint8* H264DecMbCounts(const QelH264DecLayer* layer, QelUint mb) {
  return layer->totalCoeff + QelSizeT{mb} * QEL_H264_DEC_COUNTS_PER_MB;
}

// Writes a partition's vector and reference into the record and caches.
void H264DecMbFill(QelH264Macroblock* mb, QelH264SliceContext* ctx, QelUint x0, QelUint y0, QelUint w, QelUint h,
                   QelH264Mv mv, QelH264Mv mvd) {
  for (QelUint y = y0; y < y0 + h; ++y)
    for (QelUint x = x0; x < x0 + w; ++x) {
      const QelUint b = H264DecMbBlock(x, y);
      mb->mv[b] = mv;
      mb->mvd[b] = mvd;
      ctx->mvCache[H264DecMbMvAt(x, y)] = mv;
    }
}

bool H264DecMbReadMvd(QelH264BitReader* reader, QelH264Mv* mvd) {
  QelInt x = 0, y = 0;
  QelH264BitReaderReadSe32(reader, &x);
  QelH264BitReaderReadSe32(reader, &y);
  if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
  mvd->x = static_cast<QelInt16>(x);
  mvd->y = static_cast<QelInt16>(y);
  return true;
}

// motion_prediction_flag_l0 of each partition: read inside the reference
// layer's window when the slice signals it per macroblock, else the
// slice's default; none outside the window.
void H264DecMbMotionPredFlags(QelH264Macroblock* mb, const QelH264SliceContext* ctx, QelH264BitReader* reader,
                              bool inWindow, QelUint mbType, QelUint partitions) {
  const QelH264SliceHeader& h = ctx->header;
  QelUint8 flags[4] = {0, 0, 0, 0};
  for (QelUint p = 0; p < partitions && inWindow; ++p)
    flags[p] = static_cast<QelUint8>(h.adaptive_motion_prediction_flag != 0 ? QelH264BitReaderReadBit(reader)
                                                                            : h.default_motion_prediction_flag);
  for (QelUint q = 0; q < 4; ++q)
    mb->motionPred[q] = flags[mbType >= 3 ? q : mbType == 1 ? q / 2 : mbType == 2 ? q % 2 : 0];
}

// preset: the record the layer below gives the macroblock (inside the
// window), whose reference indexes and vectors a partition with
// motion_prediction_flag_l0 takes as its own and as its predictor.
QelInt H264DecMbInter(QelH264Macroblock* mb, QelH264SliceContext* ctx, QelH264BitReader* reader, QelUint mbType,
                      const QelH264Macroblock* preset) {
  const bool inWindow = preset != nullptr;
  const QelUint range = ctx->header.listModification.numRefIdxActiveMinus1[0];
  mb->type = QEL_H264MB_InterP;
  const bool split = mbType >= 3;
  mb->partitionMode = static_cast<QelUint8>(split ? 3 : mbType);
  QelUint refs[4] = {0, 0, 0, 0};
  if (split) {
    for (QelUint p = 0; p < 4; ++p) {
      QelUint sub = 0;
      QelH264BitReaderReadUe32(reader, &sub);
      if (sub > 3) return QEL_H264_MBPARSE_Unsupported;
      mb->subPartitionModes[p] = static_cast<QelUint8>(sub);
    }
  }
  const QelUint partitions = split ? 4 : kH264DecMbShapes[mbType].count;
  H264DecMbMotionPredFlags(mb, ctx, reader, inWindow, mbType, partitions);
  // The 8x8 quadrant where each partition starts.
  auto quadrant = [&](QelUint p) { return split ? p : mbType == 1 ? 2 * p : p; };
  if (range > 0 && mbType != 4)
    for (QelUint p = 0; p < partitions; ++p) {
      if (mb->motionPred[quadrant(p)] != 0) {
        refs[p] = preset->refIdx[quadrant(p)];
        continue;
      }
      QelH264BitReaderReadTe(reader, range, &refs[p]);
      if (refs[p] > range) return QEL_H264_MBPARSE_Unsupported;
    }
  // Reference indexes per 8x8 quadrant, in the record and the cache.
  for (QelUint q = 0; q < 4; ++q) {
    const QelUint p = split ? q : mbType == 1 ? q / 2 : mbType == 2 ? q % 2 : 0;
    mb->refIdx[q] = static_cast<QelUint8>(refs[p]);
    ctx->refCache[(1 + q / 2) * 4 + 1 + q % 2] = static_cast<QelUint8>(refs[p]);
  }
  if (!split) {
    const H264DecMbShape& s = kH264DecMbShapes[mbType];
    for (QelUint p = 0; p < s.count; ++p) {
      const QelUint x0 = mbType == 2 ? 2 * p : 0, y0 = mbType == 1 ? 2 * p : 0;
      QelH264Mv mvd{}, pred{};
      if (!H264DecMbReadMvd(reader, &mvd)) return QEL_H264_MBPARSE_Invalid;
      if (mb->motionPred[quadrant(p)] != 0)
        pred = preset->mv[H264DecMbBlock(x0, y0)];
      else
        QelH264PredictMv(ctx->mvCache, ctx->refCache, mbType == 1, mbType == 2, refs[p], p, H264DecMbBlock(x0, y0),
                         s.width, &pred);
      const QelH264Mv mv{static_cast<QelInt16>(pred.x + mvd.x), static_cast<QelInt16>(pred.y + mvd.y)};
      H264DecMbFill(mb, ctx, x0, y0, s.width, s.height, mv, mvd);
    }
    return 0;
  }
  for (QelUint q = 0; q < 4; ++q) {
    const H264DecMbShape& s = kH264DecMbSubShapes[mb->subPartitionModes[q]];
    const QelUint qx = 2 * (q % 2), qy = 2 * (q / 2);
    for (QelUint p = 0; p < s.count; ++p) {
      const QelUint px = s.count == 4 ? qx + p % 2 : s.width == 1 ? qx + p : qx;
      const QelUint py = s.count == 4 ? qy + p / 2 : s.height == 1 ? qy + p : qy;
      QelH264Mv mvd{}, pred{};
      if (!H264DecMbReadMvd(reader, &mvd)) return QEL_H264_MBPARSE_Invalid;
      if (mb->motionPred[q] != 0)
        pred = preset->mv[H264DecMbBlock(px, py)];
      else
        QelH264PredictMv(ctx->mvCache, ctx->refCache, false, false, refs[q], p, H264DecMbBlock(px, py), s.width, &pred);
      const QelH264Mv mv{static_cast<QelInt16>(pred.x + mvd.x), static_cast<QelInt16>(pred.y + mvd.y)};
      H264DecMbFill(mb, ctx, px, py, s.width, s.height, mv, mvd);
    }
  }
  return 0;
}

bool H264DecMbIsIntraNxN(const QelH264Macroblock* mb) {
  return mb->type == QEL_H264MB_Intra4x4 || mb->type == QEL_H264MB_Intra8x8;
}

// Intra_4x4 or Intra_8x8 modes (one per 4x4 block; an 8x8 block's mode in
// its four entries), derived from the neighbours as they are read.
void H264DecMbIntraNxNModes(const QelH264DecLayer* layer, QelH264Macroblock* mb, QelUint neighbours,
                            QelH264BitReader* reader) {
  const QelH264Macroblock* a = (neighbours & QEL_H264NEIGHBOUR_A) ? mb - 1 : nullptr;
  const QelH264Macroblock* b = (neighbours & QEL_H264NEIGHBOUR_B) ? mb - layer->widthMbs : nullptr;
  const bool constrained = layer->pps->constrained_intra_pred_flag != 0;
  auto usable = [&](const QelH264Macroblock* n) {
    return n != nullptr && (!constrained || QelH264MacroblockIsIntra(n));
  };
  const QelUint step = mb->type == QEL_H264MB_Intra8x8 ? 4 : 1;
  for (QelUint blk = 0; blk < 16; blk += step) {
    const QelUint raster = QelH264ZScan4x4[blk], x = raster % 4, y = raster / 4;
    const QelH264Macroblock* na = x > 0 ? mb : a;
    const QelH264Macroblock* nb = y > 0 ? mb : b;
    QelUint predMode = 2;
    if (usable(na) && usable(nb)) {
      const QelUint ma = H264DecMbIsIntraNxN(na) ? na->intraPredModes[H264DecMbBlock(x > 0 ? x - 1 : 3, y)] : 2;
      const QelUint mbm = H264DecMbIsIntraNxN(nb) ? nb->intraPredModes[H264DecMbBlock(x, y > 0 ? y - 1 : 3)] : 2;
      predMode = ma < mbm ? ma : mbm;
    }
    QelUint mode = predMode;
    if (QelH264BitReaderReadBit(reader) == 0) {
      const QelUint rem = QelH264BitReaderReadBits(reader, 3);
      mode = rem < predMode ? rem : rem + 1;
    }
    for (QelUint k = 0; k < step; ++k) mb->intraPredModes[blk + k] = static_cast<QelUint8>(mode);
  }
}

// The slice's scan range: positions start..end of every block, and the
// number of coefficients a restricted range holds (0 for the full one).
struct H264DecMbScan {
  QelUint start;
  QelUint end;
  QelUint restricted;
};

bool H264DecMbBlockRead(QelH264BitReader* reader, QelInt16* dest, QelInt stride, QelUint startIdx, QelUint endIdx,
                        QelUint table, QelUint8* count, QelUint restricted = 0) {
  if (endIdx >= startIdx &&
      QelGetResidualBlockCavlc(reader, dest, stride, startIdx, endIdx - startIdx + 1, table, count, restricted) != 0)
    return true;
  if (endIdx < startIdx) {
    *count = 0;
    return true;
  }
  QEL_H264_DEC_LOG("Invalid coefficient bits");
  return false;
}

bool H264DecMbResidual(const QelH264DecLayer* layer, QelH264SliceContext* ctx, QelH264BitReader* reader,
                       QelUint mbIndex, QelUint neighbours, const QelH264Macroblock* mb, const H264DecMbScan& scan) {
  QelUint8* counts = layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB;
  const bool intra16 = mb->type == QEL_H264MB_Intra16x16;
  auto nc = [&](QelUint block) {
    return QelGetCavlcNc(QelH264DecNeighbourCount(layer, mbIndex, neighbours, block, true),
                         QelH264DecNeighbourCount(layer, mbIndex, neighbours, block, false));
  };
  const bool dc = intra16 && scan.start == 0;
  if (dc) {
    QelUint8 dcCount = 0;
    if (!H264DecMbBlockRead(reader, ctx->lumaDc, 4, 0, 15, nc(0), &dcCount)) return false;
  }
  const QelUint lumaStart = dc ? 1 : scan.start;
  for (QelUint blk = 0; blk < 16; ++blk) {
    if ((mb->cbp & (1u << (blk / 4))) == 0) continue;
    if (mb->transform8x8 != 0) {
      if (QelGetResidualBlockCavlc8x8Part(reader, ctx->lumaCoefficients[blk / 4], blk % 4, nc(blk), &counts[blk],
                                          scan.start, scan.end - scan.start + 1, scan.restricted) == 0) {
        QEL_H264_DEC_LOG("Invalid coefficient bits");
        return false;
      }
      continue;
    }
    QelInt16* dest = ctx->lumaCoefficients[blk / 4] + ((blk / 2) % 2) * 32 + (blk % 2) * 4;
    if (!H264DecMbBlockRead(reader, dest, 8, lumaStart, scan.end, nc(blk), &counts[blk], scan.restricted)) return false;
  }
  const QelUint chroma = mb->cbp >> 4;
  if (chroma == 0) return true;
  for (QelUint plane = 0; plane < 2 && scan.start == 0; ++plane) {
    QelUint8 dcCount = 0;
    if (!H264DecMbBlockRead(reader, ctx->chromaDc[plane], 2, 0, 3, QEL_H264_CAVLC_CHROMA_DC_TABLE, &dcCount))
      return false;
  }
  if (chroma < 2 || scan.end == 0) return true;
  const QelUint chromaStart = scan.start > 1 ? scan.start : 1;
  for (QelUint plane = 0; plane < 2; ++plane)
    for (QelUint k = 0; k < 4; ++k) {
      const QelUint block = 16 + 4 * plane + k;
      QelInt16* dest = ctx->chromaCoefficients[plane] + (k / 2) * 32 + (k % 2) * 4;
      if (!H264DecMbBlockRead(reader, dest, 8, chromaStart, scan.end, nc(block), &counts[block], scan.restricted))
        return false;
    }
  return true;
}

}  // namespace

QelInt QelH264DecNeighbourCount(const QelH264DecLayer* layer, QelUint mbIndex, QelUint neighbours, QelUint block,
                                bool left) {
  QelUint x, y, size;
  QelUint base;
  if (block < 16) {
    const QelUint raster = QelH264ZScan4x4[block];
    x = raster % 4;
    y = raster / 4;
    size = 4;
    base = 0;
  } else {
    const QelUint k = (block - 16) % 4;
    x = k % 2;
    y = k / 2;
    size = 2;
    base = 16 + ((block - 16) / 4) * 4;
  }
  QelUint mb = mbIndex;
  if (left ? x > 0 : y > 0) {
    left ? --x : --y;
  } else {
    if ((neighbours & (left ? QEL_H264NEIGHBOUR_A : QEL_H264NEIGHBOUR_B)) == 0) return -1;
    mb = left ? mbIndex - 1 : mbIndex - layer->widthMbs;
    left ? x = size - 1 : y = size - 1;
    if (layer->mbs[mb].type == QEL_H264MB_IPcm) return 16;
  }
  const QelUint index = size == 4 ? H264DecMbBlock(x, y) : base + y * 2 + x;
  return H264DecMbCounts(layer, mb)[index];
}

QelBool QelH264DecMbInCropWindow(const QelH264DecLayer* layer, const QelH264SliceContext* context, QelUint mbIndex) {
  if (layer->baseLayer == nullptr || (layer->nal.dependency_id == 0 && layer->nal.quality_id == 0)) return false;
  const QelH264SliceHeader& h = context->header;
  // The offsets count pairs of luma samples; the window holds the
  // macroblocks that lie wholly inside it.
  const QelInt left = (2 * h.scaled_ref_layer_left_offset + 15) / 16;
  const QelInt top = (2 * h.scaled_ref_layer_top_offset + 15) / 16;
  const QelInt right = (16 * static_cast<QelInt>(layer->widthMbs) - 2 * h.scaled_ref_layer_right_offset) / 16;
  const QelInt bottom = (16 * static_cast<QelInt>(layer->heightMbs) - 2 * h.scaled_ref_layer_bottom_offset) / 16;
  const QelInt x = static_cast<QelInt>(mbIndex % layer->widthMbs), y = static_cast<QelInt>(mbIndex / layer->widthMbs);
  return x >= left && x < right && y >= top && y < bottom;
}

namespace {

// coded_block_pattern: the code number mapped by the standard's table; in a
// restricted scan range of a layer with a reference layer, code 0 repeats
// the left (else the upper) neighbour's pattern and the others move down
// by one.
bool H264DecMbCodedBlockPattern(const QelH264DecLayer* layer, QelH264Macroblock* mb, QelUint neighbours,
                                QelH264BitReader* reader, bool restricted) {
  QelUint code = 0;
  QelH264BitReaderReadUe32(reader, &code);
  if (restricted && layer->baseLayer != nullptr) {
    if (code == 0) {
      mb->cbp = (neighbours & QEL_H264NEIGHBOUR_A) != 0   ? mb[-1].cbp
                : (neighbours & QEL_H264NEIGHBOUR_B) != 0 ? (mb - layer->widthMbs)->cbp
                                                          : 0;
      return true;
    }
    --code;
  }
  if (code > 47) {
    QEL_H264_DEC_LOG("Invalid cbp code num");
    return false;
  }
  mb->cbp = H264DecMbIsIntraNxN(mb) ? kH264DecMbCbpIntra[code] : kH264DecMbCbpInter[code];
  return true;
}

// mb_type and what follows it up to the residual prediction flag: the
// partitions with their motion (inter), the intra modes, or the I_PCM
// samples. 0, 1 after an I_PCM macroblock (nothing more to read), or a
// failure.
QelInt H264DecMbPrediction(QelH264DecLayer* layer, QelH264Macroblock* mb, QelH264SliceContext* context,
                           QelH264BitReader* reader, QelUint mbIndex, QelUint neighbours, bool pSlice, QelUint mbType,
                           const QelH264Macroblock* preset) {
  if (pSlice && mbType < 5) return H264DecMbInter(mb, context, reader, mbType, preset);
  const QelUint iType = pSlice ? mbType - 5 : mbType;
  if (iType > 25) return QEL_H264_MBPARSE_Unsupported;
  std::memset(mb->mv, 0, sizeof mb->mv);
  std::memset(mb->mvd, 0, sizeof mb->mvd);
  std::memset(mb->refIdx, 0, sizeof mb->refIdx);
  if (iType == 25) {
    mb->type = QEL_H264MB_IPcm;
    mb->cbp = 0x2F;
    const QelUint align = (8 - (reader->bitPosition & 7)) & 7;
    QelH264BitReaderReadBits(reader, align);
    for (QelUint i = 0; i < 256; ++i)
      context->baseLumaBlock[i] = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 8));
    for (QelUint i = 0; i < 128; ++i)
      context->baseChromaBlock[i] = static_cast<QelUint8>(QelH264BitReaderReadBits(reader, 8));
    std::memset(layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB, 16, QEL_H264_DEC_COUNTS_PER_MB);
    return 1;
  }
  if (iType == 0) {
    const bool transform8x8 = layer->pps->transform_8x8_mode_flag != 0 && QelH264BitReaderReadBit(reader) != 0;
    mb->type = transform8x8 ? QEL_H264MB_Intra8x8 : QEL_H264MB_Intra4x4;
    mb->transform8x8 = transform8x8 ? 1 : 0;
    H264DecMbIntraNxNModes(layer, mb, neighbours, reader);
  } else {
    mb->type = QEL_H264MB_Intra16x16;
    mb->intraPredModes[0] = static_cast<QelUint8>((iType - 1) % 4);
    mb->cbp = static_cast<QelUint8>((iType >= 13 ? 15 : 0) | (((iType - 1) % 12) / 4) << 4);
  }
  QelUint chromaMode = 0;
  QelH264BitReaderReadUe32(reader, &chromaMode);
  if (chromaMode > 3) return QEL_H264_MBPARSE_Unsupported;
  mb->intraChromaMode = static_cast<QelUint8>(chromaMode);
  return 0;
}

}  // namespace

QelInt QelGetMbDataCavlc(QelH264DecLayer* layer, QelH264SliceContext* context, QelH264BitReader* reader,
                         QelUint mbIndex, QelUint neighbours) {
  const QelUint start = reader->bitPosition;
  const QelH264SliceHeader& h = context->header;
  QelH264Macroblock* mb = &layer->mbs[mbIndex];
  std::memset(layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB, 0, QEL_H264_DEC_COUNTS_PER_MB);
  mb->transform8x8 = 0;
  mb->baseMode = 0;
  mb->partitionMode = 0;
  mb->cbp = 0;
  std::memset(mb->motionPred, 0, sizeof mb->motionPred);
  const bool inWindow = QelH264DecMbInCropWindow(layer, context, mbIndex);
  const QelH264Macroblock* preset = inWindow ? &layer->interLayerMbs[mbIndex] : nullptr;
  if (inWindow)
    mb->baseMode = static_cast<QelUint8>(h.adaptive_base_mode_flag != 0 ? QelH264BitReaderReadBit(reader)
                                                                        : h.default_base_mode_flag);
  const bool pSlice = QelH264DecSliceIsPredicted(h);
  if (mb->baseMode != 0) {
    // Kind, partitioning and motion come from the layer below: samples
    // (I_BL) or inherited P motion; other inherited kinds are not decoded.
    if (!QelH264DecTakeBaseMode(mb, preset)) return QEL_H264_MBPARSE_Unsupported;
  } else {
    QelUint mbType = 0;
    QelH264BitReaderReadUe32(reader, &mbType);
    const QelInt r = H264DecMbPrediction(layer, mb, context, reader, mbIndex, neighbours, pSlice, mbType, preset);
    if (r != 0) return r == 1 ? static_cast<QelInt>(reader->bitPosition - start) : r;
  }
  QelUint residualPredicted = 0;
  if (layer->residualPredicted != nullptr) layer->residualPredicted[mbIndex] = 0;
  if (inWindow && h.slice_type != 12 && (mb->type >= QEL_H264MB_InterP || mb->baseMode != 0))
    residualPredicted =
        h.adaptive_residual_prediction_flag != 0 ? QelH264BitReaderReadBit(reader) : h.default_residual_prediction_flag;
  // An intra kind takes nothing of the layer below's residual.
  if (!QelH264MacroblockIsIntra(mb) && residualPredicted != 0) {
    if (layer->baseLayer == nullptr || layer->baseLayer->residual.luma == nullptr) {
      QEL_H264_DEC_LOG("Invalid set residual_prediction_flag when there is no base layer");
      return QEL_H264_MBPARSE_Invalid;
    }
    layer->residualPredicted[mbIndex] = 1;
  }
  if (h.scan_idx_end < h.scan_idx_start) {
    if (mb->type == QEL_H264MB_Intra16x16) mb->cbp = 0;
    return QelH264BitReaderIsPastEnd(reader) ? QEL_H264_MBPARSE_Invalid
                                             : static_cast<QelInt>(reader->bitPosition - start);
  }
  const H264DecMbScan scan{h.scan_idx_start, h.scan_idx_end,
                           h.scan_idx_end - h.scan_idx_start < 15 ? h.scan_idx_end - h.scan_idx_start + 1u : 0u};
  if (mb->type != QEL_H264MB_Intra16x16) {
    if (!H264DecMbCodedBlockPattern(layer, mb, neighbours, reader, scan.restricted != 0))
      return QEL_H264_MBPARSE_Invalid;
    if ((mb->cbp & 15) != 0 && layer->pps->transform_8x8_mode_flag != 0 &&
        (mb->type == QEL_H264MB_InterP || mb->baseMode != 0)) {
      bool small = false;
      for (QelUint q = 0; q < 4 && mb->partitionMode == 3 && mb->baseMode == 0; ++q)
        small = small || mb->subPartitionModes[q] != 0;
      if (!small) mb->transform8x8 = static_cast<QelUint8>(QelH264BitReaderReadBit(reader));
    }
  }
  if (mb->cbp != 0 || mb->type == QEL_H264MB_Intra16x16) {
    QelInt delta = 0;
    QelH264BitReaderReadSe32(reader, &delta);
    if (delta < -26 || delta > 25) return QEL_H264_MBPARSE_Invalid;
    context->sliceQp = static_cast<QelUint8>((context->sliceQp + delta + 52) % 52);
    if (!H264DecMbResidual(layer, context, reader, mbIndex, neighbours, mb, scan)) return QEL_H264_MBPARSE_Invalid;
  }
  mb->hasResidual = static_cast<QelUint8>(mb->cbp != 0 || residualPredicted != 0);
  if (QelH264BitReaderIsPastEnd(reader)) return QEL_H264_MBPARSE_Invalid;
  return static_cast<QelInt>(reader->bitPosition - start);
}
