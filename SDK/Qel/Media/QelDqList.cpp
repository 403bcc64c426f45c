#include "Media/QelDqList.h"

QelDqList* QelDqListConstruct(QelDqList* list) {
  if (list == nullptr) return nullptr;
  list->temporalLayerCount = QEL_DQLIST_TEMPORAL_LAYERS;
  for (QelDqListTemporalLayer& layer : list->layers) layer.dqCount = 0;
  return list;
}

void QelDqListDestruct(QelDqList*) {}

QelUint QelDqListGetDqCount(const QelDqList* list, QelUint temporalLayer) {
  if (list == nullptr || temporalLayer >= list->temporalLayerCount || temporalLayer >= QEL_DQLIST_TEMPORAL_LAYERS) {
    return 0;
  }
  return list->layers[temporalLayer].dqCount;
}

QelUint8 QelDqListGetDqId(const QelDqList* list, QelUint temporalLayer, QelUint position) {
  if (position >= QelDqListGetDqCount(list, temporalLayer)) return QEL_DQLIST_NO_DQ_ID;
  return list->layers[temporalLayer].dqIds[position];
}
