// Limit pairs: a static value (set by the application) and a dynamic one
// (set by the system at run time), with two bits of the record's set mask
// saying which are present. The effective limit is the smaller of the
// present values.
#pragma once

#include "Os/QelBitSet.h"
#include "Types/QelTypes.h"

namespace qel::resource {

template <class T>
T EffectiveLimit(const T (&pair)[2], const QelBitSet* mask, QelSizeT bit, T absent) {
  const bool hasStatic = QelBitSetIsSet(mask, bit);
  const bool hasDynamic = QelBitSetIsSet(mask, bit + 1);
  if (hasStatic && hasDynamic) return pair[1] < pair[0] ? pair[1] : pair[0];
  if (hasStatic) return pair[0];
  if (hasDynamic) return pair[1];
  return absent;
}

inline bool HasLimit(const QelBitSet* mask, QelSizeT bit) {
  return QelBitSetIsSet(mask, bit) || QelBitSetIsSet(mask, bit + 1);
}

// The value is stored even when the mask cannot grow; the bit then stays clear.
template <class T>
void SetLimit(T (&pair)[2], QelBitSet* mask, QelSizeT bit, T value, QelBool isStatic) {
  pair[isStatic ? 0 : 1] = value;
  (void)QelBitSetSet(mask, bit + (isStatic ? 0 : 1));
}

}  // namespace qel::resource

// Get (effective value), Has and Set (static or dynamic side) of one pair.
#define QEL_RESOURCE_LIMIT(Record, Name, Type, member, bit, absent)                                                 \
  inline Type Record##Get##Name(const Record* record) {                                                             \
    return qel::resource::EffectiveLimit(record->member, &record->setMask, bit, static_cast<Type>(absent));         \
  }                                                                                                                 \
  inline QelBool Record##Has##Name(const Record* record) { return qel::resource::HasLimit(&record->setMask, bit); } \
  inline void Record##Set##Name(Record* record, Type value, QelBool isStatic) {                                     \
    qel::resource::SetLimit(record->member, &record->setMask, bit, value, isStatic);                                \
  }
