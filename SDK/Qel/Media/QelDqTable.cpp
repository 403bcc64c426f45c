#include "Media/QelDqTable.h"

#include <algorithm>

QelDqTable* QelDqTableCopy(QelDqTable* table, const QelDqTable* source) {
  const QelSizeT count = QelDqTableGetCount(source);
  table->count = static_cast<QelUint16>(count);
  std::copy_n(source->layerIds, count, table->layerIds);
  return table;
}

void QelDqTableDestruct(QelDqTable*) {}

QelSizeT QelDqTableGetCount(const QelDqTable* table) {
  return std::min<QelSizeT>(table->count, QEL_DQTABLE_MAX_LAYERS);
}

QelBool QelDqTableContains(const QelDqTable* table, QelUint16 layerId) {
  const QelUint16* end = table->layerIds + QelDqTableGetCount(table);
  return std::find(table->layerIds, end, layerId) != end;
}
