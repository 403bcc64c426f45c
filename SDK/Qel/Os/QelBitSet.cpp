#include "Os/QelBitSet.h"

namespace {

constexpr QelSizeT kWordBits = 64;

QelSizeT WordCount(const QelBitSet* set) { return QelVector_QelUint64Size(set); }

QelUint64 BitMask(QelSizeT bit) { return QelUint64{1} << (bit % kWordBits); }

// Grows to `words` words, zero-filled. Reserving the old count on top of the
// new one makes repeated growth at the end roughly double.
bool GrowTo(QelBitSet* set, QelSizeT words) {
  const QelSizeT size = WordCount(set);
  if (words <= size) return true;
  const QelSizeT capacity = static_cast<QelSizeT>(set->capacityEnd - set->begin);
  QelSizeT reserve;
  if (words > capacity && (__builtin_add_overflow(size, words, &reserve) || !QelVector_QelUint64Reserve(set, reserve)))
    return false;
  const QelUint64 zero = 0;
  return QelVector_QelUint64Resize(set, words, &zero);
}

}  // namespace

QelBitSet* QelBitSetConstructDefault(QelBitSet* set, QelAllocator* allocator) {
  return QelVector_QelUint64ConstructDefault(set, allocator);
}

QelBitSet* QelBitSetConstructCopy(QelBitSet* set, const QelBitSet* other) {
  return QelVector_QelUint64ConstructCopy(set, other);
}

QelBitSet* QelBitSetConstructWithBit(QelBitSet* set, QelSizeT bit, QelAllocator* allocator) {
  QelBitSetConstructDefault(set, allocator);
  if (QelBitSetSet(set, bit)) return set;
  QelBitSetDestruct(set);
  return nullptr;
}

void QelBitSetDestruct(QelBitSet* set) { QelVector_QelUint64Destruct(set); }

QelBitSet* QelBitSetAssign(QelBitSet* set, const QelBitSet* other) { return QelVector_QelUint64Assign(set, other); }

QelAllocator* QelBitSetGetAllocator(const QelBitSet* set) { return set->allocator; }

QelUint64 QelBitSetGetWord(const QelBitSet* set, QelSizeT i) { return i < WordCount(set) ? set->begin[i] : 0; }

QelBool QelBitSetReserve(QelBitSet* set, QelSizeT n) {
  return n == 0 || QelVector_QelUint64Reserve(set, (n - 1) / kWordBits + 1);
}

QelBool QelBitSetIsSet(const QelBitSet* set, QelSizeT bit) {
  return (QelBitSetGetWord(set, bit / kWordBits) & BitMask(bit)) != 0;
}

QelBool QelBitSetSet(QelBitSet* set, QelSizeT bit) {
  if (!GrowTo(set, bit / kWordBits + 1)) return false;
  set->begin[bit / kWordBits] |= BitMask(bit);
  return true;
}

QelBool QelBitSetClear(QelBitSet* set, QelSizeT bit) {
  if (bit / kWordBits < WordCount(set)) set->begin[bit / kWordBits] &= ~BitMask(bit);
  return true;
}

QelBool QelBitSetSetRange(QelBitSet* set, QelSizeT first, QelSizeT last) {
  if (first >= last) return true;
  if (!QelBitSetReserve(set, last)) return false;
  for (QelSizeT bit = first; bit < last;) {
    if (bit % kWordBits == 0 && last - bit >= kWordBits) {
      if (!GrowTo(set, bit / kWordBits + 1)) return false;
      set->begin[bit / kWordBits] = ~QelUint64{0};
      bit += kWordBits;
    } else {
      if (!QelBitSetSet(set, bit)) return false;
      ++bit;
    }
  }
  return true;
}

QelBool QelBitSetUnion(QelBitSet* set, const QelBitSet* other) {
  QelSizeT used = WordCount(other);
  while (used > 0 && other->begin[used - 1] == 0) --used;
  if (!GrowTo(set, used)) return false;
  for (QelSizeT i = 0; i < used; ++i) set->begin[i] |= other->begin[i];
  return true;
}

QelBool QelBitSetSubtract(QelBitSet* set, const QelBitSet* other) {
  const QelSizeT common = WordCount(set) < WordCount(other) ? WordCount(set) : WordCount(other);
  for (QelSizeT i = 0; i < common; ++i) set->begin[i] &= ~other->begin[i];
  return true;
}

QelBool QelBitSetIntersect(QelBitSet* set, const QelBitSet* other) {
  for (QelSizeT i = 0; i < WordCount(set); ++i) set->begin[i] &= QelBitSetGetWord(other, i);
  return true;
}

QelBool QelBitSetContains(const QelBitSet* set, const QelBitSet* other) {
  for (QelSizeT i = 0; i < WordCount(other); ++i) {
    if ((other->begin[i] & ~QelBitSetGetWord(set, i)) != 0) return false;
  }
  return true;
}

QelBool QelBitSetIsEmpty(const QelBitSet* set) {
  for (QelSizeT i = 0; i < WordCount(set); ++i) {
    if (set->begin[i] != 0) return false;
  }
  return true;
}

QelBool QelBitSetIsUniformOutside(const QelBitSet* set, const QelBitSet* mask, QelSizeT count) {
  bool anyIn = false, anyOut = false;
  const QelSizeT wholeWords = count / kWordBits;
  for (QelSizeT i = 0; i < wholeWords; ++i) {
    const QelUint64 outside = ~QelBitSetGetWord(mask, i);
    const QelUint64 held = QelBitSetGetWord(set, i) & outside;
    anyIn = anyIn || held != 0;
    anyOut = anyOut || held != outside;
  }
  for (QelSizeT bit = wholeWords * kWordBits; bit < count; ++bit) {
    if (QelBitSetIsSet(mask, bit)) continue;
    (QelBitSetIsSet(set, bit) ? anyIn : anyOut) = true;
  }
  return !(anyIn && anyOut);
}
