// A set of names over the string-keyed hash map: the values stay null and
// only the keys matter. Names are taken as C texts and copied with the map's
// node allocator. Add, Replace and Remove answer 0 when done, 1 (Add only)
// when the name is already present, and 2 otherwise: no such name, or memory
// ran out.
#pragma once

#include "Os/QelStringMap.h"

// QelStringHash, 2 buckets; null when the buckets cannot be had.
QelUnordered_QelString__QelVoidPtr* QelNameSetConstruct(QelUnordered_QelString__QelVoidPtr* set,
                                                        QelAllocator* bucketAllocator, QelAllocator* nodeAllocator);
void QelNameSetDestruct(QelUnordered_QelString__QelVoidPtr* set);
QelBool QelNameSetContains(QelUnordered_QelString__QelVoidPtr* set, const char* name);
QelInt QelNameSetAdd(QelUnordered_QelString__QelVoidPtr* set, const char* name);
// 0 when the name is present (it stays as it is), 2 when it is not (it is not added).
QelInt QelNameSetReplace(QelUnordered_QelString__QelVoidPtr* set, const char* name);
QelInt QelNameSetRemove(QelUnordered_QelString__QelVoidPtr* set, const char* name);
