#include "MediaSession/QelCodecRegistry.h"

#include "Os/QelOrderedDefine.h"
#include "Os/QelStringTraits.h"

QEL_PLAIN_ELEMENT(QelCodecRegistryEntry)
QEL_ORDERED_MAP_DEFINE(QelString, QelCodecRegistryEntry)

namespace {

// The entry of the name, made empty when the name is new; null without memory.
// The caller holds the lock.
QelCodecRegistryEntry* CodecRegistryEntryFor(QelCodecRegistry* registry, const QelString* name) {
  QelPair_QelString__QelCodecRegistryEntry pair;
  pair.first = *name;  // borrowed: the map copies the key
  pair.second = QelCodecRegistryEntry{nullptr, nullptr, nullptr, nullptr};
  const auto result = QelOrderedMap_QelString__QelCodecRegistryEntryInsert(&registry->entries, &pair);
  if (result.first == QelOrderedMap_QelString__QelCodecRegistryEntryEnd(&registry->entries)) return nullptr;
  return &result.first->entry.second;
}

template <class Store>
void CodecRegistryRegister(QelCodecRegistry* registry, const char* name, Store store) {
  QelString key;
  if (QelStringConstructCStr(&key, name, registry->allocator) == nullptr) return;
  {
    qel::MutexLock lock(&registry->lock);
    QelCodecRegistryEntry* entry = CodecRegistryEntryFor(registry, &key);
    if (entry != nullptr) store(entry);
  }
  QelStringDestruct(&key);
}

// Null when the name is unknown; the caller holds the lock.
const QelCodecRegistryEntry* CodecRegistryFind(QelCodecRegistry* registry, const QelString* name) {
  auto* node = QelOrderedMap_QelString__QelCodecRegistryEntryFind(&registry->entries, name);
  if (node == QelOrderedMap_QelString__QelCodecRegistryEntryEnd(&registry->entries)) return nullptr;
  return &node->entry.second;
}

template <class Find>
auto CodecRegistryFindCStr(QelCodecRegistry* registry, const char* name, void** context, Find find) {
  QelString key;
  if (QelStringConstructCStr(&key, name, registry->allocator) == nullptr) return decltype(find(&key, context))();
  auto found = find(&key, context);
  QelStringDestruct(&key);
  return found;
}

}  // namespace

QelCodecRegistry* QelCodecRegistryConstruct(QelCodecRegistry* registry, QelAllocator* allocator) {
  if (registry == nullptr || allocator == nullptr) return nullptr;
  QelMutexConstruct(&registry->lock);
  QelOrderedMap_QelString__QelCodecRegistryEntryConstruct(&registry->entries, allocator);
  registry->allocator = allocator;
  return registry;
}

void QelCodecRegistryDestruct(QelCodecRegistry* registry) {
  QelOrderedMap_QelString__QelCodecRegistryEntryDestruct(&registry->entries);
  QelMutexDestruct(&registry->lock);
}

void QelCodecRegistryRegisterEncoder(QelCodecRegistry* registry, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* context) {
  CodecRegistryRegister(registry, name, [&](QelCodecRegistryEntry* entry) {
    entry->encoderClass = encoderClass;
    entry->encoderContext = context;
  });
}

void QelCodecRegistryRegisterDecoder(QelCodecRegistry* registry, const char* name,
                                     const QelDecoderPlugInFunctions* decoderClass, void* context) {
  CodecRegistryRegister(registry, name, [&](QelCodecRegistryEntry* entry) {
    entry->decoderClass = decoderClass;
    entry->decoderContext = context;
  });
}

const QelEncoderPlugInFunctions* QelCodecRegistryFindEncoder(QelCodecRegistry* registry, const QelString* name,
                                                             void** context) {
  qel::MutexLock lock(&registry->lock);
  const QelCodecRegistryEntry* entry = CodecRegistryFind(registry, name);
  if (entry == nullptr || entry->encoderClass == nullptr) return nullptr;
  *context = entry->encoderContext;
  return entry->encoderClass;
}

const QelDecoderPlugInFunctions* QelCodecRegistryFindDecoder(QelCodecRegistry* registry, const QelString* name,
                                                             void** context) {
  qel::MutexLock lock(&registry->lock);
  const QelCodecRegistryEntry* entry = CodecRegistryFind(registry, name);
  if (entry == nullptr || entry->decoderClass == nullptr) return nullptr;
  *context = entry->decoderContext;
  return entry->decoderClass;
}

const QelEncoderPlugInFunctions* QelCodecRegistryFindEncoderCStr(QelCodecRegistry* registry, const char* name,
                                                                 void** context) {
  return CodecRegistryFindCStr(registry, name, context, [registry](const QelString* key, void** out) {
    return QelCodecRegistryFindEncoder(registry, key, out);
  });
}

const QelDecoderPlugInFunctions* QelCodecRegistryFindDecoderCStr(QelCodecRegistry* registry, const char* name,
                                                                 void** context) {
  return CodecRegistryFindCStr(registry, name, context, [registry](const QelString* key, void** out) {
    return QelCodecRegistryFindDecoder(registry, key, out);
  });
}
