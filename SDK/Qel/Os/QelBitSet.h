// A growable set of small non-negative integers kept as 64-bit words: bit i
// is bit i % 64 of word i / 64. Bits beyond the stored words read as clear,
// so any index may be tested and cleared without memory; words are added,
// zero-filled, only when a bit beyond them is set.
#pragma once

#include "Os/QelBasicVectors.h"

typedef QelVector_QelUint64 QelBitSet;

QelBitSet* QelBitSetConstructDefault(QelBitSet* set, QelAllocator* allocator);
// With exactly other's words and other's allocator.
QelBitSet* QelBitSetConstructCopy(QelBitSet* set, const QelBitSet* other);
QelBitSet* QelBitSetConstructWithBit(QelBitSet* set, QelSizeT bit, QelAllocator* allocator);
void QelBitSetDestruct(QelBitSet* set);
QelBitSet* QelBitSetAssign(QelBitSet* set, const QelBitSet* other);
QelAllocator* QelBitSetGetAllocator(const QelBitSet* set);
// Word i, 0 beyond the stored words.
QelUint64 QelBitSetGetWord(const QelBitSet* set, QelSizeT i);
// Room for n bits.
QelBool QelBitSetReserve(QelBitSet* set, QelSizeT n);

QelBool QelBitSetIsSet(const QelBitSet* set, QelSizeT bit);
// False when the words could not grow (the set is unchanged).
QelBool QelBitSetSet(QelBitSet* set, QelSizeT bit);
QelBool QelBitSetClear(QelBitSet* set, QelSizeT bit);
// Sets bits first to last - 1; on failure the bits before it stay set.
QelBool QelBitSetSetRange(QelBitSet* set, QelSizeT first, QelSizeT last);

QelBool QelBitSetUnion(QelBitSet* set, const QelBitSet* other);
QelBool QelBitSetSubtract(QelBitSet* set, const QelBitSet* other);
QelBool QelBitSetIntersect(QelBitSet* set, const QelBitSet* other);
// Whether every bit of other is in set.
QelBool QelBitSetContains(const QelBitSet* set, const QelBitSet* other);
QelBool QelBitSetIsEmpty(const QelBitSet* set);
// Among the indexes 0..count-1 that are not in mask: whether set holds all of
// them or none.
QelBool QelBitSetIsUniformOutside(const QelBitSet* set, const QelBitSet* mask, QelSizeT count);
