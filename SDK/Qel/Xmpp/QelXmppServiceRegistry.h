// A locked map from a key text to a reference-counted object, as the service
// keeps its room memberships (by bare room address) and its call sessions (by
// session id). Every stored object begins with its QelRefCount; the map holds
// one reference on each.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelMutex.h"
#include "Os/QelRefCount.h"
#include "Os/QelStringMap.h"
#include "Types/QelTypes.h"

struct QelXmppServiceRegistry {
  QelMutex lock;
  QelUnordered_QelString__QelVoidPtr entries;
  QelAllocator* allocator;
};

QelXmppServiceRegistry* QelXmppServiceRegistryConstruct(QelXmppServiceRegistry* registry, QelAllocator* allocator);
// Frees the nodes only: the references were given back by Clear or Unregister.
void QelXmppServiceRegistryDestruct(QelXmppServiceRegistry* registry);
// Inserts unless the key is present; on insertion takes one reference.
QelBool QelXmppServiceRegistryRegister(QelXmppServiceRegistry* registry, const char* key, QelRefCount* object);
// Erases the entry only when the key maps to this very object, so a newer
// registration under the same key survives a late unregistration.
void QelXmppServiceRegistryUnregister(QelXmppServiceRegistry* registry, const char* key, QelRefCount* object);
// The object with one more reference for the caller, or NULL.
QelRefCount* QelXmppServiceRegistryFind(QelXmppServiceRegistry* registry, const char* key);
// Appends every stored object to `out`, each with one more reference for
// the caller; false (nothing appended) when memory runs out.
QelBool QelXmppServiceRegistryCollect(QelXmppServiceRegistry* registry, QelVector_QelVoidPtr* out);
// Gives back every reference the map holds and empties it.
void QelXmppServiceRegistryClear(QelXmppServiceRegistry* registry);
