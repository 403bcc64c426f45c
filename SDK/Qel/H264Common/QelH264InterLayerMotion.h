// Inter-layer macroblock information of the scalable extension: for each
// enhancement macroblock over the reference (base) layer, a record filled
// from the base records (kind, partitioning, reference indices, motion)
// that base_mode_flag and motion_prediction_flag refer to, and that tells
// the sample and residual up-sampling which base macroblocks are intra.
// The derivation is table-driven and is this system's own: the encoder and
// the decoder both run this one implementation so that their records
// agree. Three layer relations are supported, by ratio kind: 0 same
// resolution, 1 dyadic (2:1), 2 three halves (3:2). Nothing here keeps
// state; base records are only read and each call writes only its targets.
#pragma once

#include "H264Common/QelH264Macroblock.h"
#include "VideoCodec/QelCodecResult.h"

enum : QelUint {
  QEL_H264_RATIO_Same = 0,
  QEL_H264_RATIO_Dyadic = 1,
  QEL_H264_RATIO_ThreeHalves = 2,
};

// Offsets in macroblocks of the region of the enhancement picture that the
// up-sampled base picture covers (scaled_ref_layer offsets >> 3). A
// negative offset places the base partly outside the enhancement picture:
// it counts as 0 for the region's extent but shifts the base addresses.
struct QelH264InterLayerWindow {
  QelInt left;
  QelInt top;
  QelInt right;
  QelInt bottom;
};

// The base macroblocks under one enhancement macroblock at ratio kind 2:
// the co-located one and its right, lower and lower-right companions, each
// null when the position does not use it or it lies beyond the base
// picture (the current one is never null).
struct QelH264InterLayerBase2To3 {
  const QelH264Macroblock* current;
  const QelH264Macroblock* right;
  const QelH264Macroblock* below;
  const QelH264Macroblock* belowRight;
};

// Derives every enhancement record inside the window whose address lies in
// [firstMb, endMb). isIntraSlice: the enhancement slice is intra-coded (an
// inherited inter record ends as I_BL at ratio kind 1). inheritIntraModes:
// tcoeff_level_prediction is in force (ratio kind 0 only). reset: clear
// each target first, keeping its slice number and plane offsets.
// Results: 0; QEL_H264_RESULT_UnsupportedSpatialScalability for another
// ratio kind; QEL_H264_RESULT_InvalidBitstream, before anything is
// written, when the sizes are not positive, the address range leaves the
// enhancement picture, or the window leaves no macroblock or maps a covered
// macroblock outside the base picture at the ratio (a geometry that does
// not match the ratio), and, with earlier records written, for a base
// sub-partition mode above 3 at ratio kind 1.
QelH264CodecResult QelInterLayerMbInfoFromBl_(bool isIntraSlice, const QelH264InterLayerWindow* window,
                                              QelUint ratioKind, bool inheritIntraModes,
                                              QelH264Macroblock* enhancementMbs, const QelH264Macroblock* baseMbs,
                                              QelInt enhWidthMbs, QelInt enhHeightMbs, QelInt baseWidthMbs,
                                              QelInt baseHeightMbs, QelInt firstMb, QelInt endMb, bool reset);

// The encoder's form after a base slice: derives the enhancement records of
// the base macroblocks [firstBaseMb, endBaseMb) at ratio kind 0 or 1.
// oddSize: the enhancement picture is 2 x base - 1 macroblocks wide and
// high; lastRowStart: the address of the first base macroblock of the last
// base row (the base picture has lastRowStart / baseWidthMbs + 1 rows, and
// the enhancement array is sized for both). Results as above; the range
// must lie inside the base picture and lastRowStart start its last row.
QelH264CodecResult QelInterLayerMbInfoFromBlRange_(QelUint ratioKind, bool inheritIntraModes,
                                                   const QelH264Macroblock* baseMbs, QelH264Macroblock* enhancementMbs,
                                                   QelInt baseWidthMbs, QelInt firstBaseMb, QelInt endBaseMb,
                                                   bool oddSize, QelInt lastRowStart);

// One record at ratio kind 0.
void QelInterLayerMbInfoFromBl1To1_(const QelH264Macroblock* base, QelH264Macroblock* target, bool inheritIntraModes);
// One record from quadrant 0-3 (top-left, top-right, bottom-left,
// bottom-right) of a base macroblock at ratio kind 1; flags is 0. Returns 1,
// or 0 for a sub-partition mode above 3 in that quadrant of an 8x8
// P-kind base.
QelInt QelInterLayerMbInfoFromBl1To2_(const QelH264Macroblock* base, QelH264Macroblock* target, QelUint quadrant,
                                      QelUint flags);
// The same for the four records of one base macroblock, in quadrant order;
// stops at the first failure.
QelInt QelInterLayerMbInfoFromBl1To2Quad_(const QelH264Macroblock* base, QelH264Macroblock* const targets[4],
                                          QelUint flags);
// One record at ratio kind 2, position 3 x row phase + column phase (0-8).
void QelInterLayerMbInfoFromBl2To3_(const QelH264InterLayerBase2To3* context, QelH264Macroblock* target,
                                    QelUint position);

void QelMbMvsCopy_(QelH264Macroblock* target, const QelH264Macroblock* source);
bool QelMvEqual_(QelH264Mv a, QelH264Mv b);
// |ax - bx| + |ay - by|.
QelInt QelMvDistance_(QelH264Mv a, QelH264Mv b);
// Each component (3v + 1) >> 1, kept in 16 bits.
QelH264Mv QelMvScale3Over2_(QelH264Mv v);
