// Helpers of the scalable H.264 decoder and its packet tracker: per temporal
// level, the list of layer identifiers (dependency_id * 16 + quality_id) in
// use, and the quality level 1 to 4 of a quantiser value. Every operation
// accepts a null list or table: counts read 0, look-ups give -1 and
// constructors return null.
#pragma once

#include "Types/QelTypes.h"

constexpr QelSizeT QEL_VIDEO_DQ_MAX_IDS = 128;
constexpr QelSizeT QEL_VIDEO_DQ_MAX_TEMPORAL_LEVELS = 8;

// All 8-bit fields: the record has no padding.
struct QelVideoDqList {
  QelInt8 size;  // identifiers in use
  QelInt8 ids[QEL_VIDEO_DQ_MAX_IDS];
  QelInt8 numDependencyLayers;
  QelInt8 numQualityLayers;
};

struct QelVideoDqTable {
  QelInt8 numTemporalLevels;
  QelVideoDqList lists[QEL_VIDEO_DQ_MAX_TEMPORAL_LEVELS];  // level 0 first
};

// All zero but size 1, one dependency and one quality layer: the single
// identifier 0.
QelVideoDqList* QelVideoDqListConstruct(QelVideoDqList* list);
QelVideoDqList* QelVideoDqListConstructCopy(QelVideoDqList* list, const QelVideoDqList* other);
QelVideoDqList* QelVideoDqListAssign(QelVideoDqList* list, const QelVideoDqList* other);
void QelVideoDqListDestruct(QelVideoDqList* list);
QelInt QelVideoDqListGetSize(const QelVideoDqList* list);
QelInt QelVideoDqListGetNumDependencyLayers(const QelVideoDqList* list);
QelInt QelVideoDqListGetNumQualityLayers(const QelVideoDqList* list);
// The first index below the size holding id, else -1.
QelInt QelVideoDqListFind(const QelVideoDqList* list, QelInt id);
// Identifier i when 0 <= i < size, else -1.
QelInt QelVideoDqListGet(const QelVideoDqList* list, QelInt i);

// 8 temporal levels, each list constructed as above.
QelVideoDqTable* QelVideoDqTableConstruct(QelVideoDqTable* table);
QelVideoDqTable* QelVideoDqTableConstructCopy(QelVideoDqTable* table, const QelVideoDqTable* other);
QelVideoDqTable* QelVideoDqTableAssign(QelVideoDqTable* table, const QelVideoDqTable* other);
void QelVideoDqTableDestruct(QelVideoDqTable* table);
QelInt QelVideoDqTableGetNumTemporalLevels(const QelVideoDqTable* table);
// 0 when the level is out of range.
QelInt QelVideoDqTableGetListSize(const QelVideoDqTable* table, QelInt level);
// -1 when the level is out of range.
QelInt QelVideoDqTableFind(const QelVideoDqTable* table, QelInt level, QelInt id);
QelInt QelVideoDqTableGet(const QelVideoDqTable* table, QelInt level, QelInt i);

// 4 below 18, 3 below 23, 2 below 33, else 1.
QelUint QelVideoQualityFromQp(QelUint qp);
// The same with the limits 19, 24 and 34.
QelUint QelVideoQualityFromQpVariant(QelUint qp);
