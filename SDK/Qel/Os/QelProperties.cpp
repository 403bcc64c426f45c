// The bag as a whole: lifetime, copies, names, listeners, and the map that
// holds its entries.
#include "Os/QelProperties.h"

#include "Os/Private/QelPropertiesPrivate.h"
#include "Os/QelOrderedDefine.h"
#include "Os/QelPropertyValueTraits.h"
#include "Os/QelStringTraits.h"

#include <algorithm>

QEL_PAIR_ELEMENT(QelString, QelPropertyValue)
QEL_ORDERED_MAP_DEFINE(QelString, QelPropertyValue)

namespace {

using Listeners = QelVector_QelPropertiesListener;
using PropertiesNode = QelOrderedMapNode_QelString__QelPropertyValue;
using PairTraits = qel::ElementTraits<QelPair_QelString__QelPropertyValue>;

void SilenceEntries(QelOrderedMap_QelString__QelPropertyValue* entries) {
  PropertiesNode* end = QelOrderedMap_QelString__QelPropertyValueEnd(entries);
  for (PropertiesNode* node = QelOrderedMap_QelString__QelPropertyValueBegin(entries); node != end;
       node = QelOrderedMap_QelString__QelPropertyValueNext(node)) {
    qel::SilencePropertyValue(&node->entry.second);
  }
}

}  // namespace

QelPair_QelString__QelPropertyValue* QelPair_QelString__QelPropertyValueConstruct(
    QelPair_QelString__QelPropertyValue* pair, const QelString* key, const QelPropertyValue* value) {
  if (QelStringConstructCopy(&pair->first, key) == nullptr) return nullptr;
  if (QelPropertyValueConstructCopy(&pair->second, value) != nullptr) return pair;
  QelStringDestruct(&pair->first);
  return nullptr;
}

QelPair_QelString__QelPropertyValue* QelPair_QelString__QelPropertyValueConstructCopy(
    QelPair_QelString__QelPropertyValue* pair, const QelPair_QelString__QelPropertyValue* source) {
  return PairTraits::ConstructCopy(pair, source) ? pair : nullptr;
}

void QelPair_QelString__QelPropertyValueDestruct(QelPair_QelString__QelPropertyValue* pair) {
  PairTraits::Destruct(pair);
}

// ------------------------------------------------------------- lifetime

QelProperties* QelPropertiesConstruct(QelProperties* properties, QelAllocator* allocator) {
  if (QelMutexConstruct(&properties->lock) == nullptr) return nullptr;
  QelOrderedMap_QelString__QelPropertyValueConstruct(&properties->entries, allocator);
  QelVector_QelPropertiesListenerConstructDefault(&properties->listeners, allocator);
  return properties;
}

QelProperties* QelPropertiesConstructCopy(QelProperties* properties, const QelProperties* source) {
  if (QelMutexConstruct(&properties->lock) == nullptr) return nullptr;
  if (QelOrderedMap_QelString__QelPropertyValueConstructCopy(&properties->entries, &source->entries) != nullptr) {
    if (QelVector_QelPropertiesListenerConstructCopy(&properties->listeners, &source->listeners) != nullptr) {
      return properties;
    }
    QelOrderedMap_QelString__QelPropertyValueDestruct(&properties->entries);
  }
  QelMutexDestruct(&properties->lock);
  return nullptr;
}

void QelPropertiesDestruct(QelProperties* properties) {
  // Each entry leaves through a removal, so that listeners hear of it. The
  // name is copied because the removal destroys the key; when the copy or the
  // removal fails, the remaining entries go with the map, unannounced. Keys
  // never hold an unescaped '.', so each names exactly its own entry.
  while (!QelOrderedMap_QelString__QelPropertyValueIsEmpty(&properties->entries)) {
    QelString name;
    if (QelStringConstructCopy(
            &name, &QelOrderedMap_QelString__QelPropertyValueFront(&properties->entries)->entry.first) == nullptr) {
      break;
    }
    const QelBool removed = QelPropertiesRemoveValueStr(properties, &name);
    QelStringDestruct(&name);
    if (!removed) break;
  }
  QelOrderedMap_QelString__QelPropertyValueDestruct(&properties->entries);
  QelVector_QelPropertiesListenerDestruct(&properties->listeners);
  QelMutexDestruct(&properties->lock);
}

QelProperties* QelPropertiesAssign(QelProperties* properties, const QelProperties* source) {
  if (properties == source) return properties;
  qel::MutexLock lock(&properties->lock);
  // Both copies are made before anything changes, so the source may be one
  // of the bags that the old entries hold.
  QelAllocator* allocator = QelPropertiesGetAllocator(properties);
  QelOrderedMap_QelString__QelPropertyValue entries;
  QelOrderedMap_QelString__QelPropertyValueConstruct(&entries, allocator);
  if (QelOrderedMap_QelString__QelPropertyValueAssign(&entries, &source->entries) == nullptr) return nullptr;
  Listeners listeners;
  if (QelVector_QelPropertiesListenerConstructRange(&listeners, source->listeners.begin, source->listeners.end,
                                                    properties->listeners.allocator) == nullptr) {
    QelOrderedMap_QelString__QelPropertyValueDestruct(&entries);
    return nullptr;
  }
  // Same allocators: the swaps exchange the storage and cannot fail.
  QelOrderedMap_QelString__QelPropertyValueSwap(&properties->entries, &entries);
  QelVector_QelPropertiesListenerSwap(&properties->listeners, &listeners);
  SilenceEntries(&entries);
  QelOrderedMap_QelString__QelPropertyValueDestruct(&entries);
  QelVector_QelPropertiesListenerDestruct(&listeners);
  return properties;
}

QelBool QelPropertiesEqual(const QelProperties*, const QelProperties*) { return false; }

QelAllocator* QelPropertiesGetAllocator(const QelProperties* properties) {
  return QelOrderedMap_QelString__QelPropertyValueGetAllocator(&properties->entries);
}

QelBool QelPropertiesGetNames(QelProperties* properties, QelVector_QelString* names) {
  qel::MutexLock lock(&properties->lock);
  const PropertiesNode* end = QelOrderedMap_QelString__QelPropertyValueEndConst(&properties->entries);
  for (const PropertiesNode* node = QelOrderedMap_QelString__QelPropertyValueBeginConst(&properties->entries);
       node != end; node = QelOrderedMap_QelString__QelPropertyValueNext(node)) {
    if (!QelVector_QelStringPushBack(names, &node->entry.first)) {
      QelVector_QelStringClear(names);
      return false;
    }
  }
  return true;
}

QelString* QelPropertiesToJson(QelProperties* properties, QelString* output) {
  QelString text;
  QelStringConstructDefault(&text, QelPropertiesGetAllocator(properties));
  const bool written =
      qel::AppendPropertiesJson(properties, &text, 0) != nullptr && QelStringAssign(output, &text) != nullptr;
  QelStringDestruct(&text);
  return written ? output : nullptr;
}

// ------------------------------------------------------------ listeners

QelBool QelPropertiesAddListener(QelProperties* properties, const QelPropertiesListener* listener) {
  qel::MutexLock lock(&properties->lock);
  return QelVector_QelPropertiesListenerPushBack(&properties->listeners, listener);
}

QelBool QelPropertiesRemoveListener(QelProperties* properties, const QelPropertiesListener* listener) {
  qel::MutexLock lock(&properties->lock);
  Listeners* listeners = &properties->listeners;
  QelPropertiesListener* found = std::find_if(listeners->begin, listeners->end, [&](const QelPropertiesListener& l) {
    return QelPropertiesListenerEqual(&l, listener);
  });
  if (found == listeners->end) return false;
  // The found record moves to the back and is dropped there. Records hold no
  // pointers to themselves, so they move as plain bytes; shifting them by
  // assignment could fail on a name copy and cut the list short.
  std::rotate(found, found + 1, listeners->end);
  QelVector_QelPropertiesListenerPopBack(listeners);
  return true;
}

// -------------------------------------------------- bags held by values

namespace {

// A bag that `construct` builds in a block of `allocator`; null, with the
// block given back, when it cannot be built.
template <class Construct>
QelProperties* NewInBlock(QelAllocator* allocator, Construct construct) {
  auto* properties = static_cast<QelProperties*>(QelAllocatorAllocate(allocator, sizeof(QelProperties)));
  if (properties == nullptr) return nullptr;
  if (construct(properties) != nullptr) return properties;
  QelAllocatorDeallocate(allocator, properties, sizeof(QelProperties));
  return nullptr;
}

}  // namespace

QelProperties* qel::NewProperties(QelAllocator* allocator) {
  return NewInBlock(allocator,
                    [&](QelProperties* properties) { return QelPropertiesConstruct(properties, allocator); });
}

QelProperties* qel::NewPropertiesCopy(const QelProperties* source) {
  return NewInBlock(QelPropertiesGetAllocator(source),
                    [&](QelProperties* properties) { return QelPropertiesConstructCopy(properties, source); });
}

void qel::DeleteProperties(QelProperties* properties) {
  QelAllocator* allocator = QelPropertiesGetAllocator(properties);
  QelPropertiesDestruct(properties);
  QelAllocatorDeallocate(allocator, properties, sizeof(QelProperties));
}

void qel::SilenceProperties(QelProperties* properties) {
  QelVector_QelPropertiesListenerClear(&properties->listeners);
  SilenceEntries(&properties->entries);
}

void qel::SilencePropertyValue(QelPropertyValue* value) {
  if (value->type == QEL_PROPERTYVALUETYPE_Properties) {
    SilenceProperties(value->value.properties);
  } else if (value->type == QEL_PROPERTYVALUETYPE_Vector) {
    QelVector_QelPropertyValue* vector = &value->value.vector;
    for (QelPropertyValue* element = vector->begin; element != vector->end; ++element) SilencePropertyValue(element);
  }
}

void qel::DiscardProperties(QelProperties* properties) {
  SilenceProperties(properties);
  DeleteProperties(properties);
}

void qel::DiscardPropertyValue(QelPropertyValue* value) {
  SilencePropertyValue(value);
  QelPropertyValueDestruct(value);
}

void qel::AdoptProperties(QelPropertyValue* value, QelProperties* properties, QelBool writable) {
  value->writable = writable;
  value->type = QEL_PROPERTYVALUETYPE_Properties;
  value->value.properties = properties;
}

QelProperties* qel::ReleaseProperties(QelPropertyValue* value) {
  QelProperties* properties = value->value.properties;
  value->type = QEL_PROPERTYVALUETYPE_Ptr;  // not owned
  value->value.pointer = nullptr;
  return properties;
}
