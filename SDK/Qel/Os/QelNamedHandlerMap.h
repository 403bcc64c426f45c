// Maps from names to callbacks: a caller invokes a handler by name with two
// 32-bit arguments and a context. Names are taken as C texts; the map owns
// copies of them. Construct with ConstructDefault (QelStringHash, 2 buckets).
//
// Add, Replace and Remove answer 0 when done, 1 (Add only) when the name is
// already present, and 2 otherwise: no such name, or memory ran out.
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelUnordered.h"

typedef QelBool (*QelNamedHandlerCallback)(const char* name, QelUint first, QelUint second, void* userData,
                                           void* context);

struct QelNamedHandler {
  QelString name;
  void* userData;
  QelNamedHandlerCallback callback;
  QelAllocator* allocator;  // the map's node allocator when the handler was added
};

QEL_PAIR_DECLARE(QelString, QelNamedHandler)
QEL_LIST_DECLARE(QelPair_QelString__QelNamedHandler)
QEL_UNORDERED_DECLARE(QelString, QelNamedHandler)

QelUnordered_QelString__QelNamedHandler* QelUnordered_QelString__QelNamedHandlerConstructDefault(
    QelUnordered_QelString__QelNamedHandler* map, QelAllocator* bucketAllocator, QelAllocator* nodeAllocator);

QelInt QelNamedHandlerMapAdd(QelUnordered_QelString__QelNamedHandler* map, const char* name,
                             QelNamedHandlerCallback callback, void* userData);
// Gives a present name a new callback and user data, in place.
QelInt QelNamedHandlerMapReplace(QelUnordered_QelString__QelNamedHandler* map, const char* name,
                                 QelNamedHandlerCallback callback, void* userData);
QelInt QelNamedHandlerMapRemove(QelUnordered_QelString__QelNamedHandler* map, const char* name);
// False when no handler has the name; true for a handler without a callback;
// otherwise the callback's result.
QelBool QelNamedHandlerMapInvoke(QelUnordered_QelString__QelNamedHandler* map, const char* name, QelUint first,
                                 QelUint second, void* context);
// Appends every handler's name in iteration order; a failed append is
// skipped. True.
QelBool QelNamedHandlerMapGetNames(QelUnordered_QelString__QelNamedHandler* map, QelVector_QelString* names);
