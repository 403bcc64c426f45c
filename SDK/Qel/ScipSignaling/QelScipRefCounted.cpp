#include "ScipSignaling/QelScipRefCounted.h"

void QelScipRefCountedConstruct(QelScipRefCounted* object, QelScipRefCountedDestroy destroy) {
  object->referenceCount = 1;
  object->destroy = destroy;
}

void QelScipRefCountedAddReference(QelScipRefCounted* object) {
  __atomic_add_fetch(&object->referenceCount, 1, __ATOMIC_RELAXED);
}

void QelScipRefCountedRelease(QelScipRefCounted* object) {
  if (__atomic_sub_fetch(&object->referenceCount, 1, __ATOMIC_ACQ_REL) == 0) object->destroy(object);
}
