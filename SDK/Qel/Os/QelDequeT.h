// The deque family, written once (see QelDeque.h). Included only by the
// sources that define instantiations.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#include <cstring>
#include <type_traits>

namespace qel {

template <class Deque, class T>
struct DequeOps {
  static_assert(std::is_trivially_copyable_v<T>, "deque elements are copied as plain values");

  static constexpr QelSizeT kFirstCapacity = 32;

  static QelSizeT Capacity(const Deque* deque) { return static_cast<QelSizeT>(deque->blockEnd - deque->blockBegin); }

  static QelSizeT Size(const Deque* deque) {
    const auto size = deque->tail - deque->head;
    return static_cast<QelSizeT>(size >= 0 ? size : size + (deque->blockEnd - deque->blockBegin));
  }

  // A block of n slots; null when the allocator refuses or the byte size
  // wraps or exceeds the allocator's largest block.
  static T* AllocateSlots(QelAllocator* allocator, QelSizeT n) {
    QelSizeT bytes;
    if (__builtin_mul_overflow(n, sizeof(T), &bytes) || bytes > allocator->maxSingleAllocation) return nullptr;
    return static_cast<T*>(QelAllocatorAllocate(allocator, bytes));
  }

  // Copies the elements in order, unwrapped, to `out`.
  static void CopyElements(const Deque* deque, T* out) {
    if (deque->head <= deque->tail) {
      if (deque->head != deque->tail) std::memcpy(out, deque->head, Size(deque) * sizeof(T));
      return;
    }
    const auto toEnd = static_cast<QelSizeT>(deque->blockEnd - deque->head);
    std::memcpy(out, deque->head, toEnd * sizeof(T));
    if (deque->tail != deque->blockBegin) {
      std::memcpy(out + toEnd, deque->blockBegin, static_cast<QelSizeT>(deque->tail - deque->blockBegin) * sizeof(T));
    }
  }

  static void Adopt(Deque* deque, T* block, QelSizeT capacity, QelSizeT size) {
    deque->blockBegin = deque->head = block;
    deque->tail = block + size;
    deque->blockEnd = block + capacity;
  }

  // The copy holds exactly its elements and the free slot.
  static Deque* ConstructCopy(Deque* deque, const Deque* source) {
    deque->blockBegin = deque->blockEnd = deque->head = deque->tail = nullptr;
    deque->allocator = source->allocator;
    const QelSizeT size = Size(source);
    if (size == 0) return deque;
    T* block = AllocateSlots(deque->allocator, size + 1);
    if (block == nullptr) return nullptr;
    CopyElements(source, block);
    Adopt(deque, block, size + 1, size);
    return deque;
  }

  static QelBool Reserve(Deque* deque, QelSizeT n) {
    const QelSizeT size = Size(deque);
    if (n <= size) return false;
    T* block = AllocateSlots(deque->allocator, n);
    if (block == nullptr) return false;
    if (deque->blockBegin != nullptr) {
      CopyElements(deque, block);
      QelAllocatorDeallocate(deque->allocator, deque->blockBegin, Capacity(deque) * sizeof(T));
    }
    Adopt(deque, block, n, size);
    return true;
  }

  static QelBool Grow(Deque* deque) {
    if (deque->blockBegin == nullptr) return Reserve(deque, kFirstCapacity);
    QelSizeT doubled;
    return !__builtin_mul_overflow(Capacity(deque), 2, &doubled) && Reserve(deque, doubled);
  }
};

}  // namespace qel
