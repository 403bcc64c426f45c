#include "VideoCodec/QelH264DqTableBuild.h"

#include <algorithm>

namespace {

constexpr QelSizeT kH264DqTableBuildMaxEntries = 127;

bool H264DqTableBuildIsAbsent(const QelH264SeiLayersNotPresent* notPresent, QelUint layerId) {
  if (notPresent == nullptr) return false;
  const QelUint count = std::min<QelUint>(notPresent->count, QEL_H264_SEI_MAX_LAYERS);
  return std::find(notPresent->layer_id, notPresent->layer_id + count, layerId) != notPresent->layer_id + count;
}

}  // namespace

QelVideoDqTable* QelH264DqTableBuild(const QelH264ScalabilityInfo* record, const QelH264SeiLayersNotPresent* notPresent,
                                     QelVideoDqTable* table) {
  if (record == nullptr || table == nullptr) return nullptr;
  QelVideoDqTableConstruct(table);
  table->numTemporalLevels = 1;
  // Marks first (lists[t].ids[dq] = dq), compacted below.
  for (QelUint i = 0; i <= record->num_layers_minus1; ++i) {
    const QelH264ScalabilityLayer* layer = QelH264ScalabilityInfoGetLayer(record, i);
    if (layer == nullptr) break;
    const QelUint t = layer->temporal_id, d = layer->dependency_id, q = layer->quality_id, dq = 16 * d + q;
    if (dq >= QEL_VIDEO_DQ_MAX_IDS || t >= QEL_VIDEO_DQ_MAX_TEMPORAL_LEVELS) break;
    if (H264DqTableBuildIsAbsent(notPresent, layer->layer_id)) continue;
    QelVideoDqList& row = table->lists[t];
    row.ids[dq] = static_cast<QelInt8>(dq);
    if (static_cast<QelUint>(table->numTemporalLevels) <= t) ++table->numTemporalLevels;
    if (static_cast<QelUint>(row.numDependencyLayers) <= d) ++row.numDependencyLayers;
    if (static_cast<QelUint>(row.numQualityLayers) <= q) ++row.numQualityLayers;
  }
  for (QelInt t = 0; t < table->numTemporalLevels; ++t) {
    QelVideoDqList& row = table->lists[t];
    // The row's count is signed 8-bit: with all 128 ids present the last
    // one is left out rather than the count wrapping to -128.
    QelSizeT kept = 1;
    for (QelSizeT dq = 1; dq < QEL_VIDEO_DQ_MAX_IDS; ++dq)
      if (row.ids[dq] != 0 && kept < kH264DqTableBuildMaxEntries) row.ids[kept++] = row.ids[dq];
    for (QelSizeT rest = kept; rest < QEL_VIDEO_DQ_MAX_IDS; ++rest) row.ids[rest] = 0;
    row.size = static_cast<QelInt8>(kept);
  }
  return table;
}
