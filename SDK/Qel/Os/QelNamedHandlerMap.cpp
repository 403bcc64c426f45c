#include "Os/QelNamedHandlerMap.h"

#include "Os/QelStringTraits.h"
#include "Os/QelTemporaryString.h"
#include "Os/QelUnorderedDefine.h"

// A copy of a handler has its own name, bound to the allocator of the name
// it copies.
template <>
struct qel::ElementTraits<QelNamedHandler> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelNamedHandler* destination, const QelNamedHandler* source) {
    if (QelStringConstructCopy(&destination->name, &source->name) == nullptr) return false;
    CopyFields(destination, source);
    return true;
  }
  static bool Assign(QelNamedHandler* destination, const QelNamedHandler* source) {
    if (QelStringAssign(&destination->name, &source->name) == nullptr) return false;
    CopyFields(destination, source);
    return true;
  }
  static void Destruct(QelNamedHandler* handler) { QelStringDestruct(&handler->name); }
  static void CopyFields(QelNamedHandler* destination, const QelNamedHandler* source) {
    destination->userData = source->userData;
    destination->callback = source->callback;
    destination->allocator = source->allocator;
  }
};

QEL_UNORDERED_DEFINE(QelString, QelNamedHandler)

namespace {

using Map = QelUnordered_QelString__QelNamedHandler;
using Node = QelListNode_QelPair_QelString__QelNamedHandler;

constexpr QelInt kDone = 0;
constexpr QelInt kPresent = 1;
constexpr QelInt kNotDone = 2;

// The node of the name, or null; `failed` is returned when the look-up key
// cannot be made.
template <class Result, class Use>
Result WithNode(Map* map, const char* name, Result failed, Use use) {
  return qel::WithTemporaryString(name, map->nodes.allocator, failed, [&](const QelString* key) {
    Node* node = QelUnordered_QelString__QelNamedHandlerFind(map, key);
    return use(key, node != QelUnordered_QelString__QelNamedHandlerEnd(map) ? node : nullptr);
  });
}

}  // namespace

Map* QelUnordered_QelString__QelNamedHandlerConstructDefault(Map* map, QelAllocator* bucketAllocator,
                                                             QelAllocator* nodeAllocator) {
  return QelUnordered_QelString__QelNamedHandlerConstruct(map, &QelStringHash, 0, bucketAllocator, nodeAllocator);
}

QelInt QelNamedHandlerMapAdd(Map* map, const char* name, QelNamedHandlerCallback callback, void* userData) {
  return WithNode(map, name, kNotDone, [&](const QelString* key, Node* node) {
    if (node != nullptr) return kPresent;
    // The insertion copies the key and the handler, name included.
    const QelPair_QelString__QelNamedHandler entry{*key, {*key, userData, callback, map->nodes.allocator}};
    return QelUnordered_QelString__QelNamedHandlerInsert(map, &entry).second ? kDone : kNotDone;
  });
}

// The entry keeps its place and its name, so nothing is allocated and nothing
// can be lost half-way.
QelInt QelNamedHandlerMapReplace(Map* map, const char* name, QelNamedHandlerCallback callback, void* userData) {
  return WithNode(map, name, kNotDone, [&](const QelString*, Node* node) {
    if (node == nullptr) return kNotDone;
    QelNamedHandler& handler = node->element.second;
    handler.callback = callback;
    handler.userData = userData;
    handler.allocator = map->nodes.allocator;
    return kDone;
  });
}

QelInt QelNamedHandlerMapRemove(Map* map, const char* name) {
  return WithNode(map, name, kNotDone, [&](const QelString*, Node* node) {
    if (node == nullptr) return kNotDone;
    QelUnordered_QelString__QelNamedHandlerErase(map, node);
    return kDone;
  });
}

QelBool QelNamedHandlerMapInvoke(Map* map, const char* name, QelUint first, QelUint second, void* context) {
  return WithNode(map, name, false, [&](const QelString*, Node* node) {
    if (node == nullptr) return false;
    const QelNamedHandler& handler = node->element.second;
    if (handler.callback == nullptr) return true;
    return handler.callback(QelStringCStr(&handler.name), first, second, handler.userData, context);
  });
}

QelBool QelNamedHandlerMapGetNames(Map* map, QelVector_QelString* names) {
  for (Node* node = QelUnordered_QelString__QelNamedHandlerBegin(map);
       node != QelUnordered_QelString__QelNamedHandlerEnd(map);
       node = QelUnordered_QelString__QelNamedHandlerNext(node)) {
    QelVector_QelStringPushBack(names, &node->element.second.name);
  }
  return true;
}
