// The scalability information SEI of a scalable H.264 stream as packet
// tracking needs it: which layers (temporal, dependency and quality ids) the
// stream announces. The model keeps a copy of the last one received and
// answers which DQ layers each temporal layer carries.
#pragma once

#include "Media/QelDqList.h"
#include "Media/QelDqTable.h"
#include "Os/QelAllocator.h"

#define QEL_SSEI_MAX_LAYERS 192

// One announced layer.
struct QelSseiLayer {
  QelUint16 layerId;
  QelUint8 temporalId;    // 0 to 7
  QelUint8 dependencyId;  // 0 to 7
  QelUint8 qualityId;     // 0 to 15
};

// A received scalability SEI, filled by the SEI reader of the decoder.
struct QelSsei {
  QelAllocator* allocator;  // the model's copy takes its storage from it
  QelUint16 layerCount;     // at most QEL_SSEI_MAX_LAYERS
  QelSseiLayer layers[QEL_SSEI_MAX_LAYERS];
};

struct QelSseiModel {
  QelAllocator* allocator;
  QelSseiLayer* layers;
  QelSizeT layerCount;
};

// The model as a copy of the SEI, with the SEI's allocator; null, nothing
// built, when the SEI announces more than QEL_SSEI_MAX_LAYERS layers or
// memory runs out.
QelSseiModel* QelSseiModelConstructFromSsei(QelSseiModel* model, const QelSsei* ssei);
// Replaces the model's layers with the SEI's; null, model unchanged, when
// the SEI announces too many layers or memory runs out.
QelSseiModel* QelSseiModelAssignSsei(QelSseiModel* model, const QelSsei* ssei);
// Drops the model's layers and gives their storage back; the model is then
// built again with QelSseiModelConstructFromSsei.
void QelSseiModelReset(QelSseiModel* model);
// Fills the list with the DQ layers of every temporal layer, leaving out the
// layers that the packet's table names (when a table is given). False, list
// unspecified, when a layer's ids are out of range.
QelBool QelSseiModelGetDqList(const QelSseiModel* model, const QelDqTable* table, QelDqList* list);
