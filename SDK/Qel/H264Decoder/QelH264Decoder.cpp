#include "H264Decoder/QelH264Decoder.h"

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
constexpr QelH264CodecResult kH264DecoderSpsChanged = 18;
constexpr QelH264CodecResult kH264DecoderIdrSliceType = 25;
constexpr QelH264CodecResult kH264DecoderInvalidValue = 27;
constexpr QelH264CodecResult kH264DecoderSpsNeedsIdr = 55;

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

void H264DecoderUpdateGeometry(QelH264Decoder* d) {
  d->layerWidthMbs[0].store(QelH264DecoderBaseLayer(d)->widthMbs, std::memory_order_relaxed);
  d->layerHeightMbs[0].store(QelH264DecoderBaseLayer(d)->heightMbs, std::memory_order_relaxed);
}

QelH264CodecResult H264DecoderSlice(QelH264Decoder* d, QelH264SliceContext* ctx, QelH264BitReader* reader,
                                    QelUint* outLayer) {
  QelH264DecLayer* layer = QelH264DecoderBaseLayer(d);
  QelH264CodecResult r = QelGetReadyToDecodeSlice(d->spsList, d->ppsList, layer, ctx, reader);
  H264DecoderUpdateGeometry(d);
  if (r == 0 && layer->pps->entropy_coding_mode_flag != 0) {
    QEL_H264_DEC_LOG("CABAC slices are not decoded");
    r = kH264DecoderBadPps;
  }
  if (r == 0) {
    QelUint added = 0;
    r = QelH264DecodeSliceDataCavlc(layer, ctx, reader, &added);
  }
  if (r != 0) {
    if (r != kH264DecoderDuplicateSlice) QelH264DecoderAbandonPicture(layer);
    return r;
  }
  if (layer->mbsDecoded < layer->mbCount) return 0;
  r = QelH264DecFinishPicture(layer);
  if (r != 0) return r;
  QelDecodedImageInfoSetQp(&d->imageInfo, 0, layer->firstMbQp);
  d->imageInfo.display = layer->nal.output_flag != 0;
  d->outputTaken = false;
  d->imageInfo.concealed = false;
  *outLayer = 1;
  return 0;
}

// A slice of an enhancement layer goes to the record the layer table gives
// it in the active bank; layers the table does not list, or beyond those
// decoded, are dropped. A new sequence (an IDR with another SPS) sizes the
// record and checks its size against the layer below.
QelH264CodecResult H264DecoderEnhancementSlice(QelH264Decoder* d, QelH264SliceContext* ctx, QelH264BitReader* reader,
                                               const QelH264NalHeader& header) {
  const QelInt index =
      QelVideoDqTableFind(&d->sei.dqTable, header.temporal_id, header.dependency_id * 16 + header.quality_id);
  if (index <= 0 || static_cast<QelUint>(index) >= d->numSLyrsToDecode) return 0;
  QelH264DecLayer* layer = d->layers[d->activeBank][index];
  if (layer == nullptr) return 0;
  layer->nal = header;
  std::memset(&ctx->header, 0, sizeof(ctx->header));
  QelUint bits = 0;
  const QelH264CodecResult r = QelGetSliceHeaderSvc(d->subsetSpsList, d->ppsList, layer, ctx, reader, &bits);
  if (r != 0 && r != kH264DecoderSpsChanged) return r;
  if (header.idr_flag != 0 && ctx->header.slice_type != 2 && ctx->header.slice_type != 12) {
    QEL_H264_DEC_LOG("%s: an IDR frame consists of unsupported slice type %d",
                     QelH264CodecResultToString(kH264DecoderIdrSliceType), ctx->header.slice_type);
    return kH264DecoderIdrSliceType;
  }
  if (r == kH264DecoderSpsChanged) {
    if (header.idr_flag == 0) {
      // A layer never sized has nothing the slice could belong to.
      const QelH264CodecResult refused = layer->mbs == nullptr ? kH264DecoderInvalidValue : kH264DecoderSpsNeedsIdr;
      QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(refused));
      return refused;
    }
    if (!QelH264DecLayerAllocate(layer, layer->sps)) {
      QEL_H264_DEC_LOG("%s: sLyrData", QelH264CodecResultToString(kH264DecoderNoMemory));
      return kH264DecoderNoMemory;
    }
    const QelH264CodecResult geometry = QelH264DecLayerCheckGeometry(layer, &ctx->header);
    if (geometry != 0) return geometry;
  }
  if (layer->mbs == nullptr || ctx->header.first_mb_in_slice >= layer->mbCount) {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(kH264DecoderInvalidValue));
    return kH264DecoderInvalidValue;
  }
  return 0;
}

QelH264CodecResult H264DecoderUnit(QelH264Decoder* d, QelH264SliceContext* ctx, QelBitstream* rbsp, QelUint8 refIdc,
                                   QelUint8 type, QelUint* outLayer) {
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
      }
      return H264DecoderSlice(d, ctx, &reader, outLayer);
    case 14: {
      QelH264NalHeader header{};
      header.nal_ref_idc = refIdc;
      header.nal_unit_type = type;
      const QelH264CodecResult r = QelH264NalParseSvcExtension(&reader, &header);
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
      return H264DecoderEnhancementSlice(d, ctx, &reader, header);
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
  (void)keyFlag;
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
    const bool slice = type == 1 || type == 5;
    // The picture takes the timestamp of its slices' packets.
    if (slice) decoder->imageInfo.timestamp = timestamp;
    const QelH264CodecResult unit = H264DecoderUnit(decoder, ctx, rbsp, refIdc, type, outLayer);
    if (unit != 0 && (slice || !another)) result = unit;
    if (result != 0) break;
  }
  decoder->busy[slot] = false;
  if (result != 0) QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(result));
  QelMutexUnlock(&decoder->mutex);
  return result;
}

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
  QelH264DecLayer& l = *QelH264DecoderBaseLayer(decoder);
  if (layer == 0 && l.pictureOpen && l.mbsDecoded > 0) {
    // The access unit ended with slices missing.
    QelH264CodecResult finished = 0;
    decoder->imageInfo.concealed = QelConcealSlice(&l, &finished);
    decoder->outputTaken = finished != 0;
    if (finished == 0) QelDecodedImageInfoSetQp(&decoder->imageInfo, 0, l.firstMbQp);
    decoder->imageInfo.display = l.nal.output_flag != 0;
  }
  QelDecodedPicturePool* pool = decoder->picturePool;
  if (layer == 0 && decoder->secondOutputPending) {
    decoder->secondOutputPending = false;
    QelVideoFrameAssign(frame, &pool->previousFrame);
    *info = pool->previousInfo;
    result = 0;
  } else if (layer == 0 && l.hasFrame && !decoder->outputTaken && l.picture != nullptr &&
             l.picture->planes.frame != nullptr) {
    decoder->outputTaken = true;
    QelVideoFrameAssign(frame, l.picture->planes.frame);
    *info = decoder->imageInfo;
    if (pool != nullptr && info->display) {
      QelDecodedPicturePoolInterpolate(pool, frame, info);
      if (QelDecodedPicturePoolPending(pool) != 0) {
        QelDecodedPicturePoolTake(pool, frame, info);
        *more = true;
        decoder->secondOutputPending = true;
      }
    } else if (pool != nullptr) {
      QelDecodedPicturePoolForgetPrevious(pool);
    }
    // A rotation signalled for this picture alone ends with it.
    if (decoder->imageInfo.rotationCurrentOnly) {
      decoder->imageInfo.rotationCurrentOnly = false;
      decoder->imageInfo.rotation = 0;
    }
    result = 0;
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
  QelH264DecoderAbandonPicture(QelH264DecoderBaseLayer(decoder));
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
