#include "H264Decoder/QelH264Decoder.h"

#include "H264Decoder/QelH264DecBaseLayer.h"
#include "H264Decoder/QelH264DecInterLayer.h"
#include "H264Decoder/QelH264DecLog.h"
#include "H264Decoder/QelH264DecParameterSets.h"
#include "H264Decoder/QelH264DecPicture.h"
#include "H264Decoder/QelH264DecSliceData.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"
#include "Video/QelVideoKernelSelection.h"
#include "VideoCodec/QelH264Nal.h"
#include "VideoCodec/QelVideoCodecCommon.h"

#include <cstring>
#include <new>

namespace {

constexpr QelUint kH264DecoderPadding = 500;
constexpr QelUint kH264DecoderMaxCodecVersion = 5;
constexpr QelH264CodecResult kH264DecoderInvalidLayer = 9;
constexpr QelH264CodecResult kH264DecoderNoSps = 11;
constexpr QelH264CodecResult kH264DecoderUnsupportedNal = 23;
constexpr QelH264CodecResult kH264DecoderDuplicateSlice = 26;
constexpr QelH264CodecResult kH264DecoderBadSps = 30;
constexpr QelH264CodecResult kH264DecoderBadPps = 31;
constexpr QelH264CodecResult kH264DecoderNoPicture = 58;
constexpr QelH264CodecResult kH264DecoderNoMemory = 4;
constexpr QelH264CodecResult kH264DecoderMissingBase = 20;
constexpr QelH264CodecResult kH264DecoderCannotConcealIdr = 46;
constexpr QelH264CodecResult kH264DecoderSingleLoop = 47;
constexpr QelH264CodecResult kH264DecoderNoImage = 57;
constexpr QelH264CodecResult kH264DecoderCannotConcealAnymore = 59;

QelInt h264DecoderLog = -1;

}  // namespace

void QelH264DecoderRegisterLogCategory(void) {
  h264DecoderLog = QelLogRegisterCategory("QelH264Decoder", "H264 decoder related log");
}

QelInt QelH264DecoderLogCategory(void) { return h264DecoderLog; }

QelBool QelH264DecoderInitialize(void) {
  QelH264DecoderRegisterLogCategory();
  QelH264DecoderSetKernels(QelProcessorGetInfo(), QEL_VIDEOKERNELFEATURES_All);
  return true;
}

namespace {

void H264DecoderFreeContexts(QelH264Decoder* d) {
  for (QelUint i = 0; i < QEL_H264_DEC_MAX_THREADS; ++i) {
    if (d->contexts[i] != nullptr) {
      QelH264SliceContextDestruct(d->contexts[i]);
      QelAllocatorDeallocate(d->allocator, d->contexts[i], sizeof(QelH264SliceContext));
      d->contexts[i] = nullptr;
    }
    if (d->rbsp[i].buffer != nullptr) QelAllocatorDeallocate(d->allocator, d->rbsp[i].buffer, d->rbsp[i].capacity);
    d->rbsp[i] = QelBitstream{};
  }
}

// Slot of a free slice context (created on demand), or -1.
QelInt H264DecoderTakeContext(QelH264Decoder* d) {
  for (QelUint i = 0; i < d->cfg.MaxThreads; ++i) {
    if (d->contexts[i] == nullptr) {
      void* memory = sizeof(QelH264SliceContext) <= d->allocator->maxSingleAllocation
                         ? QelAllocatorAllocate(d->allocator, sizeof(QelH264SliceContext))
                         : nullptr;
      if (memory == nullptr) return -1;
      d->contexts[i] = static_cast<QelH264SliceContext*>(memory);
      if (QelH264SliceContextConstruct(d->contexts[i], d->allocator) == nullptr) {
        QelAllocatorDeallocate(d->allocator, memory, sizeof(QelH264SliceContext));
        d->contexts[i] = nullptr;
        return -1;
      }
    }
    if (!d->busy[i]) {
      d->busy[i] = true;
      return static_cast<QelInt>(i);
    }
  }
  return -1;
}

bool H264DecoderBusy(const QelH264Decoder* d) {
  for (bool busy : d->busy)
    if (busy) return true;
  return false;
}

void H264DecoderUpdateGeometry(QelH264Decoder* d, QelUint index) {
  const QelH264DecLayer* layer = d->layers[d->activeBank][index];
  d->layerWidthMbs[index].store(layer->widthMbs, std::memory_order_relaxed);
  d->layerHeightMbs[index].store(layer->heightMbs, std::memory_order_relaxed);
}

// Layer index of a slice in scalable extension: its DQ id's place in the
// layer table of its temporal level, or, before any scalability
// information, the next layer the access unit expects; 255 when the table
// does not list it.
QelUint H264DecoderLayerIndex(const QelH264Decoder* d, const QelH264NalHeader& header, bool late) {
  const QelInt dqId = header.dependency_id * 16 + header.quality_id;
  if (!d->sei.scalabilityInfoReceived && dqId != 0) {
    // A late unit of the other bank has the layer its DQ id was decoded as,
    // or the next one due there.
    if (late && d->dqLayer[dqId] != 0) return d->dqLayer[dqId] - 1u;
    return d->layersDone[d->activeBank ^ (late && d->swappedOut ? 1 : 0)];
  }
  const QelInt index = QelVideoDqTableFind(&d->sei.dqTable, header.temporal_id, dqId);
  return index < 0 ? 255u : static_cast<QelUint>(index);
}

// The access-unit bookkeeping before a unit of layer index goes to its
// record: a layer whose layers below are not complete, or that predicts
// from a layer the decoder does not have, is refused with 20.
QelH264CodecResult H264DecoderEnterLayer(QelH264Decoder* d, QelUint index, const QelH264NalHeader& header,
                                         bool keyFlag) {
  const QelUint bank = d->activeBank;
  if (index == 0) d->auIsKey = keyFlag;
  d->lastKeyFlag = keyFlag;
  if (index > d->layersDone[bank] ||
      (index == 0 && header.no_inter_layer_pred_flag == 0 && header.dependency_id * 16 + header.quality_id != 0)) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecoderMissingBase));
    return kH264DecoderMissingBase;
  }
  return 0;
}

// Whether the access unit is decoded in a single loop, that is only its
// top layer reconstructed whole.
bool H264DecoderSingleLoopUnit(const QelH264Decoder* d) {
  return d->decLoopMode == 0 || (d->decLoopMode == 1 && !d->auIsKey);
}

// A slice decodes in a single loop when its layer (or the layer below it)
// constrains intra prediction to intra neighbours, so that the layer above
// never needs an inter macroblock's samples, and no base representation is
// kept from it.
bool H264DecoderSingleLoopSlice(const QelH264Decoder* d, const QelH264DecLayer* layer) {
  const QelH264DecLayer* below = layer->baseLayer;
  const QelH264Pps* pps = below != nullptr && below->pps != nullptr ? below->pps : layer->pps;
  return H264DecoderSingleLoopUnit(d) && pps->constrained_intra_pred_flag != 0 && layer->store_ref_base_pic_flag == 0;
}

void H264DecoderReplay(QelH264Decoder* d, QelH264SliceContext* ctx, bool keyFlag, QelUint* outLayer);

// A slice of layer index decoded in bank (the other one for a late unit of
// a key access unit: delayed).
QelH264CodecResult H264DecoderSlice(QelH264Decoder* d, QelH264SliceContext* ctx, QelH264BitReader* reader, QelUint bank,
                                    QelUint index, bool keyFlag, bool delayed, QelUint* outLayer) {
  QelH264DecLayer* layer = d->layers[bank][index];
  const bool scalable = layer->nal.nal_unit_type == 20;
  QelH264CodecResult r = QelGetReadyToDecodeSlice(scalable ? d->subsetSpsList : d->spsList, d->ppsList, layer, ctx,
                                                  reader, scalable, delayed);
  H264DecoderUpdateGeometry(d, index);
  if (r == 0 && layer->pps->entropy_coding_mode_flag != 0) {
    QEL_H264_DEC_LOG("CABAC slices are not decoded");
    r = kH264DecoderBadPps;
  }
  if (r == 0 && !QelH264DecLayerAllocateInterLayer(layer)) {
    QEL_H264_DEC_LOG("%s: inter-layer buffers", QelH264CodecResultToString(kH264DecoderNoMemory));
    r = kH264DecoderNoMemory;
  }
  if (r == 0) layer->singleLoop = H264DecoderSingleLoopSlice(d, layer);
  if (r == 0 && layer->baseLayer != nullptr) {
    r = QelH264PrepareBaseLayer(layer, ctx, layer->singleLoop);
    if (r == 0) r = QelH264DecPrepareInterLayer(layer, ctx);
  }
  if (r == 0 && index == 0 && layer->mbsDecoded == 0) {
    // A new base picture begins the access unit; a repeated slice of the
    // last one does not, so that its completed layers stay available.
    d->layersDone[bank] = 0;
    d->outputTaken = false;
    for (QelUint k = 1; k < QEL_H264_DEC_MAX_LAYERS; ++k)
      if (d->layers[bank][k] != nullptr) d->layers[bank][k]->inAccessUnit = false;
  }
  if (r == 0) {
    layer->inAccessUnit = true;
    QelUint added = 0;
    r = QelH264DecodeSliceDataCavlc(layer, ctx, reader, &added);
  }
  if (r != 0) {
    if (r != kH264DecoderDuplicateSlice) QelH264DecoderAbandonPicture(layer);
    return r;
  }
  *outLayer = index;
  if (layer->mbsDecoded < layer->mbCount) return 0;
  // A quality layer above may still refine the picture in place; a late
  // picture is finished at once, since the bank may not be looked at again.
  const bool deferFilter = !delayed && index + 1 < d->numSLyrsToDecode && layer->upper != nullptr;
  r = QelH264DecFinishPicture(layer, deferFilter);
  if (r != 0) return r;
  // The layers below, which kept their samples as decoded for this one,
  // are finished with it.
  if (!deferFilter)
    for (QelH264DecLayer* below = layer->lower; below != nullptr; below = below->lower) QelH264DecFinishDeferred(below);
  if (layer->residual.luma != nullptr) QelH264DecPadResidualChroma(layer);
  if (!delayed) {
    QelDecodedImageInfoSetQp(&d->imageInfo, index, layer->firstMbQp);
    d->imageInfo.concealed = false;
  }
  d->layersDone[bank] = index + 1;
  *outLayer = index + 1;
  // The key access unit is complete: nothing of it waits any more.
  if (keyFlag && index + 1 == d->numSLyrsToDecode) QelH264DelayedAusFinish(&d->delayed);
  if (delayed && d->delayed.count != 0 && d->delayed.numNals > 0 && !d->replaying)
    H264DecoderReplay(d, ctx, keyFlag, outLayer);
  return 0;
}

// A slice in scalable extension: its header read with the slice's NAL
// header in the layer's record, which predicts from the layer below unless
// the slice says otherwise.
QelH264CodecResult H264DecoderEnhancementSlice(QelH264Decoder* d, QelH264SliceContext* ctx, QelH264BitReader* reader,
                                               const QelH264NalHeader& header, bool keyFlag, QelUint index,
                                               bool delayed, QelUint* outLayer) {
  const QelUint bank = delayed ? d->activeBank ^ 1 : d->activeBank;
  if (!delayed) {
    const QelH264CodecResult r = H264DecoderEnterLayer(d, index, header, keyFlag);
    if (r != 0) return r;
  }
  QelH264DecLayer* layer = d->layers[bank][index];
  layer->nal = header;
  layer->baseLayer = header.no_inter_layer_pred_flag != 0 ? nullptr : layer->lower;
  const QelH264CodecResult r = H264DecoderSlice(d, ctx, reader, bank, index, keyFlag, delayed, outLayer);
  if (r == 0) d->dqLayer[header.dependency_id * 16 + header.quality_id] = static_cast<QelUint8>(index + 1);
  return r;
}

enum class H264DecoderRoute { Active, Other, Queue };

// Whether a unit belongs to the key access unit that went out before its
// upper layers arrived: a key unit while the access unit in progress is
// not key, or any unit of an upper layer before an access unit began since
// the banks swapped.
bool H264DecoderUnitIsLate(const QelH264Decoder* d, QelUint dqId, bool keyFlag) {
  return (dqId != 0 && d->swappedOut) || (keyFlag && !(d->delayed.count <= 1 && d->auIsKey));
}

// Where a unit of layer index goes. A key unit goes to the other bank when
// the access unit in progress is not key, and so does any unit of an upper
// layer before an access unit began since the banks swapped: it belongs to
// the key access unit that went out before its upper layers arrived. It
// waits when its layer below is not complete there yet.
H264DecoderRoute H264DecoderChooseBank(QelH264Decoder* d, QelUint index, bool idr, bool keyFlag, QelUint timestamp) {
  if (index == 0) {
    d->auIsKey = keyFlag;
    d->swappedOut = false;
  }
  QelH264DelayedAus* aus = &d->delayed;
  if (d->delayedDecodingDisabled.load()) {
    QelH264DelayedAusClear(aus);
  } else if (idr && timestamp != aus->timestamp) {
    QelH264DecLayersClose(d->layers[d->activeBank]);
    QelH264DelayedAusOpen(aus, timestamp);
  }
  if (!H264DecoderUnitIsLate(d, index, keyFlag)) return H264DecoderRoute::Active;
  return d->layersDone[d->activeBank ^ 1] < index ? H264DecoderRoute::Queue : H264DecoderRoute::Other;
}

// A scalable slice unit: its layer, then its bank.
QelH264CodecResult H264DecoderScalableUnit(QelH264Decoder* d, QelH264SliceContext* ctx, QelH264BitReader* reader,
                                           const QelH264NalHeader& header, const QelBitstream* rbsp, bool keyFlag,
                                           QelUint timestamp, QelUint* outLayer) {
  const bool idr = header.idr_flag != 0;
  keyFlag = keyFlag || idr;
  const QelUint dqId = header.dependency_id * 16u + header.quality_id;
  const QelUint index = H264DecoderLayerIndex(d, header, H264DecoderUnitIsLate(d, dqId, keyFlag));
  if (index >= d->numSLyrsToDecode) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecoderInvalidLayer));
    return kH264DecoderInvalidLayer;
  }
  d->lastUnitKey = header.temporal_id == 0;
  switch (H264DecoderChooseBank(d, index, idr, keyFlag, timestamp)) {
    case H264DecoderRoute::Queue:
      if (!QelH264DelayedAusQueue(&d->delayed, rbsp->buffer, rbsp->size, kH264DecoderPadding, header.nal_ref_idc,
                                  header.nal_unit_type, index)) {
        QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecoderCannotConcealAnymore));
        return kH264DecoderCannotConcealAnymore;
      }
      return 0;
    case H264DecoderRoute::Other:
      return H264DecoderEnhancementSlice(d, ctx, reader, header, keyFlag, index, true, outLayer);
    case H264DecoderRoute::Active: break;
  }
  return H264DecoderEnhancementSlice(d, ctx, reader, header, keyFlag, index, false, outLayer);
}

// A waiting unit decoded in the other bank, read again from its copy.
QelH264CodecResult QelH264DecoderReplayNal(QelH264Decoder* d, QelH264SliceContext* ctx, const QelH264QueuedNal& q,
                                           bool keyFlag, QelUint* outLayer) {
  QelH264BitReader reader;
  QelBitstreamConstruct(&reader, q.rbsp, q.size + kH264DecoderPadding, 0);
  reader.size = q.size;
  QelH264NalHeader header{};
  header.nal_ref_idc = q.refIdc;
  header.nal_unit_type = q.type;
  const QelH264CodecResult r = QelH264NalParseSvcExtension(&reader, &header);
  if (r != 0) return r;
  return H264DecoderEnhancementSlice(d, ctx, &reader, header, keyFlag || header.idr_flag != 0, q.layer, true, outLayer);
}

// After a late unit completed a layer in the other bank: the waiting units
// of the layers it now makes decodable, in layer order; units of layers
// already complete there are dropped.
void H264DecoderReplay(QelH264Decoder* d, QelH264SliceContext* ctx, bool keyFlag, QelUint* outLayer) {
  QelH264DelayedAus* aus = &d->delayed;
  const QelUint other = d->activeBank ^ 1;
  d->replaying = true;
  QelH264QueuedNalSort(aus->nals, aus->numNals);
  while (aus->count != 0 && aus->numNals > 0 && aus->nals[0].layer <= d->layersDone[other]) {
    const QelH264QueuedNal q = QelH264DelayedAusTakeFirst(aus);
    if (q.layer == d->layersDone[other]) {
      QelUint replayed = 0;
      if (QelH264DecoderReplayNal(d, ctx, q, keyFlag, &replayed) == 0 && replayed > *outLayer) *outLayer = replayed;
    }
    QelH264QueuedNalRelease(aus, q);
  }
  d->replaying = false;
}

QelH264CodecResult H264DecoderUnit(QelH264Decoder* d, QelH264SliceContext* ctx, QelBitstream* rbsp, QelUint8 refIdc,
                                   QelUint8 type, bool keyFlag, QelUint timestamp, QelUint* outLayer) {
  QelH264BitReader reader;
  QelBitstreamConstruct(&reader, rbsp->buffer, rbsp->size + kH264DecoderPadding, 0);
  reader.size = rbsp->size;
  switch (type) {
    case 0:
    case 2:
    case 3:
    case 4: return kH264DecoderUnsupportedNal;
    case 1:
    case 5:
      // The prefix NAL unit's header stands for the slice's SVC fields.
      {
        QelH264NalHeader& nalHeader = QelH264DecoderBaseLayer(d)->nal;
        if (!d->prefixNalSeen) {
          std::memset(&nalHeader, 0, sizeof(nalHeader));
          nalHeader.output_flag = 1;
        }
        d->prefixNalSeen = false;
        nalHeader.nal_ref_idc = refIdc;
        nalHeader.nal_unit_type = type;
        nalHeader.idr_flag = type == 5;
        keyFlag = keyFlag || type == 5;
        d->lastUnitKey = nalHeader.temporal_id == 0;
        H264DecoderChooseBank(d, 0, type == 5, keyFlag, timestamp);
        const QelH264CodecResult r = H264DecoderEnterLayer(d, 0, QelH264NalHeader{}, keyFlag);
        if (r != 0) return r;
      }
      return H264DecoderSlice(d, ctx, &reader, d->activeBank, 0, keyFlag, false, outLayer);
    case 14: {
      QelH264NalHeader header{};
      header.nal_ref_idc = refIdc;
      header.nal_unit_type = type;
      QelH264CodecResult r = QelH264NalParseSvcExtension(&reader, &header);
      if (r != 0) return r;
      keyFlag = keyFlag || header.idr_flag != 0;
      H264DecoderChooseBank(d, 0, header.idr_flag != 0, keyFlag, timestamp);
      r = H264DecoderEnterLayer(d, 0, header, keyFlag);
      if (r != 0) return r;
      QelH264DecoderBaseLayer(d)->nal = header;
      d->prefixNalSeen = true;
      return QelGetPrefixNalUnitRbsp(&reader, QelH264DecoderBaseLayer(d));
    }
    case 20: {
      QelH264NalHeader header{};
      header.nal_ref_idc = refIdc;
      header.nal_unit_type = type;
      const QelH264CodecResult r = QelH264NalParseSvcExtension(&reader, &header);
      if (r != 0) return r;
      return H264DecoderScalableUnit(d, ctx, &reader, header, rbsp, keyFlag, timestamp, outLayer);
    }
    case 7:
    case 15: {
      QelH264Sps* slot = nullptr;
      const QelInt bits = QelGetSpsRbspToTheList(&reader, type == 7 ? d->spsList : d->subsetSpsList, &slot, type == 15);
      if (bits > 0) return 0;
      if (slot != nullptr) std::memset(slot, 0, sizeof(*slot));
      // A layer holding the slot's old content must not use it again.
      for (auto& bank : d->layers)
        for (QelH264DecLayer* layer : bank)
          if (slot != nullptr && layer != nullptr && layer->sps == slot) layer->sps = nullptr;
      return kH264DecoderBadSps;
    }
    case 6: return QelDecodeSei(&d->sei, &reader, &d->imageInfo, &d->codecVersion);
    case 8: {
      QelH264Pps* slot = nullptr;
      if (QelGetPpsRbsp(&reader, d->ppsList, &slot) > 0) return 0;
      if (slot != nullptr) std::memset(slot, 0, sizeof(*slot));
      return kH264DecoderBadPps;
    }
    default: return 0;
  }
}

}  // namespace

QelH264Decoder* QelH264DecoderConstruct(QelH264Decoder* decoder, const QelH264DecCfg* cfg, QelAllocator* allocator) {
  if (decoder == nullptr || cfg == nullptr || allocator == nullptr) {
    QEL_H264_DEC_LOG("Decoder construct: invalid decoder pointer");
    return nullptr;
  }
  if (cfg->MaxThreads == 0 || cfg->MaxThreads > QEL_H264_DEC_MAX_THREADS) {
    QEL_H264_DEC_LOG("Decoder construct: invalid number of threads (%u)", cfg->MaxThreads);
    return nullptr;
  }
  if (cfg->MaxSLyrs == 0 || cfg->MaxSLyrs > QEL_H264_DEC_MAX_LAYERS) {
    QEL_H264_DEC_LOG("Decoder construct: invalid number of DQ layers (%u)", cfg->MaxSLyrs);
    return nullptr;
  }
  std::memset(static_cast<void*>(decoder), 0, sizeof(QelH264Decoder));
  auto* d = new (decoder) QelH264Decoder;
  if (QelMutexConstruct(&d->mutex) == nullptr) {
    QEL_H264_DEC_LOG("Decoder construct: constructing decoder mutex");
    d->~QelH264Decoder();
    return nullptr;
  }
  QelAlignedAllocatorConstruct(&d->aligned, 16, allocator);
  d->allocator = &d->aligned.allocator;
  d->cfg = *cfg;
  d->decLoopMode = cfg->MaxSLyrs == 1 ? 2 : cfg->DecLoopMode;
  d->interpolationType = cfg->InterpolationType;
  d->maxSLyrs = cfg->MaxSLyrs;
  d->numSLyrsToDecode = cfg->MaxSLyrs;
  d->codecVersion = 2;
  QelDecodedImageInfoConstructDefault(&d->imageInfo);
  QelH264DecSeiStateConstruct(&d->sei, d->allocator);
  QelH264DelayedAusConstruct(&d->delayed, d->allocator);
  d->outputTaken = true;
  if (!QelH264DecLayerBanksConstruct(d->layers, cfg->MaxSLyrs, d->allocator)) {
    QEL_H264_DEC_LOG("Decoder construct: allocating layer records");
    QelH264DecoderDestruct(d);
    return nullptr;
  }
  if (d->interpolationType != 0) {
    void* memory = sizeof(QelDecodedPicturePool) <= allocator->maxSingleAllocation
                       ? QelAllocatorAllocate(allocator, sizeof(QelDecodedPicturePool))
                       : nullptr;
    d->picturePool = static_cast<QelDecodedPicturePool*>(memory);
    if (d->picturePool != nullptr &&
        QelDecodedPicturePoolConstruct(d->picturePool, allocator, QEL_H264_PICTURE_LUMA_MARGIN, 16) == nullptr) {
      QelAllocatorDeallocate(allocator, memory, sizeof(QelDecodedPicturePool));
      d->picturePool = nullptr;
    }
    if (d->picturePool == nullptr) {
      QelH264DecoderDestruct(d);
      return nullptr;
    }
  }
  QelMutexLock(&d->mutex);
  const QelInt slot = H264DecoderTakeContext(d);
  if (slot >= 0) d->busy[slot] = false;
  QelMutexUnlock(&d->mutex);
  if (slot < 0) {
    QelH264DecoderDestruct(d);
    return nullptr;
  }
  return d;
}

void QelH264DecoderDestruct(QelH264Decoder* decoder) {
  if (decoder == nullptr) {
    QEL_H264_DEC_LOG("Decoder destruct: invalid decoder pointer");
    return;
  }
  QelMutexLock(&decoder->mutex);
  H264DecoderFreeContexts(decoder);
  QelH264DecLayerBanksRelease(decoder->layers);
  QelH264DecSeiStateDestruct(&decoder->sei);
  QelH264DelayedAusClear(&decoder->delayed);
  if (decoder->picturePool != nullptr) {
    QelDecodedPicturePoolDestruct(decoder->picturePool);
    QelAllocatorDeallocate(decoder->aligned.baseAllocator, decoder->picturePool, sizeof(QelDecodedPicturePool));
    decoder->picturePool = nullptr;
  }
  QelMutexUnlock(&decoder->mutex);
  QelAlignedAllocatorDestruct(&decoder->aligned);
  QelMutexDestruct(&decoder->mutex);
  decoder->~QelH264Decoder();
}

QelH264CodecResult QelH264DecoderDecode(QelH264Decoder* decoder, const QelDataBuffer* nal, QelBool keyFlag,
                                        QelUint timestamp, QelUint* outLayer) {
  *outLayer = 0;
  if (nal->length > QEL_H264_NAL_MAX_SIZE) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(QEL_H264_RESULT_BitstreamTooLarge));
    return QEL_H264_RESULT_BitstreamTooLarge;
  }
  QelMutexLock(&decoder->mutex);
  const QelInt slot = H264DecoderTakeContext(decoder);
  if (slot < 0) {
    QelMutexUnlock(&decoder->mutex);
    return QEL_H264_RESULT_DecoderThreadsBusy;
  }
  QelH264SliceContext* ctx = decoder->contexts[slot];
  QelBitstream* rbsp = &decoder->rbsp[slot];
  QelH264CodecResult result = 0;
  if (!QelBitstreamReserve(rbsp, nal->length + kH264DecoderPadding, decoder->allocator))
    result = QEL_H264_RESULT_DataBufferTooSmall;
  QelBitstream input;
  QelBitstreamConstruct(&input, nal->data, nal->length, 0);
  for (bool another = result == 0; another;) {
    QelUint8 refIdc = 0, type = 0;
    QelBitstreamConstruct(rbsp, rbsp->buffer, rbsp->capacity, 0);
    QelBool next = false;
    result = QelH264NalReadUnit(&input, rbsp, &refIdc, &type, &next, decoder->cfg.AnnexB);
    another = next;
    if (result != 0) break;
    if (rbsp->size + kH264DecoderPadding > QEL_H264_NAL_MAX_SIZE || rbsp->size + kH264DecoderPadding > rbsp->capacity) {
      result = QEL_H264_RESULT_BitstreamTooLarge;
      break;
    }
    // The readers may run ahead into these bytes without testing the end.
    std::memset(rbsp->buffer + rbsp->size, 1, kH264DecoderPadding);
    const bool slice = type == 1 || type == 5 || type == 20;
    // The picture takes the timestamp of its slices' packets.
    if (slice) decoder->imageInfo.timestamp = timestamp;
    const QelH264CodecResult unit = H264DecoderUnit(decoder, ctx, rbsp, refIdc, type, keyFlag, timestamp, outLayer);
    if (unit != 0 && (slice || !another)) result = unit;
    if (result != 0) break;
  }
  decoder->busy[slot] = false;
  if (result != 0) QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(result));
  // A key access unit that failed is not waited for.
  if (result != 0 && result != kH264DecoderDuplicateSlice && (keyFlag || decoder->lastUnitKey))
    QelH264DelayedAusClear(&decoder->delayed);
  QelMutexUnlock(&decoder->mutex);
  return result;
}

namespace {

// Completes, from the next layer due up to the requested one, the pictures
// that lost slices in this access unit: their missing macroblocks are
// filled and the layer counts as done.
void H264DecoderConcealIncomplete(QelH264Decoder* d, QelUint layer) {
  const QelUint bank = d->activeBank;
  for (QelUint k = d->layersDone[bank]; k <= layer; ++k) {
    QelH264DecLayer* l = d->layers[bank][k];
    if (l == nullptr || !l->pictureOpen || l->mbsDecoded == 0 || (k > 0 && !l->inAccessUnit)) return;
    QelH264CodecResult finished = 0;
    // Upper layers of a key access unit may still get their slices late.
    d->imageInfo.concealed = QelConcealSlice(l, &finished, d->auIsKey && k > 0);
    if (finished != 0) {
      d->outputTaken = true;
      return;
    }
    QelDecodedImageInfoSetQp(&d->imageInfo, k, l->firstMbQp);
    d->layersDone[bank] = k + 1;
  }
}

// A layer about to be built from the layer below for output takes the
// picture-level fields of the layer below's NAL unit header. In temporal
// layer 0 a quality layer, or a layer with a quality layer above, keeps and
// predicts from base representations, as its lost slices would have said
// (marked by the sliding window, their marking being lost with them).
void H264DecoderTakeHeaderFromBelow(QelH264DecLayer* l) {
  if (l->lower == nullptr || (l->pictureOpen && l->mbsDecoded != 0)) return;
  const QelH264NalHeader& below = l->lower->nal;
  l->nal.nal_ref_idc = below.nal_ref_idc;
  l->nal.idr_flag = below.idr_flag;
  l->nal.priority_id = below.priority_id;
  l->nal.temporal_id = below.temporal_id;
  const bool quality = l->nal.quality_id != 0 || (l->upper != nullptr && l->upper->nal.quality_id != 0);
  const QelUint8 base = l->nal.temporal_id == 0 && quality ? 1 : 0;
  l->nal.use_ref_base_pic_flag = base;
  l->store_ref_base_pic_flag = base;
  l->baseMarking.adaptiveBaseMarking = 0;
}

// Whether the layer's picture may go out: 0, or why not. Layers that did
// not arrive up to the requested one are built from the layer below, one
// after the other; not above an IDR picture.
QelH264CodecResult H264DecoderOutputCheck(QelH264Decoder* d, QelUint layer) {
  const QelUint bank = d->activeBank, top = d->numSLyrsToDecode - 1;
  if (layer != top && H264DecoderSingleLoopUnit(d)) return kH264DecoderSingleLoop;
  if (layer < d->layersDone[bank]) return 0;
  if (d->layers[bank][0]->isIdr) return kH264DecoderCannotConcealIdr;
  for (QelUint k = d->layersDone[bank]; k <= layer; ++k) {
    QelH264DecLayer* l = d->layers[bank][k];
    l->singleLoop = H264DecoderSingleLoopUnit(d);
    H264DecoderTakeHeaderFromBelow(l);
    const QelH264CodecResult r = QelH264DecConcealLayer(l, d->contexts[0], d->auIsKey);
    if (r != 0) return r;
    QelDecodedImageInfoSetQp(&d->imageInfo, k, l->lower->firstMbQp);
    d->layersDone[bank] = k + 1;
    d->imageInfo.concealed = true;
  }
  return 0;
}

// The layer's picture with the image info; with interpolation on, the
// halfway picture may go first, the real one owed to the next call.
void H264DecoderHandOut(QelH264Decoder* d, const QelH264DecLayer& l, QelVideoFrame* frame, QelDecodedImageInfo* info,
                        QelBool* more) {
  QelDecodedPicturePool* pool = d->picturePool;
  QelVideoFrameAssign(frame, l.picture->planes.frame);
  *info = d->imageInfo;
  info->display = l.nal.output_flag != 0;
  if (pool != nullptr && info->display) {
    QelDecodedPicturePoolInterpolate(pool, frame, info);
    if (QelDecodedPicturePoolPending(pool) != 0) {
      QelDecodedPicturePoolTake(pool, frame, info);
      *more = true;
      d->secondOutputPending = true;
    }
  } else if (pool != nullptr) {
    QelDecodedPicturePoolForgetPrevious(pool);
  }
  // A rotation signalled for this picture alone ends with it.
  if (d->imageInfo.rotationCurrentOnly) {
    d->imageInfo.rotationCurrentOnly = false;
    d->imageInfo.rotation = 0;
  }
}

// A key access unit went out without all its layers: the next access units
// decode in the other bank, so that this one's records stay as they are for
// its late units. The new bank's records continue the sequence: their
// order count state is this bank's, and their pictures, left from before,
// are let go.
void H264DecoderSwapBanks(QelH264Decoder* d) {
  const QelUint from = d->activeBank, to = from ^ 1;
  for (QelUint k = 0; k < QEL_H264_DEC_MAX_LAYERS; ++k) {
    QelH264DecLayer* old = d->layers[from][k];
    QelH264DecLayer* next = d->layers[to][k];
    if (old == nullptr || next == nullptr) continue;
    QelH264DecFinishDeferred(old);
    QelH264CodecResult finished = 0;
    if (next->pictureOpen) QelConcealSlice(next, &finished);
    QelH264DecEndLateWait(next);
    next->picture = nullptr;
    next->hasFrame = next->inAccessUnit = next->filterPending = false;
    next->prevPicOrderCntMsb = old->prevPicOrderCntMsb;
    next->prevPicOrderCntLsb = old->prevPicOrderCntLsb;
    next->frameNumOffset = old->frameNumOffset;
    next->prevFrameNum = old->prevFrameNum;
  }
  d->layersDone[to] = 0;
  d->activeBank = to;
  d->swappedOut = true;
}

}  // namespace

QelH264CodecResult QelH264DecoderGetVideoFrame(QelH264Decoder* decoder, QelUint layer, QelVideoFrame* frame,
                                               QelDecodedImageInfo* info, QelBool* more) {
  *more = false;
  if (layer >= decoder->numSLyrsToDecode.load()) return kH264DecoderInvalidLayer;
  QelMutexLock(&decoder->mutex);
  if (H264DecoderBusy(decoder)) {
    QelMutexUnlock(&decoder->mutex);
    return QEL_H264_RESULT_DecoderThreadsBusy;
  }
  QelH264CodecResult result = kH264DecoderNoPicture;
  QelDecodedPicturePool* pool = decoder->picturePool;
  if (decoder->secondOutputPending) {
    decoder->secondOutputPending = false;
    QelVideoFrameAssign(frame, &pool->previousFrame);
    *info = pool->previousInfo;
    result = 0;
  } else if (!decoder->outputTaken) {
    const QelUint arrived = decoder->layersDone[decoder->activeBank];
    H264DecoderConcealIncomplete(decoder, layer);
    if (!decoder->outputTaken && decoder->layersDone[decoder->activeBank] > 0) {
      result = H264DecoderOutputCheck(decoder, layer);
      // A single-loop refusal leaves the access unit to the top layer.
      if (result != kH264DecoderSingleLoop) decoder->outputTaken = true;
    }
    QelH264DecLayer& l = *decoder->layers[decoder->activeBank][layer];
    if (result == 0 && (!l.hasFrame || l.picture == nullptr || l.picture->planes.frame == nullptr))
      result = kH264DecoderNoImage;
    if (result == 0) {
      QelH264DecFinishDeferred(&l);
      H264DecoderHandOut(decoder, l, frame, info, more);
      if (decoder->auIsKey && arrived > 0 && arrived < decoder->numSLyrsToDecode && decoder->delayed.count <= 1)
        H264DecoderSwapBanks(decoder);
    }
  }
  QelMutexUnlock(&decoder->mutex);
  return result;
}

QelUint QelH264DecoderGetMaxSLyrs(const QelH264Decoder* decoder) {
  if (decoder == nullptr) {
    QEL_H264_DEC_LOG("Invalid decoder");
    return 0;
  }
  return decoder->maxSLyrs.load(std::memory_order_relaxed);
}

namespace {

bool H264DecoderLayerInRange(const QelH264Decoder* d, QelUint layer) {
  const QelUint n = d->numSLyrsToDecode.load(std::memory_order_relaxed);
  if (layer < n) return true;
  QEL_H264_DEC_LOG("DQ layer (%u) is greater than that is supported by the decoder (%u)", layer, n - 1);
  return false;
}

}  // namespace

namespace {

// The active SPS of a layer, or null after logging why there is none.
const QelH264Sps* H264DecoderActiveSps(const QelH264Decoder* d, QelUint layer, QelH264CodecResult* result) {
  if (!H264DecoderLayerInRange(d, layer)) {
    *result = kH264DecoderInvalidLayer;
    return nullptr;
  }
  // Every layer below numSLyrsToDecode has a record in each bank.
  const QelH264Sps* sps = d->layers[d->activeBank][layer]->sps;
  if (sps == nullptr) {
    QEL_H264_DEC_LOG("No SPS is available for the dependency layer (%u)", layer);
    *result = kH264DecoderNoSps;
  }
  return sps;
}

}  // namespace

QelUint QelH264DecoderGetSLyrWidth(const QelH264Decoder* decoder, QelUint layer) {
  if (!H264DecoderLayerInRange(decoder, layer)) return 0;
  return 16 * decoder->layerWidthMbs[layer].load(std::memory_order_relaxed);
}

QelUint QelH264DecoderGetSLyrHeight(const QelH264Decoder* decoder, QelUint layer) {
  if (!H264DecoderLayerInRange(decoder, layer)) return 0;
  return 16 * decoder->layerHeightMbs[layer].load(std::memory_order_relaxed);
}

QelH264CodecResult QelH264DecoderGetSLyrCropOffsets(const QelH264Decoder* decoder, QelUint layer, QelUint16* left,
                                                    QelUint16* right, QelUint16* top, QelUint16* bottom) {
  QelH264CodecResult result = 0;
  const QelH264Sps* sps = H264DecoderActiveSps(decoder, layer, &result);
  if (sps == nullptr) return result;
  *left = static_cast<QelUint16>(2 * sps->frame_crop_left_offset);
  *right = static_cast<QelUint16>(2 * sps->frame_crop_right_offset);
  *top = static_cast<QelUint16>(2 * sps->frame_crop_top_offset);
  *bottom = static_cast<QelUint16>(2 * sps->frame_crop_bottom_offset);
  return 0;
}

QelUint QelH264DecoderGetMaxCodecVersion(void) { return kH264DecoderMaxCodecVersion; }

QelUint QelH264DecoderGetCodecVersion(const QelH264Decoder* decoder) { return decoder->codecVersion.load(); }

QelBool QelH264DecoderSetCodecVersion(QelH264Decoder* decoder, QelUint version) {
  if (version > kH264DecoderMaxCodecVersion) return false;
  decoder->codecVersion.store(version);
  return true;
}

QelH264CodecResult QelH264DecoderResetCurrentFrame(QelH264Decoder* decoder) {
  QelMutexLock(&decoder->mutex);
  if (H264DecoderBusy(decoder)) {
    QelMutexUnlock(&decoder->mutex);
    return QEL_H264_RESULT_DecoderThreadsBusy;
  }
  for (QelH264DecLayer* layer : decoder->layers[decoder->activeBank])
    if (layer != nullptr) QelH264DecoderAbandonPicture(layer);
  decoder->layersDone[decoder->activeBank] = 0;
  decoder->outputTaken = true;
  QelMutexUnlock(&decoder->mutex);
  return 0;
}

QelH264CodecResult QelH264DecoderVuiGetSampleAspectRatio(const QelH264Decoder* decoder, QelUint layer,
                                                         QelUint16* sarWidth, QelUint16* sarHeight) {
  *sarWidth = *sarHeight = 0;
  QelH264CodecResult result = 0;
  const QelH264Sps* sps = H264DecoderActiveSps(decoder, layer, &result);
  if (sps == nullptr) return result;
  QelUint width = sps->vui.sar_width, height = sps->vui.sar_height;
  QelVideoGetSampleAspectRatio(sps->vui.aspect_ratio_idc, &width, &height);
  *sarWidth = static_cast<QelUint16>(width);
  *sarHeight = static_cast<QelUint16>(height);
  return 0;
}

QelH264CodecResult QelH264DecoderVuiGetColorDescription(const QelH264Decoder* decoder, QelUint layer,
                                                        QelUint* colourPrimaries, QelUint8* transferCharacteristics,
                                                        QelUint8* matrixCoefficients) {
  *colourPrimaries = 2;
  *transferCharacteristics = *matrixCoefficients = 2;
  QelH264CodecResult result = 0;
  const QelH264Sps* sps = H264DecoderActiveSps(decoder, layer, &result);
  if (sps == nullptr) return result;
  *colourPrimaries = sps->vui.colour_primaries;
  *transferCharacteristics = sps->vui.transfer_characteristics;
  *matrixCoefficients = sps->vui.matrix_coefficients;
  return 0;
}

QelUint QelH264DecoderVuiGetColourPrimaries(const QelH264Decoder* decoder, QelUint layer) {
  QelH264CodecResult result = 0;
  const QelH264Sps* sps = H264DecoderActiveSps(decoder, layer, &result);
  return sps == nullptr ? 2u : sps->vui.colour_primaries;
}

QelH264CodecResult QelH264DecoderSetNumSLyrsToDecode(QelH264Decoder* decoder, QelUint n, QelUint loopMode) {
  QelMutexLock(&decoder->mutex);
  QelH264CodecResult result = 0;
  if (n == 0 || n > decoder->maxSLyrs.load()) {
    QEL_H264_DEC_LOG("%s (%u)", QelH264CodecResultToString(kH264DecoderInvalidLayer), n);
    result = kH264DecoderInvalidLayer;
  } else {
    // Layers left out of the chain are no longer refined from above.
    for (auto& bank : decoder->layers)
      for (QelH264DecLayer* layer : bank)
        if (layer != nullptr) QelH264DecFinishDeferred(layer);
    decoder->numSLyrsToDecode.store(n);
    QelH264DecLayerBanksChain(decoder->layers, n);
    decoder->decLoopMode = loopMode;
  }
  QelMutexUnlock(&decoder->mutex);
  return result;
}

QelUint QelH264DecoderSetInterpolationType(QelH264Decoder* decoder, QelUint type) {
  QelMutexLock(&decoder->mutex);
  decoder->interpolationType = type;
  QelMutexUnlock(&decoder->mutex);
  return 0;
}

QelUint QelH264DecoderGetInterpolationType(QelH264Decoder* decoder) {
  QelMutexLock(&decoder->mutex);
  const QelUint type = decoder->interpolationType;
  QelMutexUnlock(&decoder->mutex);
  return type;
}

QelUint QelH264DecoderSetDelayedDecodingDisabled(QelH264Decoder* decoder, QelBool disabled) {
  QelMutexLock(&decoder->mutex);
  decoder->delayedDecodingDisabled.store(disabled);
  QelMutexUnlock(&decoder->mutex);
  return 0;
}

QelBool QelH264DecoderGetDelayedDecodingDisabled(const QelH264Decoder* decoder) {
  return decoder->delayedDecodingDisabled.load();
}
