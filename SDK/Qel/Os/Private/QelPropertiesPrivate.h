// What the sources of property values and bags share among themselves.
#pragma once

#include "Os/QelProperties.h"

namespace qel {

// Set and get refuse this level (counted from 0), merge and the JSON writer
// bags nested this deep: a name has at most 63 parts.
constexpr QelUint kPropertiesMaxLevel = 63;

// Bags held by values live in a block of their own allocator.
// An empty bag; null when memory runs out.
QelProperties* NewProperties(QelAllocator* allocator);
// A deep copy bound to the source's allocator; null on failure.
QelProperties* NewPropertiesCopy(const QelProperties* source);
void DeleteProperties(QelProperties* properties);

// Copies discarded inside the implementation (temporaries, contents replaced
// by an assignment) go without notifications: their listeners are copies,
// and no entry of the bags they were copied from was removed. Silencing drops
// the listeners of a bag, or of a value's bags, at every depth.
void SilenceProperties(QelProperties* properties);
void SilencePropertyValue(QelPropertyValue* value);
void DiscardProperties(QelProperties* properties);
void DiscardPropertyValue(QelPropertyValue* value);

// Makes `value` a properties value owning `properties` (made by NewProperties
// or NewPropertiesCopy).
void AdoptProperties(QelPropertyValue* value, QelProperties* properties, QelBool writable);
// The reverse: takes the bag out of a properties value, which then owns
// nothing and may be destroyed as usual.
QelProperties* ReleaseProperties(QelPropertyValue* value);

// Appends the bag's JSON object, with its lock held, at the given nesting
// level; null at kPropertiesMaxLevel or when memory runs out.
QelString* AppendPropertiesJson(QelProperties* properties, QelString* output, QelUint level);

}  // namespace qel
