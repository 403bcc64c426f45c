#include "Media/QelSseiModel.h"

#include <algorithm>
#include <bitset>

namespace {

QelSseiLayer* AllocateLayers(QelAllocator* allocator, QelSizeT count) {
  if (count == 0) return nullptr;
  return static_cast<QelSseiLayer*>(QelAllocatorAllocate(allocator, count * sizeof(QelSseiLayer)));
}

void FreeLayers(QelAllocator* allocator, QelSseiLayer* layers, QelSizeT count) {
  if (layers != nullptr) QelAllocatorDeallocate(allocator, layers, count * sizeof(QelSseiLayer));
}

// The DQ id of a layer, or QEL_DQLIST_NO_DQ_ID when an id is out of range.
QelUint8 DqIdOf(const QelSseiLayer& layer) {
  if (layer.temporalId >= QEL_DQLIST_TEMPORAL_LAYERS || layer.dependencyId > 7 || layer.qualityId > 15) {
    return QEL_DQLIST_NO_DQ_ID;
  }
  return static_cast<QelUint8>(layer.dependencyId * 16 + layer.qualityId);
}

}  // namespace

QelSseiModel* QelSseiModelConstructFromSsei(QelSseiModel* model, const QelSsei* ssei) {
  if (ssei->layerCount > QEL_SSEI_MAX_LAYERS) return nullptr;
  QelSseiLayer* layers = AllocateLayers(ssei->allocator, ssei->layerCount);
  if (layers == nullptr && ssei->layerCount != 0) return nullptr;
  std::copy_n(ssei->layers, ssei->layerCount, layers);
  model->allocator = ssei->allocator;
  model->layers = layers;
  model->layerCount = ssei->layerCount;
  return model;
}

QelSseiModel* QelSseiModelAssignSsei(QelSseiModel* model, const QelSsei* ssei) {
  QelSseiModel copy;
  if (QelSseiModelConstructFromSsei(&copy, ssei) == nullptr) return nullptr;
  QelSseiModelReset(model);
  *model = copy;
  return model;
}

void QelSseiModelReset(QelSseiModel* model) {
  FreeLayers(model->allocator, model->layers, model->layerCount);
  model->layers = nullptr;
  model->layerCount = 0;
}

QelBool QelSseiModelGetDqList(const QelSseiModel* model, const QelDqTable* table, QelDqList* list) {
  std::bitset<QEL_DQLIST_MAX_DQ_IDS> present[QEL_DQLIST_TEMPORAL_LAYERS];
  for (const QelSseiLayer* layer = model->layers; layer != model->layers + model->layerCount; ++layer) {
    const QelUint8 dqId = DqIdOf(*layer);
    if (dqId == QEL_DQLIST_NO_DQ_ID) return false;
    if (table != nullptr && QelDqTableContains(table, layer->layerId)) continue;
    present[layer->temporalId].set(dqId);
  }
  QelDqListConstruct(list);
  for (QelUint temporal = 0; temporal < QEL_DQLIST_TEMPORAL_LAYERS; ++temporal) {
    QelDqListTemporalLayer& row = list->layers[temporal];
    for (QelUint dqId = 0; dqId < QEL_DQLIST_MAX_DQ_IDS; ++dqId) {
      if (present[temporal].test(dqId)) row.dqIds[row.dqCount++] = static_cast<QelUint8>(dqId);
    }
  }
  return true;
}
