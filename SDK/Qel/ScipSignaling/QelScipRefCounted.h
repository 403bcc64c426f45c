// The reference count every SCIP object that embeds a dialog opens with: the
// stack's dialog map, the pending commands and the embedding code each hold
// one reference, and the last release destroys the object.
#pragma once

#include "Types/QelTypes.h"

struct QelScipRefCounted;

typedef void (*QelScipRefCountedDestroy)(QelScipRefCounted* object);

struct QelScipRefCounted {
  QelInt referenceCount;  // changed atomically
  QelScipRefCountedDestroy destroy;
};

// Count 1, held by the creator.
void QelScipRefCountedConstruct(QelScipRefCounted* object, QelScipRefCountedDestroy destroy);
void QelScipRefCountedAddReference(QelScipRefCounted* object);
void QelScipRefCountedRelease(QelScipRefCounted* object);
