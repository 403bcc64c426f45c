// The search-model record family written once: creation of a body, the
// default deleter, copy on write, deep copy and the vector of handles with
// its deep copy. Each record states only what differs, by specialising
// SearchBody<R>:
//   static void Destroy(R* body);                      members destroyed
//   static bool Copy(R* body, const R* source);        copy-on-write copy: member handles shared
//   static bool Clone(R* body, const R* source);       deep copy: nothing shared
//   static bool Default(R* body);                      default members (records that have one)
// Each returns false with nothing of its own left built when memory runs out.
// Every body has an `allocator` member; records with optional members also a
// `present` word. Both are set before any of these is called.
// Included only by the sources that define records.
#pragma once

#include "Model/QelSearchHandle.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

namespace qel::search {

template <class R>
struct SearchBody;

template <class H, class R>
struct Handles {
  using Ops = SharedPtrOps<H, H, R>;
  using Deleter = void (*)(R*, QelAllocator*);

  static void Delete(R* body, QelAllocator* allocator) {
    SearchBody<R>::Destroy(body);
    QelAllocatorDeallocate(allocator, body, sizeof(R));
  }

  static void Clear(H* x) {
    x->ref = nullptr;
    x->object = nullptr;
    x->allocator = nullptr;
    x->deleter = nullptr;
  }

  // Takes a body from `allocator`, lets `build` fill its members and attaches
  // it. On failure nothing built here stays allocated and the handle is empty.
  template <class Build>
  static H* Create(H* x, QelAllocator* allocator, Build&& build, Deleter deleter = &Delete) {
    auto* body = static_cast<R*>(QelAllocatorAllocate(allocator, sizeof(R)));
    if (body == nullptr) {
      Clear(x);
      return nullptr;
    }
    body->allocator = allocator;
    if constexpr (requires { body->present; }) body->present = 0;
    if (!build(body)) {
      QelAllocatorDeallocate(allocator, body, sizeof(R));
      Clear(x);
      return nullptr;
    }
    if (Ops::Construct(x, body, deleter, allocator) == nullptr) {
      Delete(body, allocator);
      Clear(x);
      return nullptr;
    }
    return x;
  }

  static H* ConstructDefault(H* x, QelAllocator* allocator) {
    return Create(x, allocator, [](R* body) { return SearchBody<R>::Default(body); });
  }

  static bool MakeUnique(H* x) {
    if (x->ref == nullptr) return false;
    if (QelSharedPtrRefCountGetUseCount(x->ref) == 1) return true;
    const R* shared = x->object;
    H own;
    if (Create(
            &own, x->allocator, [shared](R* body) { return SearchBody<R>::Copy(body, shared); }, x->deleter) == nullptr)
      return false;
    Ops::Swap(x, &own);
    Ops::ReleaseShared(&own);
    return true;
  }

  // The copy of an empty handle is an empty handle.
  static H* Clone(H* x, const H* source) {
    const R* from = source->object;
    if (from == nullptr) {
      Clear(x);
      return x;
    }
    return Create(x, from->allocator, [from](R* body) { return SearchBody<R>::Clone(body, from); });
  }
};

// A copy that cannot clone one element fails as a whole: nothing of it stays
// allocated and the result is null.
template <class V, class H, class R>
V* CloneVector(V* x, const V* source) {
  using Vectors = VectorOps<V, H>;
  x->allocator = source->allocator;
  x->begin = x->end = x->capacityEnd = nullptr;
  const auto count = static_cast<QelSizeT>(source->end - source->begin);
  if (count != 0 && !Vectors::Reserve(x, count)) return nullptr;
  for (const H* element = source->begin; element != source->end; ++element) {
    H copy;
    if (Handles<H, R>::Clone(&copy, element) == nullptr) {
      Vectors::Destruct(x);
      return nullptr;
    }
    const bool appended = Vectors::Insert(x, x->end, &copy) != nullptr;
    Handles<H, R>::Ops::ReleaseShared(&copy);
    if (!appended) {
      Vectors::Destruct(x);
      return nullptr;
    }
  }
  return x;
}

}  // namespace qel::search

#define QEL_SEARCH_HANDLES_(R) ::qel::search::Handles<QelSharedPtr_##R, R>

// Defines the handle and vector operations of R; SearchBody<R> must be
// specialised before.
#define QEL_SEARCH_HANDLE_DEFINE(R)                                                                                    \
  template <>                                                                                                          \
  struct qel::ElementTraits<QelSharedPtr_##R> : qel::SharedPtrElementTraits<QelSharedPtr_##R, QelSharedPtr_##R, R> {}; \
  QEL_VECTOR_DEFINE(QelSharedPtr_##R)                                                                                  \
  void QelSharedPtr_##R##DefaultDeleter(R* body, QelAllocator* allocator) {                                            \
    QEL_SEARCH_HANDLES_(R)::Delete(body, allocator);                                                                   \
  }                                                                                                                    \
  QelBool QelSharedPtr_##R##MakeUnique(QelSharedPtr_##R* x) { return QEL_SEARCH_HANDLES_(R)::MakeUnique(x); }          \
  QelVector_QelSharedPtr_##R* QelVector_QelSharedPtr_##R##ConstructClone(QelVector_QelSharedPtr_##R* x,                \
                                                                         const QelVector_QelSharedPtr_##R* source) {   \
    return ::qel::search::CloneVector<QelVector_QelSharedPtr_##R, QelSharedPtr_##R, R>(x, source);                     \
  }

#define QEL_SEARCH_HANDLE_DEFINE_DEFAULT(R)                                                            \
  QelSharedPtr_##R* QelSharedPtr_##R##ConstructDefault(QelSharedPtr_##R* x, QelAllocator* allocator) { \
    return QEL_SEARCH_HANDLES_(R)::ConstructDefault(x, allocator);                                     \
  }
