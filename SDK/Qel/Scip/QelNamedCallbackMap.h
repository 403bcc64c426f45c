// The names-to-callbacks table of conference participants under the names
// the signalling code uses. It is the foundation's named-handler map (same
// record, same layout, one implementation); this header adds the value
// record's own operations and spells the map and its bucket vector as
// callback maps.
#pragma once

#include "Os/QelNamedHandlerMap.h"

typedef QelNamedHandlerCallback QelNamedCallbackFunction;
typedef QelNamedHandler QelNamedCallback;
typedef QelUnorderedBucket_QelString__QelNamedHandler QelUnorderedBucket_QelString__QelNamedCallback;
typedef QelVector_QelUnorderedBucket_QelString__QelNamedHandler
    QelVector_QelUnorderedBucket_QelString__QelNamedCallback;
typedef QelList_QelPair_QelString__QelNamedHandler QelList_QelPair_QelString__QelNamedCallback;
typedef QelUnordered_QelString__QelNamedHandler QelUnordered_QelString__QelNamedCallback;

// The name is built with the allocator; null, with the other fields untouched,
// when it cannot be.
QelNamedCallback* QelNamedCallbackConstruct(QelNamedCallback* callback, const char* name,
                                            QelNamedCallbackFunction function, void* userData, QelAllocator* allocator);
QelNamedCallback* QelNamedCallbackConstructCopy(QelNamedCallback* callback, const QelNamedCallback* source);
QelNamedCallback* QelNamedCallbackAssign(QelNamedCallback* callback, const QelNamedCallback* source);
// Same name, same function and same user data; allocators are not compared.
QelBool QelNamedCallbackEqual(const QelNamedCallback* callback, const QelNamedCallback* other);
void QelNamedCallbackDestruct(QelNamedCallback* callback);

#define QEL_NAMED_CALLBACK_ALIAS_(prefix, operation) \
  inline constexpr auto& prefix##Callback##operation = prefix##Handler##operation;

#define QEL_NAMED_CALLBACK_MAP_ALIAS_(operation) QEL_NAMED_CALLBACK_ALIAS_(QelUnordered_QelString__QelNamed, operation)
QEL_NAMED_CALLBACK_MAP_ALIAS_(ConstructDefault)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Construct)
QEL_NAMED_CALLBACK_MAP_ALIAS_(ConstructCopy)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Destruct)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Assign)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Swap)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Find)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Insert)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Erase)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Rehash)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Begin)
QEL_NAMED_CALLBACK_MAP_ALIAS_(BeginConst)
QEL_NAMED_CALLBACK_MAP_ALIAS_(End)
QEL_NAMED_CALLBACK_MAP_ALIAS_(EndConst)
QEL_NAMED_CALLBACK_MAP_ALIAS_(Size)
QEL_NAMED_CALLBACK_MAP_ALIAS_(MaxSize)
QEL_NAMED_CALLBACK_MAP_ALIAS_(IsEmpty)
#undef QEL_NAMED_CALLBACK_MAP_ALIAS_

#define QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(operation) \
  QEL_NAMED_CALLBACK_ALIAS_(QelVector_QelUnorderedBucket_QelString__QelNamed, operation)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(ConstructN)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(ConstructRange)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(ConstructCopy)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Destruct)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Assign)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Swap)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Reserve)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Insert)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(InsertN)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(InsertRange)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Erase)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(EraseRange)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Clear)
QEL_NAMED_CALLBACK_BUCKETS_ALIAS_(Resize)
#undef QEL_NAMED_CALLBACK_BUCKETS_ALIAS_
#undef QEL_NAMED_CALLBACK_ALIAS_
