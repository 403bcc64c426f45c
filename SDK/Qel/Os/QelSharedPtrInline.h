// Shared and weak pointers, instantiated per pointee type T as
// QelSharedPtr_<T> and QelWeakPtr_<T> with QEL_SHAREDPTR_DECLARE(T). Every
// instantiation has the same four words (count block, object, allocator,
// deleter), so a pointer can also be stored untyped.
//
// The count block holds the use count and the weak count; all shared owners
// together hold one weak unit. The deleter runs once, on the thread that
// drops the last use; the block goes back to the allocator with the last weak
// unit. A block may also carry its object (QelSharedPtrAllocateWithObject):
// one allocation instead of two, the deleter then only taking the object
// apart, the object's memory going back with the block. Counts change atomically, so pointers sharing a block may be
// copied and destroyed on different threads; a single record needs outside locking.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelAssert.h"
#include "Types/QelTypes.h"

struct QelSharedPtrRefCount {
  QelInt useCount;
  QelInt weakCount;
};

inline QelBool QelSharedPtrRefCountIncUseCount(QelSharedPtrRefCount* ref) {
  if (ref != nullptr) __atomic_add_fetch(&ref->useCount, 1, __ATOMIC_SEQ_CST);
  return true;
}

// Takes a use only while the object lives.
inline QelBool QelSharedPtrRefCountIncUseCountIfNotZero(QelSharedPtrRefCount* ref) {
  if (ref == nullptr) return false;
  QelInt count = __atomic_load_n(&ref->useCount, __ATOMIC_SEQ_CST);
  while (count > 0) {
    if (__atomic_compare_exchange_n(&ref->useCount, &count, count + 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      return true;
  }
  return false;
}

// True when the count reached 0.
inline QelBool QelSharedPtrRefCountDecUseCount(QelSharedPtrRefCount* ref) {
  const QelInt newVal = __atomic_sub_fetch(&ref->useCount, 1, __ATOMIC_SEQ_CST);
  QEL_ASSERT(newVal >= 0);
  return newVal == 0;
}

// Drops a use unless it is the last one; false, the count untouched, when it
// is, so that the caller can choose where the object goes.
inline QelBool QelSharedPtrRefCountDecUseCountIfNotLast(QelSharedPtrRefCount* ref) {
  QelInt count = __atomic_load_n(&ref->useCount, __ATOMIC_SEQ_CST);
  while (count > 1) {
    if (__atomic_compare_exchange_n(&ref->useCount, &count, count - 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      return true;
  }
  return false;
}

inline QelBool QelSharedPtrRefCountIncWeakCount(QelSharedPtrRefCount* ref) {
  if (ref != nullptr) __atomic_add_fetch(&ref->weakCount, 1, __ATOMIC_SEQ_CST);
  return true;
}

// Marks the weak count of a block that carries its object; never counted.
inline constexpr QelInt kQelSharedPtrObjectInBlock = 0x40000000;

inline QelBool QelSharedPtrRefCountDecWeakCount(QelSharedPtrRefCount* ref) {
  const QelInt newVal = __atomic_sub_fetch(&ref->weakCount, 1, __ATOMIC_SEQ_CST) & ~kQelSharedPtrObjectInBlock;
  QEL_ASSERT(newVal >= 0);
  return newVal == 0;
}

// A count block followed by its object.
struct QelSharedPtrBlockWithObject {
  QelSharedPtrRefCount counts;
  QelSizeT size;  // of the whole block, for giving it back
};

// A block whose object has `objectSize` bytes (left unset, aligned as the
// allocator aligns less 16 bytes), its counts at one use and one weak unit;
// the object, or null when memory runs out.
inline void* QelSharedPtrAllocateWithObject(QelAllocator* allocator, QelSizeT objectSize, QelSharedPtrRefCount** ref) {
  const QelSizeT size = sizeof(QelSharedPtrBlockWithObject) + objectSize;
  auto* block = static_cast<QelSharedPtrBlockWithObject*>(QelAllocatorAllocate(allocator, size));
  if (block == nullptr) return nullptr;
  block->counts.useCount = 1;
  block->counts.weakCount = 1 | kQelSharedPtrObjectInBlock;
  block->size = size;
  *ref = &block->counts;
  return block + 1;
}

inline QelInt QelSharedPtrRefCountGetUseCount(const QelSharedPtrRefCount* ref) {
  return __atomic_load_n(&ref->useCount, __ATOMIC_SEQ_CST);
}

namespace qel {

// The family's algorithms, written once over the common layout.
template <class Shared, class Weak, class T>
struct SharedPtrOps {
  using Deleter = void (*)(T* object, QelAllocator* allocator);

  template <class Record>
  static void CopyFields(Record* x, const auto* source) {
    x->ref = source->ref;
    x->object = source->object;
    x->allocator = source->allocator;
    x->deleter = source->deleter;
  }

  static void FreeBlock(QelSharedPtrRefCount* ref, QelAllocator* allocator) {
    // The last weak unit is gone: nobody else reads the count any more.
    if ((ref->weakCount & kQelSharedPtrObjectInBlock) != 0) {
      QelAllocatorDeallocate(allocator, ref, reinterpret_cast<QelSharedPtrBlockWithObject*>(ref)->size);
    } else {
      QelAllocatorDeallocate(allocator, ref, sizeof(QelSharedPtrRefCount));
    }
  }

  static void ReleaseWeak(const Weak* x) {
    if (x->ref != nullptr && QelSharedPtrRefCountDecWeakCount(x->ref)) FreeBlock(x->ref, x->allocator);
  }

  // The record's fields are left as they are.
  static void ReleaseShared(const Shared* x) {
    if (x->ref == nullptr || !QelSharedPtrRefCountDecUseCount(x->ref)) return;
    x->deleter(x->object, x->allocator);
    if (QelSharedPtrRefCountDecWeakCount(x->ref)) FreeBlock(x->ref, x->allocator);
  }

  static Shared* Construct(Shared* x, T* object, Deleter deleter, QelAllocator* allocator) {
    x->ref = static_cast<QelSharedPtrRefCount*>(QelAllocatorAllocate(allocator, sizeof(QelSharedPtrRefCount)));
    if (x->ref == nullptr) return nullptr;
    x->ref->useCount = 1;
    x->ref->weakCount = 1;
    x->object = object;
    x->allocator = allocator;
    x->deleter = deleter;
    return x;
  }

  static Shared* ConstructCopy(Shared* x, const Shared* source) {
    CopyFields(x, source);
    QelSharedPtrRefCountIncUseCount(x->ref);
    return x;
  }

  static Shared* ConstructFromWeakPtr(Shared* x, const Weak* weak) {
    CopyFields(x, weak);
    if (QelSharedPtrRefCountIncUseCountIfNotZero(x->ref)) return x;
    x->ref = nullptr;
    return nullptr;
  }

  // The source is copied and its reference taken before the old one is
  // dropped: the source may live inside the object that the old reference
  // keeps alive (p = p->next).
  static Shared* Assign(Shared* x, const Shared* source) {
    if (x->ref == source->ref) {
      x->object = source->object;
      x->allocator = source->allocator;
      x->deleter = source->deleter;
      return x;
    }
    const Shared old = *x;
    ConstructCopy(x, source);
    ReleaseShared(&old);
    return x;
  }

  static Weak* WeakConstructFromSharedPtr(Weak* x, const Shared* shared) {
    CopyFields(x, shared);
    QelSharedPtrRefCountIncWeakCount(x->ref);
    return x;
  }

  static Weak* WeakConstructCopy(Weak* x, const Weak* source) {
    CopyFields(x, source);
    QelSharedPtrRefCountIncWeakCount(x->ref);
    return x;
  }

  static Weak* WeakAssign(Weak* x, const Weak* source) {
    if (x->ref == source->ref) {
      x->object = source->object;
      x->allocator = source->allocator;
      x->deleter = source->deleter;
      return x;
    }
    const Weak old = *x;
    WeakConstructCopy(x, source);
    ReleaseWeak(&old);
    return x;
  }

  template <class Record>
  static QelBool Swap(Record* a, Record* b) {
    const Record held = *a;
    *a = *b;
    *b = held;
    return true;
  }
};

}  // namespace qel

#define QEL_SHAREDPTR_OPS_(T) ::qel::SharedPtrOps<QelSharedPtr_##T, QelWeakPtr_##T, T>

// Declares the shared and weak pointer records of T and their operations.
#define QEL_SHAREDPTR_DECLARE(T)                                                                                      \
  struct QelSharedPtr_##T {                                                                                           \
    QelSharedPtrRefCount* ref; /* null for an empty pointer */                                                        \
    T* object;                                                                                                        \
    QelAllocator* allocator; /* of the count block; also given to the deleter */                                      \
    void (*deleter)(T * object, QelAllocator* allocator);                                                             \
  };                                                                                                                  \
  struct QelWeakPtr_##T {                                                                                             \
    QelSharedPtrRefCount* ref;                                                                                        \
    T* object;                                                                                                        \
    QelAllocator* allocator;                                                                                          \
    void (*deleter)(T * object, QelAllocator* allocator);                                                             \
  };                                                                                                                  \
  /* Null when the count block cannot be had: the object then stays the caller's. */                                  \
  inline QelSharedPtr_##T* QelSharedPtr_##T##Construct(QelSharedPtr_##T* x, T* object,                                \
                                                       void (*deleter)(T*, QelAllocator*), QelAllocator* allocator) { \
    return QEL_SHAREDPTR_OPS_(T)::Construct(x, object, deleter, allocator);                                           \
  }                                                                                                                   \
  inline QelSharedPtr_##T* QelSharedPtr_##T##ConstructCopy(QelSharedPtr_##T* x, const QelSharedPtr_##T* source) {     \
    return QEL_SHAREDPTR_OPS_(T)::ConstructCopy(x, source);                                                           \
  }                                                                                                                   \
  /* Locks a weak pointer; null (and an empty record) once the object is gone. */                                     \
  inline QelSharedPtr_##T* QelSharedPtr_##T##ConstructFromWeakPtr(QelSharedPtr_##T* x, const QelWeakPtr_##T* weak) {  \
    return QEL_SHAREDPTR_OPS_(T)::ConstructFromWeakPtr(x, weak);                                                      \
  }                                                                                                                   \
  inline void QelSharedPtr_##T##Destruct(QelSharedPtr_##T* x) { QEL_SHAREDPTR_OPS_(T)::ReleaseShared(x); }            \
  /* The names record holders use: Construct with the deleter spelled out, one more use, one use less. */             \
  inline QelSharedPtr_##T* QelSharedPtr_##T##ConstructWithDeleter(                                                    \
      QelSharedPtr_##T* x, T* object, void (*deleter)(T*, QelAllocator*), QelAllocator* allocator) {                  \
    return QEL_SHAREDPTR_OPS_(T)::Construct(x, object, deleter, allocator);                                           \
  }                                                                                                                   \
  inline void QelSharedPtr_##T##AddUse(QelSharedPtr_##T* x) { QelSharedPtrRefCountIncUseCount(x->ref); }              \
  inline void QelSharedPtr_##T##Release(QelSharedPtr_##T* x) { QEL_SHAREDPTR_OPS_(T)::ReleaseShared(x); }             \
  inline QelSharedPtr_##T* QelSharedPtr_##T##Assign(QelSharedPtr_##T* x, const QelSharedPtr_##T* source) {            \
    return QEL_SHAREDPTR_OPS_(T)::Assign(x, source);                                                                  \
  }                                                                                                                   \
  inline QelBool QelSharedPtr_##T##Swap(QelSharedPtr_##T* a, QelSharedPtr_##T* b) {                                   \
    return QEL_SHAREDPTR_OPS_(T)::Swap(a, b);                                                                         \
  }                                                                                                                   \
  /* Same object address. */                                                                                          \
  inline QelBool QelSharedPtr_##T##Equal(const QelSharedPtr_##T* a, const QelSharedPtr_##T* b) {                      \
    return a->object == b->object;                                                                                    \
  }                                                                                                                   \
  inline QelBool QelSharedPtr_##T##Less(const QelSharedPtr_##T* a, const QelSharedPtr_##T* b) {                       \
    return reinterpret_cast<QelSizeT>(a->object) < reinterpret_cast<QelSizeT>(b->object);                             \
  }                                                                                                                   \
  inline T* QelSharedPtr_##T##Get(const QelSharedPtr_##T* x) { return x->object; }                                    \
  inline QelWeakPtr_##T* QelWeakPtr_##T##ConstructFromSharedPtr(QelWeakPtr_##T* x, const QelSharedPtr_##T* shared) {  \
    return QEL_SHAREDPTR_OPS_(T)::WeakConstructFromSharedPtr(x, shared);                                              \
  }                                                                                                                   \
  inline QelWeakPtr_##T* QelWeakPtr_##T##ConstructCopy(QelWeakPtr_##T* x, const QelWeakPtr_##T* source) {             \
    return QEL_SHAREDPTR_OPS_(T)::WeakConstructCopy(x, source);                                                       \
  }                                                                                                                   \
  inline void QelWeakPtr_##T##Destruct(QelWeakPtr_##T* x) { QEL_SHAREDPTR_OPS_(T)::ReleaseWeak(x); }                  \
  inline QelWeakPtr_##T* QelWeakPtr_##T##Assign(QelWeakPtr_##T* x, const QelWeakPtr_##T* source) {                    \
    return QEL_SHAREDPTR_OPS_(T)::WeakAssign(x, source);                                                              \
  }                                                                                                                   \
  /* Same count block. */                                                                                             \
  inline QelBool QelWeakPtr_##T##Equal(const QelWeakPtr_##T* a, const QelWeakPtr_##T* b) { return a->ref == b->ref; }
