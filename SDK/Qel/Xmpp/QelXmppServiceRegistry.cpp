#include "Xmpp/QelXmppServiceRegistry.h"

namespace {
constexpr QelSizeT kQelXmppServiceRegistryBuckets = 16;
}  // namespace

QelXmppServiceRegistry* QelXmppServiceRegistryConstruct(QelXmppServiceRegistry* registry, QelAllocator* allocator) {
  if (QelMutexConstruct(&registry->lock) == nullptr) return nullptr;
  if (QelUnordered_QelString__QelVoidPtrConstruct(&registry->entries, QelStringHash, kQelXmppServiceRegistryBuckets,
                                                  allocator, allocator) == nullptr) {
    QelMutexDestruct(&registry->lock);
    return nullptr;
  }
  registry->allocator = allocator;
  return registry;
}

void QelXmppServiceRegistryDestruct(QelXmppServiceRegistry* registry) {
  QelUnordered_QelString__QelVoidPtrDestruct(&registry->entries);
  QelMutexDestruct(&registry->lock);
}

QelBool QelXmppServiceRegistryRegister(QelXmppServiceRegistry* registry, const char* key, QelRefCount* object) {
  QelPair_QelString__QelVoidPtr pair;
  if (QelStringConstructCStr(&pair.first, key, registry->allocator) == nullptr) return false;
  pair.second = object;
  QelMutexLock(&registry->lock);
  const bool inserted = QelUnordered_QelString__QelVoidPtrInsert(&registry->entries, &pair).second;
  if (inserted) QelRefCountIncrement(object);
  QelMutexUnlock(&registry->lock);
  QelStringDestruct(&pair.first);
  return inserted;
}

void QelXmppServiceRegistryUnregister(QelXmppServiceRegistry* registry, const char* key, QelRefCount* object) {
  QelString text;
  if (QelStringConstructCStr(&text, key, registry->allocator) == nullptr) return;
  bool removed = false;
  QelMutexLock(&registry->lock);
  auto* node = QelUnordered_QelString__QelVoidPtrFind(&registry->entries, &text);
  if (node != QelUnordered_QelString__QelVoidPtrEnd(&registry->entries) && node->element.second == object) {
    QelUnordered_QelString__QelVoidPtrErase(&registry->entries, node);
    removed = true;
  }
  QelMutexUnlock(&registry->lock);
  QelStringDestruct(&text);
  // Released outside the lock: the last release may unregister other objects.
  if (removed) QelRefCountDecrement(object);
}

QelRefCount* QelXmppServiceRegistryFind(QelXmppServiceRegistry* registry, const char* key) {
  QelString text;
  if (QelStringConstructCStr(&text, key, registry->allocator) == nullptr) return nullptr;
  QelRefCount* object = nullptr;
  QelMutexLock(&registry->lock);
  auto* node = QelUnordered_QelString__QelVoidPtrFind(&registry->entries, &text);
  if (node != QelUnordered_QelString__QelVoidPtrEnd(&registry->entries)) {
    object = static_cast<QelRefCount*>(node->element.second);
    QelRefCountIncrement(object);
  }
  QelMutexUnlock(&registry->lock);
  QelStringDestruct(&text);
  return object;
}

QelBool QelXmppServiceRegistryCollect(QelXmppServiceRegistry* registry, QelVector_QelVoidPtr* out) {
  const QelSizeT before = static_cast<QelSizeT>(out->end - out->begin);
  bool kept = true;
  QelMutexLock(&registry->lock);
  for (auto* node = QelUnordered_QelString__QelVoidPtrBegin(&registry->entries);
       kept && node != QelUnordered_QelString__QelVoidPtrEnd(&registry->entries);
       node = QelUnordered_QelString__QelVoidPtrNext(node)) {
    kept = QelVector_QelVoidPtrPushBack(out, &node->element.second);
    if (kept) QelRefCountIncrement(static_cast<QelRefCount*>(node->element.second));
  }
  QelMutexUnlock(&registry->lock);
  if (kept) return true;
  // Given back outside the lock: a last release may unregister its object.
  while (static_cast<QelSizeT>(out->end - out->begin) > before) {
    QelRefCountDecrement(static_cast<QelRefCount*>(out->end[-1]));
    QelVector_QelVoidPtrPopBack(out);
  }
  return false;
}

void QelXmppServiceRegistryClear(QelXmppServiceRegistry* registry) {
  // Swapped out under the lock and released after it, so a destroyed object
  // may unregister itself without deadlocking.
  QelUnordered_QelString__QelVoidPtr taken;
  if (QelUnordered_QelString__QelVoidPtrConstruct(&taken, QelStringHash, kQelXmppServiceRegistryBuckets,
                                                  registry->allocator, registry->allocator) == nullptr)
    return;
  QelMutexLock(&registry->lock);
  (void)QelUnordered_QelString__QelVoidPtrSwap(&registry->entries, &taken);
  QelMutexUnlock(&registry->lock);
  for (auto* node = QelUnordered_QelString__QelVoidPtrBegin(&taken);
       node != QelUnordered_QelString__QelVoidPtrEnd(&taken); node = QelUnordered_QelString__QelVoidPtrNext(node))
    QelRefCountDecrement(static_cast<QelRefCount*>(node->element.second));
  QelUnordered_QelString__QelVoidPtrDestruct(&taken);
}
