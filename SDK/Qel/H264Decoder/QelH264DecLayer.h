// The decoder's per-layer record: the NAL header and slice-level syntax of
// the layer's current slice, its parameter sets, its macroblock arrays
// (records, CAVLC coefficient counts, slice ownership and the
// decoded-macroblock bitmap), its reference frame list and the picture in
// progress with its picture order count state.
#pragma once

#include "H264Common/QelH264BlockHelpers.h"
#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264Macroblock.h"
#include "H264Common/QelH264SliceHeader.h"
#include "H264Decoder/QelH264DecFrameList.h"
#include "H264Decoder/QelH264DecParameterSets.h"
#include "H264Decoder/QelH264DecScaling.h"
#include "VideoCodec/QelCodecResult.h"
#include "VideoCodec/QelH264Nal.h"

// Coefficient counts per macroblock: 16 luma blocks (decoding order), then
// 4 Cb and 4 Cr blocks.
constexpr QelUint QEL_H264_DEC_COUNTS_PER_MB = 24;
constexpr QelUint QEL_H264_DEC_LEVELS_PER_MB = 384;
constexpr QelUint QEL_H264_DEC_MAX_LAYERS = 6;
constexpr QelUint QEL_H264_DEC_BANKS = 2;

struct QelH264DecLayer {
  QelH264NalHeader nal;
  const QelH264Sps* sps;
  const QelH264Pps* pps;
  QelUint16 idr_pic_id;
  QelUint16 pic_order_cnt_lsb;
  QelInt delta_pic_order_cnt_bottom;
  QelInt delta_pic_order_cnt[2];
  QelH264WeightTable weights;
  QelH264ScalingMatrices scaling;  // of the picture in progress
  // From the prefix NAL unit before a base-layer slice: whether the slice's
  // picture is stored as reference base representation, and that
  // representation's marking.
  QelUint8 store_ref_base_pic_flag;
  QelH264RefPicMarking baseMarking;
  // Inter-layer syntax of the current slice of an enhancement layer.
  QelUint8 disable_inter_layer_deblocking_filter_idc;
  QelInt8 inter_layer_slice_alpha_c0_offset_div2;
  QelInt8 inter_layer_slice_beta_offset_div2;
  QelUint8 constrained_intra_resampling_flag;
  QelUint8 DQId;
  QelUint8 ref_layer_dq_id;
  QelUint8 tcoeff_level_prediction_flag;
  QelH264DecLayer* baseLayer;  // the layer predicted from; null for the lowest
  // Geometry, set when the buffers are allocated for an SPS.
  QelUint16 widthMbs;
  QelUint16 heightMbs;
  QelUint mbCount;
  // The SPS values the buffers were built for: an SPS replaced in its slot
  // must not change them unnoticed.
  QelUint8 allocLog2MaxFrameNumMinus4;
  QelUint8 allocMaxNumRefFrames;
  QelH264Macroblock* mbs;
  QelUint8* totalCoeff;    // QEL_H264_DEC_COUNTS_PER_MB per macroblock
  QelUint* sliceOf;        // slice number of each macroblock of the picture, 0 before it is decoded
  QelUint8* availability;  // neighbour flags in the macroblock's slice, as the loop filter reads them
  QelUint8* decoded;       // the decoded-macroblock bitmap, one byte per macroblock
  // Shared with the sibling, and with the layer below for a quality layer
  // of the same size, which then refines the layer below's picture in place.
  QelH264DecFrameList* frameList;
  QelH264Picture* picture;  // in progress, or the last one completed
  // List 0 of the picture's last predicted slice, which a quality layer
  // refining the picture predicts from.
  QelH264Picture* pictureRefs[QEL_H264_DPB_LIST_SIZE];
  QelUint pictureRefCount;
  QelUint mbsDecoded;
  QelUint slicesDecoded;
  QelInt frameNum;
  QelBool pictureOpen;
  QelBool isIdr;
  QelBool pictureReference;  // nal_ref_idc of the picture in progress was not 0
  QelBool pictureInPlace;    // the picture is the layer below's, refined in place
  // Refined in a copy instead: the layer below's picture stays as the base
  // representation it stored.
  QelBool pictureKeepsBase;
  // The slice in progress is decoded in a single loop: with a layer above,
  // its inter macroblocks give that layer their motion and residual but
  // are not motion compensated.
  QelBool singleLoop;
  QelH264SliceHeader pictureHeader;  // its first slice's header, for marking
  QelUint16 pictureIdrPicId;         // and what tells a repeated slice of it
  QelUint16 picturePocLsb;
  QelInt pictureDeltaPoc;
  QelBool hasFrame;  // a completed picture exists
  // The completed picture is neither filtered nor padded yet: a quality
  // layer above may still refine it, and only its records filter the
  // refined samples.
  QelBool filterPending;
  QelBool inAccessUnit;  // the picture belongs to the access unit in progress
  // The completed picture was concealed in a key access unit and waits, in
  // its frame list's held queue, for the slices that did not arrive; the
  // bitmap tells the macroblocks really decoded.
  QelBool awaitingLate;
  // The picture was reopened for such slices: marked already.
  QelBool lateRefill;
  QelUint8 firstMbQp;
  // Picture order count state.
  QelInt prevPicOrderCntMsb;
  QelInt prevPicOrderCntLsb;
  QelInt frameNumOffset;
  QelInt prevFrameNum;
  // 0 when the layer below has the same size, 1 when this layer is twice
  // as wide and high.
  QelUint spatialRatio;
  // Prediction from the layer below: the records that the layer below
  // gives each macroblock (kind, partitioning, motion), whether each
  // macroblock adds the layer below's residual, and the up-sampling set-up
  // with the slice's window (in macroblocks).
  QelH264Macroblock* interLayerMbs;
  QelUint8* residualPredicted;
  QelH264IntraResampleParams resample;
  QelInt windowRight;
  QelInt windowBottom;
  // For a layer with a layer above: its residual samples (16-bit planes
  // laid out as the picture's, with its margins), which the layer above
  // may add to its own.
  QelInt16* residualStore;
  QelSizeT residualStoreSize;
  QelH264LayerPlanes residual;
  // For a layer with a layer above: each macroblock's transform levels as
  // coded (after its own level prediction), QEL_H264_DEC_LEVELS_PER_MB
  // values: luma 16x16 then Cb and Cr 8x8, in raster order, with the DC
  // levels at each 4x4 block's first position; a layer above of the same
  // size may refine them instead of the samples.
  QelInt16* levels;
  // For a layer above at twice the size: the picture as decoded, before its
  // own loop filter, which the layer above filters with its inter-layer
  // settings and up-samples (allocated on first use).
  QelH264Picture interLayerCopy;
  QelBool interLayerCopyTaken;
  QelBool interLayerDeblocked;
  // The same layer in the other bank, and the layers below and above in
  // this bank (null at the ends of the chain in use).
  QelH264DecLayer* sibling;
  QelH264DecLayer* lower;
  QelH264DecLayer* upper;
  QelAllocator* allocator;
};

// The two banks of layer records; entries beyond the configured layer count
// stay null.
using QelH264DecLayerBanks = QelH264DecLayer* [QEL_H264_DEC_BANKS][QEL_H264_DEC_MAX_LAYERS];

// Zeroed record using allocator.
void QelH264DecLayerConstruct(QelH264DecLayer* layer, QelAllocator* allocator);
// Buffers and a frame list of its own for the SPS's size; false (nothing
// kept) on failure.
QelBool QelH264DecLayerAllocate(QelH264DecLayer* layer, const QelH264Sps* sps);
// The sibling takes layer's parameters, geometry and frame list, with
// macroblock arrays of its own; false (the sibling released) on failure.
QelBool QelH264DecLayerShareWithSibling(QelH264DecLayer* sibling, const QelH264DecLayer* layer);
// Whether the layer refines the picture of the layer below in place: a
// quality layer of the layer below's size.
QelBool QelH264DecLayerRefinesBelow(const QelH264DecLayer* layer);
void QelH264DecLayerRelease(QelH264DecLayer* layer);
// The layer's concealed picture stops waiting for late slices: it counts as
// complete and leaves the held queue.
void QelH264DecEndLateWait(QelH264DecLayer* layer);
// The buffers of prediction from the layer below (when the layer has one)
// and of its own residual (when it has a layer above), for the allocated
// size; false when one cannot be allocated.
QelBool QelH264DecLayerAllocateInterLayer(QelH264DecLayer* layer);
// Every macroblock record cleared except its offsets; type I_16x16.
void QelH264ResetMbRecords(QelH264DecLayer* layer);

// Records for layers 0..maxLayers-1 in both banks, chained for all of them;
// false (nothing kept) on failure.
QelBool QelH264DecLayerBanksConstruct(QelH264DecLayerBanks banks, QelUint maxLayers, QelAllocator* allocator);
// Each bank's records chained below and above for layers 0..numLayers-1, the
// top one with nothing above; every record knows its sibling.
void QelH264DecLayerBanksChain(QelH264DecLayerBanks banks, QelUint numLayers);
void QelH264DecLayerBanksRelease(QelH264DecLayerBanks banks);

// The size relation of an enhancement layer (with a layer below) to that
// layer, the slice's scaled reference-layer window taken off: the same size
// or twice as wide and high sets spatialRatio in the layer and its sibling,
// and the layer above starts from the same size until its own check; any
// other relation gives 44.
QelH264CodecResult QelH264DecLayerCheckGeometry(QelH264DecLayer* layer, const QelH264SliceHeader* header);
