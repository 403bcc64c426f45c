#include "Scip/QelNamedCallbackMap.h"

namespace {

void CopyFields(QelNamedCallback* callback, const QelNamedCallback* source) {
  callback->userData = source->userData;
  callback->callback = source->callback;
  callback->allocator = source->allocator;
}

}  // namespace

QelNamedCallback* QelNamedCallbackConstruct(QelNamedCallback* callback, const char* name,
                                            QelNamedCallbackFunction function, void* userData,
                                            QelAllocator* allocator) {
  if (QelStringConstructCStr(&callback->name, name, allocator) == nullptr) return nullptr;
  callback->userData = userData;
  callback->callback = function;
  callback->allocator = allocator;
  return callback;
}

QelNamedCallback* QelNamedCallbackConstructCopy(QelNamedCallback* callback, const QelNamedCallback* source) {
  if (QelStringConstructCopy(&callback->name, &source->name) == nullptr) return nullptr;
  CopyFields(callback, source);
  return callback;
}

QelNamedCallback* QelNamedCallbackAssign(QelNamedCallback* callback, const QelNamedCallback* source) {
  if (QelStringAssign(&callback->name, &source->name) == nullptr) return nullptr;
  CopyFields(callback, source);
  return callback;
}

QelBool QelNamedCallbackEqual(const QelNamedCallback* callback, const QelNamedCallback* other) {
  return QelStringEqual(&callback->name, &other->name) && callback->callback == other->callback &&
         callback->userData == other->userData;
}

void QelNamedCallbackDestruct(QelNamedCallback* callback) { QelStringDestruct(&callback->name); }
