#include "H264Decoder/QelH264DecLayer.h"

#include "H264Decoder/QelH264DecBaseLayer.h"
#include "H264Decoder/QelH264DecLog.h"

#include <cstring>

namespace {

template <typename T>
T* H264DecLayerAllocArray(QelAllocator* allocator, QelUint count) {
  const QelSizeT bytes = sizeof(T) * count;
  if (bytes == 0 || bytes > allocator->maxSingleAllocation) return nullptr;
  void* memory = QelAllocatorAllocate(allocator, bytes);
  if (memory != nullptr) std::memset(memory, 0, bytes);
  return static_cast<T*>(memory);
}

template <typename T>
void H264DecLayerFreeArray(QelAllocator* allocator, T*& array, QelUint count) {
  if (array != nullptr) QelAllocatorDeallocate(allocator, array, sizeof(T) * count);
  array = nullptr;
}

void H264DecLayerFreeArrays(QelH264DecLayer* layer) {
  QelAllocator* a = layer->allocator;
  const QelUint n = layer->mbCount;
  H264DecLayerFreeArray(a, layer->mbs, n);
  H264DecLayerFreeArray(a, layer->totalCoeff, n * QEL_H264_DEC_COUNTS_PER_MB);
  H264DecLayerFreeArray(a, layer->sliceOf, n);
  H264DecLayerFreeArray(a, layer->availability, n);
  H264DecLayerFreeArray(a, layer->decoded, n);
  H264DecLayerFreeArray(a, layer->interLayerMbs, n);
  H264DecLayerFreeArray(a, layer->residualPredicted, n);
  H264DecLayerFreeArray(a, layer->residualStore, static_cast<QelUint>(layer->residualStoreSize));
  H264DecLayerFreeArray(a, layer->levels, n * QEL_H264_DEC_LEVELS_PER_MB);
  layer->residualStoreSize = 0;
  std::memset(&layer->residual, 0, sizeof(layer->residual));
}

void H264DecLayerSetGeometry(QelH264DecLayer* layer, QelUint w, QelUint h, const QelH264Sps* sps) {
  layer->widthMbs = static_cast<QelUint16>(w);
  layer->heightMbs = static_cast<QelUint16>(h);
  layer->mbCount = w * h;
  layer->allocLog2MaxFrameNumMinus4 = sps->log2_max_frame_num_minus4;
  layer->allocMaxNumRefFrames = sps->max_num_ref_frames;
}

bool H264DecLayerAllocateArrays(QelH264DecLayer* layer) {
  QelAllocator* a = layer->allocator;
  layer->mbs = H264DecLayerAllocArray<QelH264Macroblock>(a, layer->mbCount);
  layer->totalCoeff = H264DecLayerAllocArray<QelUint8>(a, layer->mbCount * QEL_H264_DEC_COUNTS_PER_MB);
  layer->sliceOf = H264DecLayerAllocArray<QelUint>(a, layer->mbCount);
  layer->availability = H264DecLayerAllocArray<QelUint8>(a, layer->mbCount);
  layer->decoded = H264DecLayerAllocArray<QelUint8>(a, layer->mbCount);
  return layer->mbs != nullptr && layer->totalCoeff != nullptr && layer->sliceOf != nullptr &&
         layer->availability != nullptr && layer->decoded != nullptr;
}

}  // namespace

void QelH264DecLayerConstruct(QelH264DecLayer* layer, QelAllocator* allocator) {
  std::memset(layer, 0, sizeof(*layer));
  layer->allocator = allocator;
}

QelBool QelH264DecLayerAllocate(QelH264DecLayer* layer, const QelH264Sps* sps) {
  QelH264DecLayerRelease(layer);
  const QelUint w = sps->pic_width_in_mbs_minus1 + 1u, h = sps->pic_height_in_map_units_minus1 + 1u;
  // The parameter set reader caps the size; checked again, as the counts
  // below size every array.
  if (QelUint64{w} * h > QEL_H264_DEC_MAX_MBS) return false;
  H264DecLayerSetGeometry(layer, w, h, sps);
  const QelUint refs = sps->max_num_ref_frames == 0 ? 1u : sps->max_num_ref_frames;
  if (H264DecLayerAllocateArrays(layer))
    layer->frameList = QelH264DecFrameListCreate(layer->allocator, refs, 16 * w, 16 * h, layer->mbCount,
                                                 1u << (sps->log2_max_frame_num_minus4 + 4));
  if (layer->frameList == nullptr) {
    QelH264DecLayerRelease(layer);
    return false;
  }
  const QelH264Picture* first = layer->frameList->dpb.buffers[0];
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    const QelUint x = i % w, y = i / w;
    layer->mbs[i].lumaOffset = static_cast<QelInt>(16 * (y * first->planes.lumaStride + x));
    layer->mbs[i].chromaOffset = static_cast<QelInt>(8 * (y * first->planes.chromaStride + x));
  }
  QelH264ResetMbRecords(layer);
  layer->sps = sps;
  return true;
}

QelBool QelH264DecLayerShareWithSibling(QelH264DecLayer* sibling, const QelH264DecLayer* layer) {
  if (sibling == nullptr || layer->frameList == nullptr) return false;
  QelH264DecLayerRelease(sibling);
  H264DecLayerSetGeometry(sibling, layer->widthMbs, layer->heightMbs, layer->sps);
  if (!H264DecLayerAllocateArrays(sibling)) {
    QelH264DecLayerRelease(sibling);
    return false;
  }
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    sibling->mbs[i].lumaOffset = layer->mbs[i].lumaOffset;
    sibling->mbs[i].chromaOffset = layer->mbs[i].chromaOffset;
  }
  QelH264ResetMbRecords(sibling);
  QelH264DecFrameListShare(&sibling->frameList, layer->frameList);
  sibling->nal = layer->nal;
  sibling->sps = layer->sps;
  sibling->pps = layer->pps;
  sibling->spatialRatio = layer->spatialRatio;
  sibling->scaling = layer->scaling;
  return true;
}

void QelH264DecEndLateWait(QelH264DecLayer* layer) {
  if (!layer->awaitingLate) return;
  layer->awaitingLate = false;
  std::memset(layer->decoded, 1, layer->mbCount);
  layer->mbsDecoded = layer->mbCount;
  if (layer->frameList != nullptr) QelH264DpbDropHeld(&layer->frameList->dpb, layer->picture);
}

QelBool QelH264DecLayerRefinesBelow(const QelH264DecLayer* layer) {
  const QelH264DecLayer* below = layer->baseLayer;
  return layer->nal.quality_id != 0 && below != nullptr && below->frameList != nullptr &&
         below->widthMbs == layer->widthMbs && below->heightMbs == layer->heightMbs;
}

QelBool QelH264DecLayerAllocateInterLayer(QelH264DecLayer* layer) {
  QelAllocator* a = layer->allocator;
  if (layer->lower != nullptr && layer->interLayerMbs == nullptr) {
    layer->interLayerMbs = H264DecLayerAllocArray<QelH264Macroblock>(a, layer->mbCount);
    layer->residualPredicted = H264DecLayerAllocArray<QelUint8>(a, layer->mbCount);
    if (layer->interLayerMbs == nullptr || layer->residualPredicted == nullptr) return false;
  }
  if (layer->upper != nullptr && layer->residualStore == nullptr) {
    const QelVideoCodecPicture& planes = layer->frameList->dpb.buffers[0]->planes;
    const QelSizeT lumaRows = 16u * layer->heightMbs + 2 * QEL_H264_PICTURE_LUMA_MARGIN;
    const QelSizeT chromaRows = 8u * layer->heightMbs + 2 * QEL_H264_PICTURE_CHROMA_MARGIN;
    const QelSizeT luma = lumaRows * static_cast<QelSizeT>(planes.lumaStride);
    const QelSizeT chroma = chromaRows * static_cast<QelSizeT>(planes.chromaStride);
    if (luma + 2 * chroma > 0xFFFFFFFFu) return false;
    layer->residualStore = H264DecLayerAllocArray<QelInt16>(a, static_cast<QelUint>(luma + 2 * chroma));
    if (layer->residualStore == nullptr) return false;
    layer->residualStoreSize = luma + 2 * chroma;
    QelH264LayerPlanes& r = layer->residual;
    r.lumaStride = planes.lumaStride;
    r.chromaStride = planes.chromaStride;
    r.luma = layer->residualStore + QEL_H264_PICTURE_LUMA_MARGIN * r.lumaStride + QEL_H264_PICTURE_LUMA_MARGIN;
    r.cb =
        layer->residualStore + luma + QEL_H264_PICTURE_CHROMA_MARGIN * r.chromaStride + QEL_H264_PICTURE_CHROMA_MARGIN;
    r.cr = r.cb + chroma;
  }
  if (layer->upper != nullptr && layer->levels == nullptr) {
    layer->levels = H264DecLayerAllocArray<QelInt16>(a, layer->mbCount * QEL_H264_DEC_LEVELS_PER_MB);
    if (layer->levels == nullptr) return false;
  }
  return true;
}

void QelH264DecLayerRelease(QelH264DecLayer* layer) {
  QelH264DecEndLateWait(layer);
  QelH264DecFrameListRelease(&layer->frameList);
  H264DecLayerFreeArrays(layer);
  QelH264DecReleaseInterLayerCopy(layer);
  layer->mbCount = layer->widthMbs = layer->heightMbs = 0;
  layer->picture = nullptr;
  layer->pictureRefCount = 0;
  layer->pictureOpen = layer->hasFrame = layer->pictureInPlace = layer->pictureKeepsBase = layer->filterPending = false;
  layer->sps = nullptr;
}

void QelH264ResetMbRecords(QelH264DecLayer* layer) {
  for (QelUint i = 0; i < layer->mbCount; ++i) {
    QelH264Macroblock* m = &layer->mbs[i];
    const QelInt luma = m->lumaOffset, chroma = m->chromaOffset;
    std::memset(m, 0, sizeof(*m));
    m->lumaOffset = luma;
    m->chromaOffset = chroma;
    m->type = QEL_H264MB_Intra16x16;
  }
  std::memset(layer->totalCoeff, 0, QelSizeT{layer->mbCount} * QEL_H264_DEC_COUNTS_PER_MB);
  std::memset(layer->sliceOf, 0, sizeof(QelUint) * layer->mbCount);
  std::memset(layer->availability, 0, layer->mbCount);
  std::memset(layer->decoded, 0, layer->mbCount);
}

QelBool QelH264DecLayerBanksConstruct(QelH264DecLayerBanks banks, QelUint maxLayers, QelAllocator* allocator) {
  for (QelUint b = 0; b < QEL_H264_DEC_BANKS; ++b)
    for (QelUint i = 0; i < QEL_H264_DEC_MAX_LAYERS; ++i) banks[b][i] = nullptr;
  for (QelUint b = 0; b < QEL_H264_DEC_BANKS; ++b)
    for (QelUint i = 0; i < maxLayers && i < QEL_H264_DEC_MAX_LAYERS; ++i) {
      banks[b][i] = H264DecLayerAllocArray<QelH264DecLayer>(allocator, 1);
      if (banks[b][i] == nullptr) {
        QelH264DecLayerBanksRelease(banks);
        return false;
      }
      QelH264DecLayerConstruct(banks[b][i], allocator);
    }
  QelH264DecLayerBanksChain(banks, maxLayers);
  return true;
}

void QelH264DecLayerBanksChain(QelH264DecLayerBanks banks, QelUint numLayers) {
  for (QelUint b = 0; b < QEL_H264_DEC_BANKS; ++b)
    for (QelUint i = 0; i < QEL_H264_DEC_MAX_LAYERS; ++i) {
      QelH264DecLayer* record = banks[b][i];
      if (record == nullptr) continue;
      record->sibling = banks[1 - b][i];
      record->lower = i == 0 ? nullptr : banks[b][i - 1];
      record->upper = i + 1 < numLayers && i + 1 < QEL_H264_DEC_MAX_LAYERS ? banks[b][i + 1] : nullptr;
    }
}

void QelH264DecLayerBanksRelease(QelH264DecLayerBanks banks) {
  for (QelUint b = 0; b < QEL_H264_DEC_BANKS; ++b)
    for (QelUint i = 0; i < QEL_H264_DEC_MAX_LAYERS; ++i) {
      QelH264DecLayer*& record = banks[b][i];
      if (record == nullptr) continue;
      QelAllocator* allocator = record->allocator;
      QelH264DecLayerRelease(record);
      H264DecLayerFreeArray(allocator, record, 1);
    }
}

QelH264CodecResult QelH264DecLayerCheckGeometry(QelH264DecLayer* layer, const QelH264SliceHeader* header) {
  const QelH264DecLayer* below = layer->lower;
  if (below == nullptr) return 0;
  // The offsets count pairs of luma samples.
  const QelInt width =
      16 * layer->widthMbs - 2 * (header->scaled_ref_layer_left_offset + header->scaled_ref_layer_right_offset);
  const QelInt height =
      16 * layer->heightMbs - 2 * (header->scaled_ref_layer_top_offset + header->scaled_ref_layer_bottom_offset);
  const QelInt belowWidth = 16 * below->widthMbs, belowHeight = 16 * below->heightMbs;
  QelUint ratio = 0;
  if (width == belowWidth && height == belowHeight) {
    ratio = 0;
  } else if (width == 2 * belowWidth && height == 2 * belowHeight) {
    ratio = 1;
  } else {
    QEL_H264_DEC_LOG("%s", QelH264CodecResultToString(QEL_H264_RESULT_UnsupportedSpatialScalability));
    return QEL_H264_RESULT_UnsupportedSpatialScalability;
  }
  layer->spatialRatio = ratio;
  if (layer->sibling != nullptr) layer->sibling->spatialRatio = ratio;
  if (layer->upper != nullptr) {
    layer->upper->spatialRatio = 0;
    if (layer->upper->sibling != nullptr) layer->upper->sibling->spatialRatio = 0;
  }
  return 0;
}
