// The vector family, written once. Every QelVector_<T> instantiation is a set
// of thin named functions over VectorOps (see QEL_VECTOR_DEFINE in
// QelVectorDefine.h). Included only by the sources that define instantiations.
//
// Rules every operation keeps:
// - The element block comes from the vector's allocator and goes back to it
//   with the byte size of its whole capacity.
// - Elements never move bit by bit: growing copy-constructs them into the new
//   block, then destroys the old ones, last first; inside a block they shift
//   by assignment.
// - A value or range passed in may live in the same vector: it is read before
//   the block that holds it is released, and from its new place once the
//   elements around it have shifted.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelElementTraits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qel {

template <class Vector, class T>
struct VectorOps {
  using Traits = ElementTraits<T>;

  // ------------------------------------------------------------------ helpers

  static QelSizeT Size(const Vector* x) { return static_cast<QelSizeT>(x->end - x->begin); }
  static QelSizeT Capacity(const Vector* x) { return static_cast<QelSizeT>(x->capacityEnd - x->begin); }

  static bool Within(const T* p, const T* first, const T* last) {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    return address >= reinterpret_cast<std::uintptr_t>(first) && address < reinterpret_cast<std::uintptr_t>(last);
  }

  static T* AllocateBlock(QelAllocator* allocator, QelSizeT count) {
    QelSizeT bytes;
    if (count == 0 || __builtin_mul_overflow(count, sizeof(T), &bytes)) return nullptr;
    return static_cast<T*>(QelAllocatorAllocate(allocator, bytes));
  }

  static void FreeBlock(QelAllocator* allocator, T* block, QelSizeT count) {
    if (block != nullptr) QelAllocatorDeallocate(allocator, block, count * sizeof(T));
  }

  static void DestroyBackward(T* first, T* last) {
    if constexpr (!Traits::kPlain) {
      while (last != first) Traits::Destruct(--last);
    }
  }

  // Copy-constructs [first, last) at *out, advancing *out past each element
  // built, so that a failure leaves *out just behind the last good copy.
  static bool CopyRange(T** out, const T* first, const T* last) {
    if constexpr (Traits::kPlain) {
      const auto count = static_cast<QelSizeT>(last - first);
      if (count != 0) std::memcpy(static_cast<void*>(*out), first, count * sizeof(T));
      *out += count;
      return true;
    }
    for (; first != last; ++first) {
      if (!Traits::ConstructCopy(*out, first)) return false;
      ++*out;
    }
    return true;
  }

  static bool CopyFill(T** out, QelSizeT n, const T* value) {
    for (; n != 0; --n) {
      if (!Traits::ConstructCopy(*out, value)) return false;
      ++*out;
    }
    return true;
  }

  static void Reset(Vector* x, T* block, QelSizeT size, QelSizeT capacity) {
    x->begin = block;
    x->end = block + size;
    x->capacityEnd = block + capacity;
  }

  // Destroys the elements and the block, keeping the allocator.
  static void Release(Vector* x) {
    DestroyBackward(x->begin, x->end);
    FreeBlock(x->allocator, x->begin, Capacity(x));
    x->begin = x->end = x->capacityEnd = nullptr;
  }

  // Replaces the block by a new one of `capacity` slots holding copies of
  // [begin, position), the `count` elements that `insert` constructs, and
  // [position, end). False, with the vector unchanged, when the block or a
  // copy cannot be had. `insert` may read from the old block.
  template <class Insert>
  static bool Regrow(Vector* x, T* position, QelSizeT capacity, Insert insert) {
    T* block = AllocateBlock(x->allocator, capacity);
    if (block == nullptr) return false;
    T* out = block;
    if (!CopyRange(&out, x->begin, position) || !insert(&out) || !CopyRange(&out, position, x->end)) {
      DestroyBackward(block, out);
      FreeBlock(x->allocator, block, capacity);
      return false;
    }
    const QelSizeT size = static_cast<QelSizeT>(out - block);
    Release(x);
    Reset(x, block, size, capacity);
    return true;
  }

  // Twice the count, or `empty` when the count is 0; 0 when it would wrap.
  static QelSizeT Twice(QelSizeT count, QelSizeT empty) {
    QelSizeT doubled;
    if (count == 0) return empty;
    return __builtin_mul_overflow(count, 2, &doubled) ? 0 : doubled;
  }

  // Capacity for inserting `added` elements into a vector without room: the
  // larger of the new size and twice the capacity (twice `added` for a vector
  // without a block). False when the new size wraps.
  static bool GrowthFor(const Vector* x, QelSizeT added, QelSizeT* capacity) {
    QelSizeT needed;
    if (__builtin_add_overflow(Size(x), added, &needed)) return false;
    const QelSizeT current = Capacity(x);
    *capacity = std::max(needed, Twice(current == 0 ? added : current, 0));
    return true;
  }

  // ------------------------------------------------------------- construction

  // A vector of exactly n elements that `fill` copy-constructs in place; on
  // any failure nothing stays allocated.
  template <class Fill>
  static Vector* ConstructWith(Vector* x, QelSizeT n, QelAllocator* allocator, Fill fill) {
    x->allocator = allocator;
    Reset(x, nullptr, 0, 0);
    if (n == 0) return x;
    T* block = AllocateBlock(allocator, n);
    if (block == nullptr) return nullptr;
    T* out = block;
    if (!fill(&out)) {
      DestroyBackward(block, out);
      FreeBlock(allocator, block, n);
      return nullptr;
    }
    Reset(x, block, n, n);
    return x;
  }

  static Vector* ConstructN(Vector* x, QelSizeT n, const T* value, QelAllocator* allocator) {
    return ConstructWith(x, n, allocator, [=](T** out) { return CopyFill(out, n, value); });
  }

  static Vector* ConstructRange(Vector* x, const T* first, const T* last, QelAllocator* allocator) {
    return ConstructWith(x, static_cast<QelSizeT>(last - first), allocator,
                         [=](T** out) { return CopyRange(out, first, last); });
  }

  static Vector* ConstructCopy(Vector* x, const Vector* source) {
    return ConstructRange(x, source->begin, source->end, source->allocator);
  }

  static void Destruct(Vector* x) { Release(x); }

  // --------------------------------------------------------------- assignment

  static Vector* Assign(Vector* x, const Vector* source) {
    if (x == source) return x;
    const QelSizeT n = Size(source);
    if (n > Capacity(x)) {
      Release(x);
      T* block = AllocateBlock(x->allocator, n);
      if (block == nullptr) return nullptr;
      Reset(x, block, 0, n);
      return CopyRange(&x->end, source->begin, source->end) ? x : nullptr;
    }
    const QelSizeT common = std::min(Size(x), n);
    for (QelSizeT i = 0; i < common; ++i) {
      if (!Traits::Assign(x->begin + i, source->begin + i)) return nullptr;
    }
    if (Size(x) > n) {
      DestroyBackward(x->begin + n, x->end);
      x->end = x->begin + n;
      return x;
    }
    return CopyRange(&x->end, source->begin + common, source->end) ? x : nullptr;
  }

  static QelBool Swap(Vector* x, Vector* other) {
    if (x->begin == x->end && other->begin == other->end) return true;
    if (x->allocator == other->allocator) {
      std::swap(*x, *other);
      return true;
    }
    // Each keeps its allocator: the contents travel by copying. The larger
    // vector's elements go into a new block for the smaller one; the larger
    // keeps its block and receives copies of the smaller one's elements.
    Vector* large = Size(x) >= Size(other) ? x : other;
    Vector* small = large == x ? other : x;
    const QelSizeT largeSize = Size(large);
    T* block = AllocateBlock(small->allocator, largeSize);
    if (block == nullptr) return false;
    T* out = block;
    if (!CopyRange(&out, large->begin, large->end)) {
      DestroyBackward(block, out);
      FreeBlock(small->allocator, block, largeSize);
      return false;
    }
    DestroyBackward(large->begin, large->end);
    large->end = large->begin;
    if (!CopyRange(&large->end, small->begin, small->end)) {
      DestroyBackward(block, out);
      FreeBlock(small->allocator, block, largeSize);
      return false;
    }
    Release(small);
    Reset(small, block, largeSize, largeSize);
    return true;
  }

  // ------------------------------------------------------------------- growth

  static QelBool Reserve(Vector* x, QelSizeT n) {
    if (n <= Capacity(x)) return true;
    return Regrow(x, x->end, n, [](T**) { return true; });
  }

  static QelBool Resize(Vector* x, QelSizeT n, const T* value) {
    const QelSizeT size = Size(x);
    if (n <= size) {
      DestroyBackward(x->begin + n, x->end);
      x->end = x->begin + n;
      return true;
    }
    const bool aliased = Within(value, x->begin, x->end);
    const QelSizeT index = aliased ? static_cast<QelSizeT>(value - x->begin) : 0;
    if (!Reserve(x, n)) return false;
    if (aliased) value = x->begin + index;
    return CopyFill(&x->end, n - size, value);
  }

  // ---------------------------------------------------------------- insertion

  static T* Insert(Vector* x, T* position, const T* value) {
    if (x->end == x->capacityEnd) {
      const QelSizeT capacity = Twice(Size(x), 2);
      const auto index = static_cast<QelSizeT>(position - x->begin);
      if (capacity == 0 || !Regrow(x, position, capacity, [value](T** out) { return CopyFill(out, 1, value); })) {
        return nullptr;
      }
      return x->begin + index;
    }
    if (position == x->end) {
      if (!Traits::ConstructCopy(x->end, value)) return nullptr;
      ++x->end;
      return position;
    }
    if constexpr (Traits::kPlain) {
      const T copy = *value;  // read before the shift moves it
      std::memmove(static_cast<void*>(position + 1), position, static_cast<QelSizeT>(x->end - position) * sizeof(T));
      *position = copy;
      ++x->end;
      return position;
    }
    const bool shifts = Within(value, position, x->end);
    if (!Traits::ConstructCopy(x->end, x->end - 1)) return nullptr;
    ++x->end;
    for (T* slot = x->end - 2; slot != position; --slot) {
      if (!Traits::Assign(slot, slot - 1)) return nullptr;
    }
    return Traits::Assign(position, shifts ? value + 1 : value) ? position : nullptr;
  }

  static QelBool InsertN(Vector* x, T* position, QelSizeT n, const T* value) {
    if (n == 0) return true;
    if (n > static_cast<QelSizeT>(x->capacityEnd - x->end)) {
      QelSizeT capacity;
      return GrowthFor(x, n, &capacity) &&
             Regrow(x, position, capacity, [=](T** out) { return CopyFill(out, n, value); });
    }
    // The value may lie among the elements that shift n places back.
    const bool shifts = Within(value, position, x->end);
    T* const oldEnd = x->end;
    const auto tail = static_cast<QelSizeT>(oldEnd - position);
    if (tail > n) {
      if (!CopyRange(&x->end, oldEnd - n, oldEnd)) return false;
      for (T* slot = oldEnd - n; slot != position;) {
        --slot;
        if (!Traits::Assign(slot + n, slot)) return false;
      }
    } else {
      if (!CopyFill(&x->end, n - tail, value) || !CopyRange(&x->end, position, oldEnd)) return false;
    }
    const T* source = shifts ? value + n : value;
    T* const filled = position + std::min(n, tail);
    for (T* slot = position; slot != filled; ++slot) {
      if (!Traits::Assign(slot, source)) return false;
    }
    return true;
  }

  static QelBool InsertRange(Vector* x, T* position, const T* first, const T* last) {
    const auto m = static_cast<QelSizeT>(last - first);
    if (m == 0) return true;
    if (m > static_cast<QelSizeT>(x->capacityEnd - x->end)) {
      QelSizeT capacity;
      return GrowthFor(x, m, &capacity) &&
             Regrow(x, position, capacity, [=](T** out) { return CopyRange(out, first, last); });
    }
    if (Within(first, x->begin, x->end) || Within(last - 1, x->begin, x->end)) {
      return InsertAliasedRange(x, position, first, last);
    }
    T* const oldEnd = x->end;
    const auto tail = static_cast<QelSizeT>(oldEnd - position);
    if (tail > m) {
      if (!CopyRange(&x->end, oldEnd - m, oldEnd)) return false;
      for (T* slot = oldEnd - m; slot != position;) {
        --slot;
        if (!Traits::Assign(slot + m, slot)) return false;
      }
      for (QelSizeT i = 0; i < m; ++i) {
        if (!Traits::Assign(position + i, first + i)) return false;
      }
      return true;
    }
    if (!CopyRange(&x->end, first + tail, last) || !CopyRange(&x->end, position, oldEnd)) return false;
    for (QelSizeT i = 0; i < tail; ++i) {
      if (!Traits::Assign(position + i, first + i)) return false;
    }
    return true;
  }

  // A range taken from the vector itself is copied aside first: shifting the
  // elements would overwrite it before it is read.
  static QelBool InsertAliasedRange(Vector* x, T* position, const T* first, const T* last) {
    const auto m = static_cast<QelSizeT>(last - first);
    T* copy = AllocateBlock(x->allocator, m);
    if (copy == nullptr) return false;
    T* out = copy;
    bool inserted = CopyRange(&out, first, last) && InsertRange(x, position, copy, out);
    DestroyBackward(copy, out);
    FreeBlock(x->allocator, copy, m);
    return inserted;
  }

  // ------------------------------------------------------------------ erasure

  // Cuts the vector at a slot whose assignment failed.
  static void CutAt(Vector* x, T* slot) {
    DestroyBackward(slot, x->end);
    x->end = slot;
  }

  static T* Erase(Vector* x, T* position) { return EraseRange(x, position, position + 1); }

  static T* EraseRange(Vector* x, T* first, T* last) {
    if (first == last) return first;
    if constexpr (Traits::kPlain) {
      std::memmove(static_cast<void*>(first), last, static_cast<QelSizeT>(x->end - last) * sizeof(T));
      x->end -= last - first;
      return first;
    }
    T* slot = first;
    for (T* from = last; from != x->end; ++from, ++slot) {
      if (!Traits::Assign(slot, from)) {
        CutAt(x, slot);
        return nullptr;
      }
    }
    CutAt(x, slot);
    return first;
  }

  static void Clear(Vector* x) {
    DestroyBackward(x->begin, x->end);
    x->end = x->begin;
  }

  // --------------------------------------------------------------- comparison

  static QelBool Equal(const Vector* x, const Vector* other) {
    if (Size(x) != Size(other)) return false;
    for (QelSizeT i = 0; i < Size(x); ++i) {
      if (!Traits::Equal(x->begin + i, other->begin + i)) return false;
    }
    return true;
  }

  static QelBool Less(const Vector* x, const Vector* other) {
    const T* a = x->begin;
    const T* b = other->begin;
    for (;; ++a, ++b) {
      if (b == other->end) return false;
      if (a == x->end) return true;
      if (Traits::Less(a, b)) return true;
      if (Traits::Less(b, a)) return false;
    }
  }
};

}  // namespace qel
