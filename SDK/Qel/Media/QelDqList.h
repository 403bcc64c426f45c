// The DQ layers of a scalable H.264 stream per temporal layer: for each of
// the 8 temporal layers, the DQ ids (dependency id x 16 + quality id) that
// its pictures carry, in increasing order. The lowest and the highest of
// temporal layer 0 are the first and the last layer of a complete TL0
// picture.
#pragma once

#include "Types/QelTypes.h"

#define QEL_DQLIST_TEMPORAL_LAYERS 8
#define QEL_DQLIST_MAX_DQ_IDS 128  // every DQ id fits below: dependency ids 0 to 7, quality ids 0 to 15
#define QEL_DQLIST_NO_DQ_ID 255

struct QelDqListTemporalLayer {
  QelUint8 dqCount;
  QelUint8 dqIds[QEL_DQLIST_MAX_DQ_IDS];  // the first dqCount are in use
};

struct QelDqList {
  QelUint8 temporalLayerCount;  // always QEL_DQLIST_TEMPORAL_LAYERS
  QelDqListTemporalLayer layers[QEL_DQLIST_TEMPORAL_LAYERS];
};

// Every temporal layer without DQ layers; null for a null list.
QelDqList* QelDqListConstruct(QelDqList* list);
// Holds nothing to free.
void QelDqListDestruct(QelDqList* list);
// The number of DQ layers of the temporal layer; 0 for a null list or a
// temporal layer out of range.
QelUint QelDqListGetDqCount(const QelDqList* list, QelUint temporalLayer);
// The DQ id at that position of the temporal layer; QEL_DQLIST_NO_DQ_ID for a
// null list, a temporal layer or a position out of range.
QelUint8 QelDqListGetDqId(const QelDqList* list, QelUint temporalLayer, QelUint position);
