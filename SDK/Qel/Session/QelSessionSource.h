// One participant's conference information: its id in the conference, its
// URI and display name, its media sources and four flags.
#pragma once

#include "Model/QelSourceDescription.h"

struct QelSessionSource {
  QelString id;  // never empty
  QelString uri;
  QelString displayName;
  QelVector_QelSourceDescription sources;
  QelUint8 isLocal;  // the participant is the local endpoint itself
  QelUint8 recording;
  QelUint8 hidden;
  QelUint8 selectable;
};

// Null for an empty or null id and without memory. Flags 0, 0, 0, 1.
QelSessionSource* QelSessionSourceConstruct(QelSessionSource* source, const char* id, QelAllocator* allocator);
QelSessionSource* QelSessionSourceConstructCopy(QelSessionSource* source, const QelSessionSource* other);
QelSessionSource* QelSessionSourceAssign(QelSessionSource* source, const QelSessionSource* other);
void QelSessionSourceDestruct(QelSessionSource* source);

QEL_VECTOR_DECLARE(QelSessionSource)
// Same length and pairwise equal ids, in order.
QelBool QelVector_QelSessionSourceEqualIds(const QelVector_QelSessionSource* a, const QelVector_QelSessionSource* b);
