#include "VideoCodec/QelH264ScalabilityInfo.h"

#include "VideoCodec/Private/QelH264ScalabilityEntries.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr QelUint kMaxParameterSetDelta = 31;
constexpr QelUint kMaxPicParameterSetDelta = 255;

QelH264ScalabilityLayer* AllocateLayer(QelAllocator* allocator) {
  if (sizeof(QelH264ScalabilityLayer) > allocator->maxSingleAllocation) return nullptr;
  void* block = QelAllocatorAllocate(allocator, sizeof(QelH264ScalabilityLayer));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(QelH264ScalabilityLayer));
  return static_cast<QelH264ScalabilityLayer*>(block);
}

void FreeLayers(QelH264ScalabilityInfo* record, QelUint from, QelUint to) {
  for (QelUint i = from; i < to; ++i) {
    QelAllocatorDeallocate(record->allocator, record->layers[i], sizeof(QelH264ScalabilityLayer));
    record->layers[i] = nullptr;
  }
}

// Copies the record's own fields (not the entries): the priority tables of
// the dependency ids in use and the URI when it is in use.
void CopyHead(QelH264ScalabilityInfo* record, const QelH264ScalabilityInfo* source) {
  record->temporal_id_nesting_flag = source->temporal_id_nesting_flag;
  record->priority_layer_info_present_flag = source->priority_layer_info_present_flag;
  record->priority_id_setting_flag = source->priority_id_setting_flag;
  record->num_layers_minus1 = source->num_layers_minus1;
  record->pr_num_dId_minus1 = source->pr_num_dId_minus1;
  const QelUint dependencies = std::min<QelUint>(source->pr_num_dId_minus1, 2) + 1;
  for (QelUint i = 0; i < dependencies; ++i) {
    record->pr_dependency_id[i] = source->pr_dependency_id[i];
    record->pr_num_minus1[i] = source->pr_num_minus1[i];
    const QelUint entries = std::min<QelUint>(source->pr_num_minus1[i], 15) + 1;
    for (QelUint j = 0; j < entries; ++j) {
      record->pr_id[i][j] = source->pr_id[i][j];
      record->pr_profile_level_idc[i][j] = source->pr_profile_level_idc[i][j];
      record->pr_avg_bitrate[i][j] = source->pr_avg_bitrate[i][j];
      record->pr_max_bitrate[i][j] = source->pr_max_bitrate[i][j];
    }
  }
  if (source->priority_id_setting_flag != 0) {
    const QelUint8* uri = source->priority_id_setting_uri;
    const QelUint8* end = std::find(uri, uri + QEL_H264_SCALABILITY_URI_SIZE, 0);
    std::copy(uri, std::min(end + 1, uri + QEL_H264_SCALABILITY_URI_SIZE), record->priority_id_setting_uri);
  }
}

QelH264ScalabilityInfo* CopyInto(QelH264ScalabilityInfo* record, const QelH264ScalabilityInfo* source) {
  const QelUint n = std::min<QelUint>(source->num_layers_minus1, QEL_H264_SCALABILITY_MAX_LAYERS - 1) + 1;
  if (!qel::scalability::AllocateUpTo(record, n)) return nullptr;
  CopyHead(record, source);
  for (QelUint i = 0; i < n; ++i) QelH264ScalabilityLayerAssign(record->layers[i], source->layers[i]);
  return record;
}

}  // namespace

namespace qel::scalability {

bool AllocateUpTo(QelH264ScalabilityInfo* record, QelUint n) {
  for (QelUint i = record->allocatedLayers; i < n; ++i) {
    record->layers[i] = AllocateLayer(record->allocator);
    if (record->layers[i] == nullptr) {
      FreeLayers(record, record->allocatedLayers, i);
      return false;
    }
  }
  if (n > record->allocatedLayers) record->allocatedLayers = static_cast<QelUint16>(n);
  return true;
}

}  // namespace qel::scalability

using qel::scalability::AllocateUpTo;

QelH264ScalabilityInfo* QelH264ScalabilityInfoConstruct(QelH264ScalabilityInfo* record, QelUint n,
                                                        QelAllocator* allocator) {
  if (n == 0 || n > QEL_H264_SCALABILITY_MAX_LAYERS) return nullptr;
  std::memset(record, 0, sizeof(*record));
  record->allocator = allocator;
  if (!AllocateUpTo(record, n)) return nullptr;
  record->num_layers_minus1 = static_cast<QelUint16>(n - 1);
  record->temporal_id_nesting_flag = 1;
  for (QelUint i = 0; i < n; ++i) {
    QelH264ScalabilityLayerConstruct(record->layers[i], static_cast<QelUint16>(i), static_cast<QelUint8>(i % 8),
                                     static_cast<QelUint8>((i / 8) % 8), static_cast<QelUint8>((i / 64) % 16));
  }
  return record;
}

QelH264ScalabilityInfo* QelH264ScalabilityInfoConstructCopy(QelH264ScalabilityInfo* record,
                                                            const QelH264ScalabilityInfo* source) {
  std::memset(record, 0, sizeof(*record));
  record->allocator = source->allocator;
  return CopyInto(record, source);
}

QelH264ScalabilityInfo* QelH264ScalabilityInfoAssign(QelH264ScalabilityInfo* record,
                                                     const QelH264ScalabilityInfo* source) {
  if (record == source) return record;
  return CopyInto(record, source);
}

QelUint QelH264ScalabilityInfoDestruct(QelH264ScalabilityInfo* record) {
  FreeLayers(record, 0, record->allocatedLayers);
  record->allocatedLayers = 0;
  record->num_layers_minus1 = 0;
  return 0;
}

QelUint QelH264ScalabilityInfoGetNumLayers(const QelH264ScalabilityInfo* record) {
  return record == nullptr ? 0 : QelUint{record->num_layers_minus1} + 1;
}

QelH264ScalabilityLayer* QelH264ScalabilityInfoGetLayer(const QelH264ScalabilityInfo* record, QelUint index) {
  if (record == nullptr || index > record->num_layers_minus1 || index >= record->allocatedLayers) return nullptr;
  return record->layers[index];
}

QelH264ScalabilityLayer* QelH264ScalabilityInfoFindLayerById(const QelH264ScalabilityInfo* record, QelUint layerId) {
  for (QelUint i = 0; i < QelH264ScalabilityInfoGetNumLayers(record); ++i) {
    QelH264ScalabilityLayer* layer = QelH264ScalabilityInfoGetLayer(record, i);
    if (layer != nullptr && layer->layer_id == layerId) return layer;
  }
  return nullptr;
}

QelH264ScalabilityLayer* QelH264ScalabilityInfoFindLayerByTdq(const QelH264ScalabilityInfo* record, QelUint temporalId,
                                                              QelUint dependencyId, QelUint qualityId) {
  for (QelUint i = 0; i < QelH264ScalabilityInfoGetNumLayers(record); ++i) {
    QelH264ScalabilityLayer* layer = QelH264ScalabilityInfoGetLayer(record, i);
    if (layer != nullptr && layer->temporal_id == temporalId && layer->dependency_id == dependencyId &&
        layer->quality_id == qualityId) {
      return layer;
    }
  }
  return nullptr;
}

QelBool QelH264ScalabilityInfoSetNumLayers(QelH264ScalabilityInfo* record, QelUint n) {
  // The count of allocated entries is what destruction frees: it may neither
  // name entries that do not exist nor forget ones that do.
  if (record == nullptr || n == 0 || n > QEL_H264_SCALABILITY_MAX_LAYERS || n > record->allocatedLayers) return false;
  record->num_layers_minus1 = static_cast<QelUint16>(n - 1);
  return true;
}

// Layer entries.

QelH264ScalabilityLayer* QelH264ScalabilityLayerConstruct(QelH264ScalabilityLayer* entry, QelUint16 layerId,
                                                          QelUint8 temporalId, QelUint8 dependencyId,
                                                          QelUint8 qualityId) {
  std::memset(entry, 0, sizeof(*entry));
  entry->layer_id = layerId;
  entry->temporal_id = temporalId;
  entry->dependency_id = dependencyId;
  entry->quality_id = qualityId;
  return entry;
}

QelH264ScalabilityLayer* QelH264ScalabilityLayerAssign(QelH264ScalabilityLayer* entry,
                                                       const QelH264ScalabilityLayer* source) {
  if (entry == nullptr || source == nullptr) return nullptr;
  if (entry == source) return entry;
  // Every field at once, then the array entries past the source's counts and
  // the derived ids back as they were.
  const QelH264ScalabilityLayer kept = *entry;
  *entry = *source;
  std::memcpy(entry->dependentLayerIds, kept.dependentLayerIds, sizeof(kept.dependentLayerIds));
  const auto keepTail = [](auto& to, const auto& from, QelUint used) {
    std::copy(std::begin(from) + std::min<QelUint>(used, std::size(from)), std::end(from),
              std::begin(to) + std::min<QelUint>(used, std::size(to)));
  };
  keepTail(entry->directly_dependent_layer_id_delta_minus1, kept.directly_dependent_layer_id_delta_minus1,
           source->num_directly_dependent_layers);
  keepTail(entry->seq_parameter_set_id_delta, kept.seq_parameter_set_id_delta,
           std::min<QelUint>(source->num_seq_parameter_sets, kMaxParameterSetDelta) + 1);
  keepTail(entry->subset_seq_parameter_set_id_delta, kept.subset_seq_parameter_set_id_delta,
           std::min<QelUint>(source->num_subset_seq_parameter_sets, kMaxParameterSetDelta) + 1);
  keepTail(entry->pic_parameter_set_id_delta, kept.pic_parameter_set_id_delta,
           std::min<QelUint>(source->num_pic_parameter_sets_minus1, kMaxPicParameterSetDelta) + 1);
  return entry;
}

QelH264ScalabilityLayer* QelH264ScalabilityLayerConstructCopy(QelH264ScalabilityLayer* entry,
                                                              const QelH264ScalabilityLayer* source) {
  return QelH264ScalabilityLayerAssign(entry, source);
}

void QelH264ScalabilityLayerDestruct(QelH264ScalabilityLayer*) {}

QelUint QelH264ScalabilityLayerGetLayerId(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->layer_id;
}

QelUint QelH264ScalabilityLayerGetTemporalId(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->temporal_id;
}

QelUint QelH264ScalabilityLayerGetDependencyId(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->dependency_id;
}

QelUint QelH264ScalabilityLayerGetQualityId(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->quality_id;
}

QelBool QelH264ScalabilityLayerHasFrameRateInfo(const QelH264ScalabilityLayer* entry) {
  return entry->frm_rate_info_present_flag != 0;
}

QelFloat64 QelH264ScalabilityLayerGetFrameRate(const QelH264ScalabilityLayer* entry) {
  return entry->avg_frm_rate / 256.0;
}

QelBool QelH264ScalabilityLayerHasFrameSizeInfo(const QelH264ScalabilityLayer* entry) {
  return entry->frm_size_info_present_flag != 0;
}

QelUint QelH264ScalabilityLayerGetWidthInMbs(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 0 : QelUint{entry->frm_width_in_mbs_minus1} + 1;
}

QelUint QelH264ScalabilityLayerGetHeightInMbs(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 0 : QelUint{entry->frm_height_in_mbs_minus1} + 1;
}

QelBool QelH264ScalabilityLayerHasLayerDependency(const QelH264ScalabilityLayer* entry) {
  return entry->layer_dependency_info_present_flag != 0 || entry->layer_dependency_info_src_layer_id_delta != 0;
}

QelUint QelH264ScalabilityLayerGetNumDependentLayers(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->num_directly_dependent_layers;
}

const QelUint16* QelH264ScalabilityLayerGetDependentLayerIds(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? nullptr : entry->dependentLayerIds;
}

QelBool QelH264ScalabilityLayerHasParameterSetsInfo(const QelH264ScalabilityLayer* entry) {
  return entry->parameter_sets_info_present_flag != 0;
}

QelUint QelH264ScalabilityLayerGetFirstSpsIdDelta(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->seq_parameter_set_id_delta[0];
}

QelUint QelH264ScalabilityLayerGetFirstPpsIdDelta(const QelH264ScalabilityLayer* entry) {
  return entry == nullptr ? 255 : entry->pic_parameter_set_id_delta[0];
}

void QelH264ScalabilityLayerSetLayerId(QelH264ScalabilityLayer* entry, QelUint16 layerId) {
  if (entry != nullptr) entry->layer_id = layerId;
}

void QelH264ScalabilityLayerSetTemporalId(QelH264ScalabilityLayer* entry, QelUint8 temporalId) {
  if (entry != nullptr) entry->temporal_id = temporalId;
}

void QelH264ScalabilityLayerSetDependencyId(QelH264ScalabilityLayer* entry, QelUint8 dependencyId) {
  if (entry != nullptr) entry->dependency_id = dependencyId;
}

void QelH264ScalabilityLayerSetQualityId(QelH264ScalabilityLayer* entry, QelUint8 qualityId) {
  if (entry != nullptr) entry->quality_id = qualityId;
}
