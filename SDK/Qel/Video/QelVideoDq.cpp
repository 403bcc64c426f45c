#include "Video/QelVideoDq.h"

namespace {

// The list of a level, when the table has that level. A stored count above
// the lists the record holds is read as out of range.
const QelVideoDqList* Level(const QelVideoDqTable* table, QelInt level) {
  if (table == nullptr || level < 0 || level >= table->numTemporalLevels ||
      level >= static_cast<QelInt>(QEL_VIDEO_DQ_MAX_TEMPORAL_LEVELS))
    return nullptr;
  return &table->lists[level];
}

// The identifiers in use, never more than the record holds.
QelInt Size(const QelVideoDqList* list) {
  if (list == nullptr || list->size < 0) return 0;
  return list->size;
}

QelUint Quality(QelUint qp, QelUint best, QelUint good, QelUint fair) {
  if (qp < best) return 4;
  if (qp < good) return 3;
  if (qp < fair) return 2;
  return 1;
}

}  // namespace

QelVideoDqList* QelVideoDqListConstruct(QelVideoDqList* list) {
  if (list == nullptr) return nullptr;
  *list = QelVideoDqList{};
  list->size = 1;
  list->numDependencyLayers = 1;
  list->numQualityLayers = 1;
  return list;
}

QelVideoDqList* QelVideoDqListConstructCopy(QelVideoDqList* list, const QelVideoDqList* other) {
  if (list == nullptr || other == nullptr) return nullptr;
  *list = *other;
  return list;
}

QelVideoDqList* QelVideoDqListAssign(QelVideoDqList* list, const QelVideoDqList* other) {
  return QelVideoDqListConstructCopy(list, other);
}

void QelVideoDqListDestruct(QelVideoDqList*) {}

QelInt QelVideoDqListGetSize(const QelVideoDqList* list) { return list == nullptr ? 0 : list->size; }

QelInt QelVideoDqListGetNumDependencyLayers(const QelVideoDqList* list) {
  return list == nullptr ? 0 : list->numDependencyLayers;
}

QelInt QelVideoDqListGetNumQualityLayers(const QelVideoDqList* list) {
  return list == nullptr ? 0 : list->numQualityLayers;
}

QelInt QelVideoDqListFind(const QelVideoDqList* list, QelInt id) {
  for (QelInt i = 0; i < Size(list); ++i) {
    if (list->ids[i] == id) return i;
  }
  return -1;
}

QelInt QelVideoDqListGet(const QelVideoDqList* list, QelInt i) { return i >= 0 && i < Size(list) ? list->ids[i] : -1; }

QelVideoDqTable* QelVideoDqTableConstruct(QelVideoDqTable* table) {
  if (table == nullptr) return nullptr;
  table->numTemporalLevels = static_cast<QelInt8>(QEL_VIDEO_DQ_MAX_TEMPORAL_LEVELS);
  for (QelVideoDqList& list : table->lists) QelVideoDqListConstruct(&list);
  return table;
}

QelVideoDqTable* QelVideoDqTableConstructCopy(QelVideoDqTable* table, const QelVideoDqTable* other) {
  if (table == nullptr || other == nullptr) return nullptr;
  *table = *other;
  return table;
}

QelVideoDqTable* QelVideoDqTableAssign(QelVideoDqTable* table, const QelVideoDqTable* other) {
  return QelVideoDqTableConstructCopy(table, other);
}

void QelVideoDqTableDestruct(QelVideoDqTable*) {}

QelInt QelVideoDqTableGetNumTemporalLevels(const QelVideoDqTable* table) {
  return table == nullptr ? 0 : table->numTemporalLevels;
}

QelInt QelVideoDqTableGetListSize(const QelVideoDqTable* table, QelInt level) {
  const QelVideoDqList* list = Level(table, level);
  return list == nullptr ? 0 : list->size;
}

QelInt QelVideoDqTableFind(const QelVideoDqTable* table, QelInt level, QelInt id) {
  const QelVideoDqList* list = Level(table, level);
  return list == nullptr ? -1 : QelVideoDqListFind(list, id);
}

QelInt QelVideoDqTableGet(const QelVideoDqTable* table, QelInt level, QelInt i) {
  const QelVideoDqList* list = Level(table, level);
  return list == nullptr ? -1 : QelVideoDqListGet(list, i);
}

QelUint QelVideoQualityFromQp(QelUint qp) { return Quality(qp, 18, 23, 33); }

QelUint QelVideoQualityFromQpVariant(QelUint qp) { return Quality(qp, 19, 24, 34); }
