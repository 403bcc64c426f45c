#include "H264Decoder/QelH264DecPicture.h"

#include "H264Common/QelH264BlockHelpers.h"
#include "H264Common/QelH264Deblock.h"
#include "H264Decoder/QelH264DecBaseLayer.h"
#include "H264Decoder/QelH264DecInterLayer.h"
#include "H264Decoder/QelH264DecLevels.h"
#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecSliceData.h"
#include "H264Decoder/QelH264DecSliceHeader.h"

#include <cstring>

namespace {

constexpr QelH264CodecResult kH264DecPicMemory = 4;
constexpr QelH264CodecResult kH264DecPicNoBuffer = 17;
constexpr QelH264CodecResult kH264DecPicSpsChanged = 18;
constexpr QelH264CodecResult kH264DecPicNoParameters = 19;
constexpr QelH264CodecResult kH264DecPicIdrSliceType = 25;
constexpr QelH264CodecResult kH264DecPicInvalidValue = 27;
constexpr QelH264CodecResult kH264DecPicDuplicate = 26;
constexpr QelH264CodecResult kH264DecPicSpsOnlyAtIdr = 55;
constexpr QelH264CodecResult kH264DecPicCannotConceal = 45;
constexpr QelH264CodecResult kH264DecPicNoReference = 16;
constexpr QelH264CodecResult kH264DecPicMissingBase = 20;

// Picture order count of a frame (8.2.1).
QelInt H264DecPicPoc(QelH264DecLayer* layer, const QelH264SliceHeader& h, bool idr) {
  const QelH264Sps* sps = layer->sps;
  const QelInt maxFrameNum = 1 << (sps->log2_max_frame_num_minus4 + 4);
  const bool reference = layer->nal.nal_ref_idc != 0;
  if (idr) layer->prevPicOrderCntMsb = layer->prevPicOrderCntLsb = layer->frameNumOffset = layer->prevFrameNum = 0;
  if (sps->pic_order_cnt_type == 0) {
    const QelInt maxLsb = 1 << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
    const QelInt lsb = layer->pic_order_cnt_lsb, prevLsb = layer->prevPicOrderCntLsb;
    QelInt msb = layer->prevPicOrderCntMsb;
    if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
      msb += maxLsb;
    else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
      msb -= maxLsb;
    if (reference) {
      layer->prevPicOrderCntMsb = msb;
      layer->prevPicOrderCntLsb = lsb;
    }
    const QelInt top = msb + lsb;
    const QelInt bottom = top + layer->delta_pic_order_cnt_bottom;
    return top < bottom ? top : bottom;
  }
  QelInt offset = layer->frameNumOffset;
  if (!idr && h.frame_num < layer->prevFrameNum) offset += maxFrameNum;
  layer->frameNumOffset = offset;
  layer->prevFrameNum = h.frame_num;
  if (sps->pic_order_cnt_type == 2) {
    const QelInt poc = idr ? 0 : 2 * (offset + h.frame_num);
    return reference ? poc : poc - 1;
  }
  // Type 1.
  const QelInt cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
  QelInt absFrameNum = cycle != 0 ? offset + h.frame_num : 0;
  if (!reference && absFrameNum > 0) --absFrameNum;
  QelInt expected = 0;
  if (absFrameNum > 0) {
    const QelInt cycleCount = (absFrameNum - 1) / cycle, inCycle = (absFrameNum - 1) % cycle;
    expected = cycleCount * sps->expectedDeltaPerPicOrderCntCycle;
    for (QelInt i = 0; i <= inCycle; ++i) expected += sps->offset_for_ref_frame[i];
  }
  if (!reference) expected += sps->offset_for_non_ref_pic;
  const QelInt top = expected + layer->delta_pic_order_cnt[0];
  const QelInt bottom = top + sps->offset_for_top_to_bottom_field + layer->delta_pic_order_cnt[1];
  return top < bottom ? top : bottom;
}

QelH264CodecResult H264DecPicNewSequence(QelH264DecLayer* layer) {
  const QelH264Sps* sps = layer->sps;
  if (!QelH264DecLayerAllocate(layer, sps)) {
    QEL_H264_DEC_LOG("%s: sLyrData", QelH264CodecResultToString(kH264DecPicMemory));
    return kH264DecPicMemory;
  }
  if (sps->frame_cropping_flag != 0)
    QelH264DpbSetCrop(&layer->frameList->dpb, sps->frame_crop_top_offset, sps->frame_crop_bottom_offset,
                      sps->frame_crop_left_offset, sps->frame_crop_right_offset);
  // The other bank decodes the same sequence into the same references.
  if (layer->sibling != nullptr && !QelH264DecLayerShareWithSibling(layer->sibling, layer)) {
    QEL_H264_DEC_LOG("%s: sLyrDataSibling", QelH264CodecResultToString(kH264DecPicMemory));
    return kH264DecPicMemory;
  }
  return 0;
}

// A buffer of the layer's own frame list for a new picture, or null.
QelH264Picture* H264DecPicTakeFree(QelH264DecLayer* layer, const QelH264SliceHeader& h, bool idr) {
  QelH264Dpb* dpb = &layer->frameList->dpb;
  if (idr) QelH264DpbFlush(dpb, 2, nullptr);
  // A picture told to store its base representation carries it itself.
  const bool reference = layer->nal.nal_ref_idc != 0;
  QelH264Picture* picture = QelH264DpbGetFreePicture(dpb, h.frame_num, reference,
                                                     reference && layer->store_ref_base_pic_flag != 0, 0, nullptr);
  if (picture == nullptr) QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecPicNoBuffer));
  return picture;
}

// The layer below's picture of the access unit, for a quality layer to
// refine in place; the layer (in both banks) predicts from the layer below's
// references from now on.
QelH264Picture* H264DecPicTakeBelow(QelH264DecLayer* layer) {
  const QelH264DecLayer* below = layer->baseLayer;
  if (!below->hasFrame || below->picture == nullptr) {
    QEL_H264_DEC_LOG("Trying to process an MGS enhancement layer without its base layer");
    return nullptr;
  }
  QelH264DecFrameListShare(&layer->frameList, below->frameList);
  QelH264DecLayer* sibling = layer->sibling;
  if (sibling != nullptr && sibling->frameList != nullptr)
    QelH264DecFrameListShare(&sibling->frameList, below->frameList);
  return below->picture;
}

// Before the layer's last picture is replaced or resized: quality pictures
// above that lost slices and refined it are completed, and it is filtered
// if that was put off; the layer below marked it already, so nothing can
// fail.
void H264DecPicSettleLast(QelH264DecLayer* layer) {
  if (layer->picture == nullptr) return;
  for (QelH264DecLayer* above = layer->upper; above != nullptr && above->pictureInPlace; above = above->upper) {
    QelH264CodecResult unmarked = 0;
    if (above->pictureOpen) QelConcealSlice(above, &unmarked);
  }
  QelH264DecFinishDeferred(layer);
}

// When the layer below's picture is its own stored base representation, a
// buffer of the shared frame list with the picture's samples as the layer
// below decoded them, for the refinement; the layer below's picture is then
// finished as the base representation. Null otherwise.
QelH264Picture* H264DecPicTakeRefinementCopy(QelH264DecLayer* layer) {
  QelH264DecLayer* below = layer->baseLayer;
  const QelH264Picture* base = below->picture;
  if (base->basePicture != base || base->baseUsedForReference == 0 || base->usedForReference == 0) return nullptr;
  QelH264Picture* copy = QelH264DpbGetFreePicture(&below->frameList->dpb, base->frameNum, true, false, 0, base);
  if (copy == nullptr || copy->planes.width != base->planes.width || copy->planes.height != base->planes.height)
    return nullptr;
  // The layer below's marking may have freed a picture that its slices, and
  // so the refinement's, still predict from.
  for (QelUint i = 0; i < below->pictureRefCount; ++i)
    if (below->pictureRefs[i] == copy) return nullptr;
  QelH264DecCopySamples(&base->planes, &copy->planes);
  copy->poc = base->poc;
  QelH264DecFinishDeferred(below);
  return copy;
}

// What tells the slices of the picture from a repetition of it.
void H264DecPicRememberSlice(QelH264DecLayer* layer) {
  layer->pictureIdrPicId = layer->idr_pic_id;
  layer->picturePocLsb = layer->pic_order_cnt_lsb;
  layer->pictureDeltaPoc = layer->delta_pic_order_cnt[0];
}

QelH264CodecResult H264DecPicStart(QelH264DecLayer* layer, QelH264SliceContext* context, bool idr) {
  const QelH264SliceHeader& h = context->header;
  // Late slices of a concealed key picture are taken until the layer's next
  // key picture begins, in either bank.
  QelH264DecEndLateWait(layer);
  if (layer->nal.temporal_id == 0 && layer->sibling != nullptr) QelH264DecEndLateWait(layer->sibling);
  H264DecPicSettleLast(layer);
  const bool inPlace = QelH264DecLayerRefinesBelow(layer);
  QelH264Picture* picture = inPlace ? H264DecPicTakeBelow(layer) : H264DecPicTakeFree(layer, h, idr);
  if (picture == nullptr) return inPlace ? kH264DecPicMissingBase : kH264DecPicNoBuffer;
  QelH264Picture* copy = inPlace ? H264DecPicTakeRefinementCopy(layer) : nullptr;
  layer->pictureKeepsBase = copy != nullptr;
  if (copy != nullptr) picture = copy;
  if (!QelVideoCodecPictureIsExclusive(&picture->planes)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelH264DecoderLogCategory(),
            "Image buffer is not exclusive; memory being reallocated for reconstructed image");
    if (!QelVideoCodecPictureMakeExclusive(&picture->planes)) return kH264DecPicMemory;
  }
  // A refined picture keeps the order count and marking of the layer below.
  if (!inPlace) picture->poc = H264DecPicPoc(layer, h, idr);
  QelH264SetScalingMatrices(&layer->scaling, layer->sps, layer->pps);
  layer->picture = picture;
  QelH264DecForgetInterLayerCopy(layer);
  layer->pictureInPlace = inPlace;
  layer->pictureRefCount = 0;
  layer->frameNum = h.frame_num;
  layer->mbsDecoded = layer->slicesDecoded = 0;
  layer->isIdr = idr;
  layer->pictureOpen = true;
  layer->pictureHeader = h;
  H264DecPicRememberSlice(layer);
  layer->pictureReference = layer->nal.nal_ref_idc != 0;
  QelH264ResetMbRecords(layer);
  return 0;
}

// A missing quality layer over the layer below's picture: the picture as
// the layer below left it, with nothing of its own to hand up.
QelH264CodecResult H264DecPicKeepBelow(QelH264DecLayer* layer) {
  for (QelUint i = 0; i < layer->mbCount; ++i) layer->decoded[i] = 1;
  if (layer->residualStore != nullptr)
    std::memset(layer->residualStore, 0, sizeof(QelInt16) * layer->residualStoreSize);
  layer->mbsDecoded = layer->mbCount;
  layer->pictureOpen = false;
  layer->hasFrame = true;
  return 0;
}

// A slice of the concealed key picture the layer waits with: the picture is
// decoded again where its slices arrive, the concealed macroblocks out of
// their way (no neighbours), the ones decoded before it arrived left as
// they were filtered.
bool H264DecPicReopen(QelH264DecLayer* layer, const QelH264SliceHeader& h) {
  if (layer->picture == nullptr || layer->frameNum != h.frame_num || layer->decoded[h.first_mb_in_slice] != 0 ||
      !QelH264DpbIsHeld(&layer->frameList->dpb, layer->picture))
    return false;
  layer->awaitingLate = false;
  layer->lateRefill = true;
  layer->pictureOpen = true;
  H264DecPicRememberSlice(layer);
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    if (layer->decoded[i] == 0)
      layer->sliceOf[i] = 0;
    else
      layer->mbs[i].disableDeblockingFilterIdc = 1;
  }
  return true;
}

// The references of a late slice: those the picture was concealed with,
// the first of which its held pair kept.
QelH264CodecResult H264DecPicLateReferences(QelH264DecLayer* layer) {
  const QelInt held = QelH264DpbUseHeldList(&layer->frameList->dpb);
  if (held != 0) {
    QEL_H264_DEC_LOG("In delayed SR decoding, frame list is corrupt");
    return static_cast<QelH264CodecResult>(held);
  }
  return layer->pictureRefCount == 0 ? kH264DecPicNoReference : 0;
}

// A concealed picture of a key access unit waits for its late slices: held
// in its frame list with its first reference (before its marking, which
// would let that reference go), its concealed macroblocks (bitmap value 2)
// left undecoded. False when the held queue is full.
bool H264DecPicHold(QelH264DecLayer* layer) {
  QelH264Picture* reference = layer->pictureRefCount > 0 ? layer->pictureRefs[0] : nullptr;
  return QelH264DpbPushHeld(&layer->frameList->dpb, layer->picture, reference);
}

void H264DecPicAwaitLate(QelH264DecLayer* layer, bool held, QelH264CodecResult finished) {
  if (!held) return;
  if (finished != 0) {
    QelH264DpbDropHeld(&layer->frameList->dpb, layer->picture);
    return;
  }
  QelUint decoded = 0;
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    if (layer->decoded[i] == 2) layer->decoded[i] = 0;
    decoded += layer->decoded[i];
  }
  layer->mbsDecoded = decoded;
  layer->awaitingLate = true;
}

}  // namespace

QelH264CodecResult QelGetReadyToDecodeSlice(QelH264Sps* spsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                            QelH264SliceContext* context, QelH264BitReader* reader, bool scalable,
                                            bool delayed) {
  std::memset(&context->header, 0, sizeof(context->header));
  const bool idr = scalable ? layer->nal.idr_flag != 0 : layer->nal.nal_unit_type == 5;
  QelUint bits = 0;
  QelH264CodecResult r = scalable ? QelGetSliceHeaderSvc(spsList, ppsList, layer, context, reader, &bits)
                                  : QelGetSliceHeaderAvc(spsList, ppsList, layer, context, reader, &bits);
  if (r != 0 && r != kH264DecPicSpsChanged) return r;
  if (idr && !QelH264DecSliceIsIntra(context->header)) {
    QEL_H264_DEC_LOG("%s: an IDR frame consists of unsupported slice type %d",
                     QelH264CodecResultToString(kH264DecPicIdrSliceType), context->header.slice_type);
    return kH264DecPicIdrSliceType;
  }
  if (r == kH264DecPicSpsChanged) {
    if (!idr) {
      // A layer never sized has nothing the slice could belong to.
      const QelH264CodecResult refused = layer->mbs == nullptr ? kH264DecPicInvalidValue : kH264DecPicSpsOnlyAtIdr;
      QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(refused));
      return refused;
    }
    // The last picture is finished before its buffers may be replaced.
    if (!layer->pictureOpen) H264DecPicSettleLast(layer);
    r = H264DecPicNewSequence(layer);
    if (r == 0 && scalable) r = QelH264DecLayerCheckGeometry(layer, &context->header);
    if (r != 0) return r;
    context->mbsToEnd = static_cast<QelInt>(layer->mbCount) - context->header.first_mb_in_slice;
  }
  if (layer->frameList == nullptr) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecPicNoParameters));
    return kH264DecPicNoParameters;
  }
  if (context->header.first_mb_in_slice >= layer->mbCount) {
    QEL_H264_DEC_LOG("%s: first_mb_in_slice is greater than total number of MBs",
                     QelH264CodecResultToString(kH264DecPicInvalidValue));
    return kH264DecPicInvalidValue;
  }
  if (layer->awaitingLate) H264DecPicReopen(layer, context->header);
  QelH264DecEndLateWait(layer);
  const bool refill = layer->lateRefill && layer->pictureOpen && layer->frameNum == context->header.frame_num;
  if (refill) {
    context->refListSizes[0] = context->refListSizes[1] = 0;
    if (!QelH264DecSliceIsPredicted(context->header)) return 0;
    r = H264DecPicLateReferences(layer);
    if (r != 0) return r;
    context->refListSizes[0] = layer->pictureRefCount;
    std::memcpy(context->refLists[0], layer->pictureRefs, sizeof(QelH264Picture*) * layer->pictureRefCount);
    return 0;
  }
  // A slice of the picture in progress, or of the last one (repeated).
  const bool ofPicture = layer->picture != nullptr && layer->frameNum == context->header.frame_num &&
                         layer->isIdr == idr && (!idr || layer->pictureIdrPicId == layer->idr_pic_id) &&
                         layer->picturePocLsb == layer->pic_order_cnt_lsb &&
                         layer->pictureDeltaPoc == layer->delta_pic_order_cnt[0];
  if (ofPicture && !layer->pictureOpen && layer->hasFrame && layer->decoded[context->header.first_mb_in_slice] != 0)
    return kH264DecPicDuplicate;
  // Late units of a key access unit refine its concealed pictures, or bring
  // an IDR picture; a P picture that nothing waits for has no buffer.
  if (delayed && !idr) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecPicNoBuffer));
    return kH264DecPicNoBuffer;
  }
  const bool samePicture = ofPicture && layer->pictureOpen && layer->mbsDecoded < layer->mbCount;
  if (!samePicture) {
    if (layer->pictureOpen) {
      // The previous picture lost slices: it is completed with the missing
      // macroblocks filled in, so that references stay in step with the
      // encoder's.
      QelH264CodecResult finished = 0;
      QelConcealSlice(layer, &finished);
      if (finished != 0) return finished;
    }
    r = H264DecPicStart(layer, context, idr);
    if (r != 0) return r;
  }
  context->refListSizes[0] = context->refListSizes[1] = 0;
  if (!QelH264DecSliceIsPredicted(context->header)) return 0;
  if (layer->pictureInPlace) {
    // The references are those the layer below predicted its picture from.
    const QelH264DecLayer* below = layer->baseLayer;
    if (below->pictureRefCount == 0) return kH264DecPicNoReference;
    layer->pictureRefCount = below->pictureRefCount;
    std::memcpy(layer->pictureRefs, below->pictureRefs, sizeof(QelH264Picture*) * below->pictureRefCount);
  } else {
    QelH264Dpb* dpb = &layer->frameList->dpb;
    const QelUint active = context->header.listModification.numRefIdxActiveMinus1[0] + 1u;
    const QelInt lists =
        // No frames are inferred for gaps in frame_num: a slice that arrives
        // after the next picture began would look like a gap of a whole
        // frame_num cycle and empty the references.
        QelH264DpbSetUpRefLists(dpb, 1, &context->header, layer->picture, context->header.frame_num, false, false, true,
                                true, false, layer->nal.use_ref_base_pic_flag != 0, active);
    if (lists != 0) {
      QEL_H264_DEC_LOG("Reference lists cannot be built (%d)", lists);
      return static_cast<QelH264CodecResult>(lists);
    }
    layer->pictureRefCount = dpb->numRefIdxL0;
    std::memcpy(layer->pictureRefs, dpb->refPicList0, sizeof(QelH264Picture*) * dpb->numRefIdxL0);
  }
  context->refListSizes[0] = layer->pictureRefCount;
  std::memcpy(context->refLists[0], layer->pictureRefs, sizeof(QelH264Picture*) * layer->pictureRefCount);
  return 0;
}

namespace {

// Filters the layer's picture with its records and fills its margins; the
// layers below that it refined in place need no filter of their own. A
// layer above at twice the size keeps the samples as decoded first. At the
// same size as the layer below, base-mode intra macroblocks hold samples
// that the layer below filtered: their edges follow the residual.
void H264DecPicFilter(QelH264DecLayer* layer) {
  QelH264Picture* picture = layer->picture;
  for (QelH264DecLayer* l = layer; l != nullptr && l->picture == picture; l = l->lower) QelH264DecKeepInterLayerCopy(l);
  const bool interLayerRule = layer->spatialRatio == 0;
  if (layer->baseLayer != nullptr && interLayerRule && layer->tcoeff_level_prediction_flag != 0)
    QelH264DecLevelsCarryQps(layer);
  QelH264DeblockSlice(&picture->planes, layer->mbs, layer->availability, layer->widthMbs, 0, layer->mbCount - 1,
                      interLayerRule);
  // Slices of disable_deblocking_filter_idc 3 (6 for luma alone) leave
  // their boundaries to a second pass over the whole picture.
  const QelUint idc = layer->mbs[0].disableDeblockingFilterIdc;
  if (idc == 3 || idc == 6)
    QelH264DeblockSliceBoundaries(&picture->planes, layer->mbs, layer->availability, layer->widthMbs, layer->mbCount,
                                  interLayerRule);
  QelVideoCodecPicturePad(&picture->planes);
  for (QelH264DecLayer* l = layer; l != nullptr && l->picture == picture; l = l->lower) l->filterPending = false;
}

}  // namespace

void QelH264DecFinishDeferred(QelH264DecLayer* layer) {
  if (!layer->filterPending) return;
  QelH264DecLayer* top = layer;
  while (top->upper != nullptr && top->upper->filterPending && top->upper->picture == layer->picture) top = top->upper;
  H264DecPicFilter(top);
}

QelH264CodecResult QelH264DecFinishPicture(QelH264DecLayer* layer, bool deferFilter) {
  QelH264Picture* picture = layer->picture;
  layer->pictureOpen = false;
  if (layer->lateRefill) {
    // Marked when it was concealed; it leaves the held queue now.
    layer->lateRefill = false;
    H264DecPicFilter(layer);
    layer->hasFrame = true;
    QelH264DpbDropHeld(&layer->frameList->dpb, picture);
    return 0;
  }
  if (deferFilter)
    layer->filterPending = true;
  else
    H264DecPicFilter(layer);
  layer->hasFrame = true;
  if (layer->pictureKeepsBase) {
    // The refinement takes the layer below's place as the decoded picture;
    // when the layer below's marks changed since, it predicts nothing.
    QelH264DpbHandOverDecoded(&layer->frameList->dpb, layer->baseLayer->picture, picture);
    return 0;
  }
  // The layer below marked a picture refined in place.
  if (!layer->pictureReference || layer->pictureInPlace) return 0;
  QelBool sawMmco5 = false;
  QelH264Dpb* dpb = &layer->frameList->dpb;
  // The base representation first, then the decoded one, which a quality
  // layer refining the picture may take over.
  QelInt r = 0;
  if (picture->basePicture == picture) {
    // The base representation's own marking came with the picture's NAL
    // unit header.
    QelH264SliceHeader withBase = layer->pictureHeader;
    QelH264RefPicMarking& m = withBase.marking;
    const QelH264RefPicMarking& base = layer->baseMarking;
    m.adaptiveBaseMarking = base.adaptiveBaseMarking;
    std::memcpy(m.baseOps, base.baseOps, sizeof(m.baseOps));
    std::memcpy(m.baseDifferenceOfPicNumsMinus1, base.baseDifferenceOfPicNumsMinus1,
                sizeof(m.baseDifferenceOfPicNumsMinus1));
    std::memcpy(m.baseLongTermPicNum, base.baseLongTermPicNum, sizeof(m.baseLongTermPicNum));
    r = QelH264DpbMarkDecodedPicture(dpb, &withBase, picture, true, true, &sawMmco5);
  }
  if (r == 0) r = QelH264DpbMarkDecodedPicture(dpb, &layer->pictureHeader, picture, true, false, &sawMmco5);
  if (sawMmco5) {
    // The picture counts as frame 0 of a new sequence of order counts.
    layer->prevPicOrderCntMsb = 0;
    layer->prevPicOrderCntLsb = 0;
    layer->frameNumOffset = layer->prevFrameNum = 0;
    picture->poc = 0;
  }
  return static_cast<QelH264CodecResult>(r);
}

QelBool QelConcealSlice(QelH264DecLayer* layer, QelH264CodecResult* result, bool awaitLate) {
  *result = 0;
  if (!layer->pictureOpen) return false;
  awaitLate = awaitLate && !layer->pictureInPlace && !layer->lateRefill;
  QelVideoCodecPicture* target = &layer->picture->planes;
  const QelH264Dpb& dpb = layer->frameList->dpb;
  const QelH264Picture* source = dpb.numShortTerm > 0 ? dpb.shortTerm[dpb.numShortTerm - 1] : nullptr;
  if (source == layer->picture) source = nullptr;
  bool filled = false;
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    if (layer->decoded[i] != 0) continue;
    QelH264Macroblock* mb = &layer->mbs[i];
    // A picture refined in place still holds the layer below there.
    if (!layer->pictureInPlace && (source == nullptr || QelH264CopyMacroblock(&source->planes, target, mb) != 0)) {
      for (QelInt r = 0; r < 16; ++r) std::memset(target->y + mb->lumaOffset + r * target->lumaStride, 128, 16);
      for (QelInt r = 0; r < 8; ++r) {
        std::memset(target->u + mb->chromaOffset + r * target->chromaStride, 128, 8);
        std::memset(target->v + mb->chromaOffset + r * target->chromaStride, 128, 8);
      }
    }
    if (layer->residual.luma != nullptr) QelH264DecStoreResidual(layer, mb, nullptr, nullptr);
    if (layer->pictureInPlace && layer->baseLayer->filterPending) {
      // Still as the layer below decoded them: filtered as it would have.
      *mb = layer->baseLayer->mbs[i];
    } else {
      // Filled macroblocks stay unfiltered: they carry no coded edges.
      mb->type = QEL_H264MB_SkipP;
      mb->disableDeblockingFilterIdc = 1;
    }
    layer->decoded[i] = awaitLate ? 2 : 1;
    filled = true;
  }
  layer->mbsDecoded = layer->mbCount;
  const bool held = awaitLate && filled && H264DecPicHold(layer);
  *result = QelH264DecFinishPicture(layer);
  for (QelUint i = 0; !held && i < layer->mbCount; ++i) layer->decoded[i] = layer->decoded[i] != 0 ? 1 : 0;
  H264DecPicAwaitLate(layer, held, *result);
  return filled;
}

QelH264CodecResult QelH264DecConcealLayer(QelH264DecLayer* layer, QelH264SliceContext* context, bool awaitLate) {
  QelH264DecLayer* below = layer->lower;
  if (below != nullptr) QelH264DecFinishDeferred(below);
  if (below == nullptr || !below->hasFrame || below->picture == nullptr || layer->frameList == nullptr ||
      layer->interLayerMbs == nullptr || layer->sps == nullptr || layer->pps == nullptr || layer->spatialRatio > 1) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecPicCannotConceal));
    return kH264DecPicCannotConceal;
  }
  if (layer->pictureOpen) QelH264DecoderAbandonPicture(layer);
  layer->baseLayer = below;
  QelH264SliceHeader& h = context->header;
  const bool predicted = QelH264DecSliceIsPredicted(below->pictureHeader);
  h = below->pictureHeader;
  h.first_mb_in_slice = 0;
  h.slice_type = predicted ? 10 : 12;
  h.scaled_ref_layer_left_offset = static_cast<QelInt16>(8 * layer->resample.offsetX);
  h.scaled_ref_layer_top_offset = static_cast<QelInt16>(8 * layer->resample.offsetY);
  h.scaled_ref_layer_right_offset = static_cast<QelInt16>(8 * layer->windowRight);
  h.scaled_ref_layer_bottom_offset = static_cast<QelInt16>(8 * layer->windowBottom);
  h.disable_deblocking_filter_idc = 1;
  layer->nal.nal_ref_idc = below->nal.nal_ref_idc;
  layer->nal.output_flag = below->nal.output_flag;
  layer->nal.idr_flag = 0;
  layer->pic_order_cnt_lsb = below->picturePocLsb;
  layer->delta_pic_order_cnt[0] = below->pictureDeltaPoc;
  QelH264CodecResult r = H264DecPicStart(layer, context, false);
  if (r != 0) return r;
  layer->picture->poc = below->picture->poc;
  layer->inAccessUnit = true;
  if (layer->pictureInPlace) return H264DecPicKeepBelow(layer);
  r = QelH264PrepareBaseLayer(layer, context, layer->singleLoop);
  if (r == 0) r = QelH264DecPrepareInterLayer(layer, context);
  context->refListSizes[0] = 0;
  if (r == 0 && predicted) {
    QelH264Dpb* dpb = &layer->frameList->dpb;
    const QelInt lists = QelH264DpbSetUpRefLists(dpb, 1, &h, layer->picture, h.frame_num, false, false, true, true,
                                                 false, layer->nal.use_ref_base_pic_flag != 0,
                                                 h.listModification.numRefIdxActiveMinus1[0] + 1u);
    if (lists != 0 || dpb->numRefIdxL0 == 0) {
      QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecPicNoReference));
      r = kH264DecPicNoReference;
    } else {
      context->refListSizes[0] = dpb->numRefIdxL0;
      std::memcpy(context->refLists[0], dpb->refPicList0, sizeof(QelH264Picture*) * dpb->numRefIdxL0);
    }
  }
  for (QelUint i = 0; r == 0 && i < layer->mbCount; ++i) {
    QelH264Macroblock* mb = &layer->mbs[i];
    r = QelH264DecRebuildFromBelow(layer, context, i);
    // Built macroblocks stay unfiltered: they carry no coded edges.
    mb->disableDeblockingFilterIdc = 1;
    mb->sliceNumber = 1;
    layer->sliceOf[i] = 1;
    layer->decoded[i] = awaitLate ? 2 : 1;
  }
  if (r != 0) {
    QelH264DecoderAbandonPicture(layer);
    return r;
  }
  layer->slicesDecoded = 1;
  layer->mbsDecoded = layer->mbCount;
  layer->pictureRefCount = context->refListSizes[0];
  std::memcpy(layer->pictureRefs, context->refLists[0], sizeof(QelH264Picture*) * layer->pictureRefCount);
  const bool held = awaitLate && H264DecPicHold(layer);
  r = QelH264DecFinishPicture(layer);
  if (!held) std::memset(layer->decoded, 1, layer->mbCount);
  H264DecPicAwaitLate(layer, held, r);
  return r;
}

void QelH264DecLayersClose(QelH264DecLayer* const* bank) {
  for (QelUint k = 0; k < QEL_H264_DEC_MAX_LAYERS; ++k) {
    QelH264CodecResult finished = 0;
    if (bank[k] != nullptr && bank[k]->pictureOpen) QelConcealSlice(bank[k], &finished);
  }
}

void QelH264DecoderAbandonPicture(QelH264DecLayer* layer) {
  if (!layer->pictureOpen) return;
  if (layer->lateRefill) {
    // Marked already: it keeps what was concealed where its late slices
    // failed.
    std::memset(layer->decoded, 1, layer->mbCount);
    layer->mbsDecoded = layer->mbCount;
    QelH264DecFinishPicture(layer);
    return;
  }
  layer->pictureOpen = false;
  // A picture refined in place stays the layer below's.
  if (layer->picture != nullptr && (!layer->pictureInPlace || layer->pictureKeepsBase))
    QelH264PictureReset(layer->picture);
  layer->picture = nullptr;
  layer->hasFrame = false;
}
