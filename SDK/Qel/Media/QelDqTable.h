// The layers that a received packet says are absent from the stream (the
// layer ids of its layers-not-present message), kept beside the packet so
// that its DQ layers can be worked out without those layers.
#pragma once

#include "Types/QelTypes.h"

#define QEL_DQTABLE_MAX_LAYERS 192

struct QelDqTable {
  QelUint16 count;  // layer ids in use; a larger count reads as the maximum
  QelUint16 layerIds[QEL_DQTABLE_MAX_LAYERS];
};

// Copies the count and the layer ids in use.
QelDqTable* QelDqTableCopy(QelDqTable* table, const QelDqTable* source);
// Holds nothing to free.
void QelDqTableDestruct(QelDqTable* table);
// The number of layer ids in use (the count, at most QEL_DQTABLE_MAX_LAYERS).
QelSizeT QelDqTableGetCount(const QelDqTable* table);
// Whether the layer id is one of the ids in use.
QelBool QelDqTableContains(const QelDqTable* table, QelUint16 layerId);
