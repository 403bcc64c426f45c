// Handles of the client API objects. Every public object (endpoint,
// transport, devices, renderers, ...) is used through a counted shared
// pointer over its implementation record, so that network, capture and
// worker threads can keep an object alive across a callback while the page
// drops it. Back-pointers and callbacks that must not keep an object alive
// hold weak handles and lock them for the length of a call.
//
// Every implementation record starts with a `constructed` flag, cleared as
// soon as the record is allocated and set as the last step of its
// construction. The deleter runs the implementation destructor only when the
// flag is set, so releasing a handle over a half-built record is safe.
//
// Declaring a type (ZOKET_API_HANDLE_DECLARE(ZoketTransport)) gives the
// public handle ZoketTransport, its weak handle, ZoketTransportConstructCopy
// and ZoketTransportDestruct, and makes the handle an element of the list
// and vector families; _LOCK adds the strong-from-weak lock and _EQUAL the
// public equality.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelSharedPtrTraits.h"
#include "Types/QelTypes.h"

#define ZOKET_API_HANDLE_DECLARE(Name)                                         \
  struct Name##Impl;                                                           \
  QEL_SHAREDPTR_DECLARE(Name##Impl)                                            \
  QEL_SHAREDPTR_ELEMENT(Name##Impl)                                            \
  typedef QelSharedPtr_##Name##Impl Name;                                      \
  /* Copies the handle and takes one use; always succeeds. */                  \
  inline Name* Name##ConstructCopy(Name* handle, const Name* source) {         \
    return QelSharedPtr_##Name##Impl##ConstructCopy(handle, source);           \
  }                                                                            \
  /* Drops one use; the last one destroys the object on the calling thread. */ \
  inline void Name##Destruct(Name* handle) { QelSharedPtr_##Name##Impl##Destruct(handle); }

#define ZOKET_API_HANDLE_DECLARE_LOCK(Name)                                                    \
  /* A strong handle from a weak one; null (and `handle` empty) once the object is gone. */    \
  inline Name* Name##ConstructFromWeakPtr(Name* handle, const QelWeakPtr_##Name##Impl* weak) { \
    return QelSharedPtr_##Name##Impl##ConstructFromWeakPtr(handle, weak);                      \
  }

#define ZOKET_API_HANDLE_DECLARE_EQUAL(Name)    \
  /* The same object, not the same contents. */ \
  inline QelBool Name##Equal(const Name* a, const Name* b) { return QelSharedPtr_##Name##Impl##Equal(a, b); }

namespace qel::api {

// The deleter of every API type: the implementation destructor, only for a
// record whose construction finished, then the record's own block.
template <class Impl, void (*ImplDestruct)(Impl*)>
void DeleteObject(Impl* object, QelAllocator* allocator) {
  if (object->constructed) ImplDestruct(object);
  QelAllocatorDeallocate(allocator, object, sizeof(Impl));
}

// Makes an API object: the record, then the handle, then the implementation
// through `constructAfter(record, handle)`, which gets the finished handle
// so that the object can keep a weak reference to itself and must set the
// record's `constructed` flag last. Null, with `handle` empty and nothing
// left allocated, when any step fails.
template <class Impl, void (*ImplDestruct)(Impl*), class Handle, class ConstructAfter>
Handle* MakeObject(Handle* handle, QelAllocator* allocator, ConstructAfter&& constructAfter) {
  handle->ref = nullptr;
  auto* record = static_cast<Impl*>(QelAllocatorAllocate(allocator, sizeof(Impl)));
  if (record == nullptr) return nullptr;
  record->constructed = false;
  using Ops = SharedPtrOps<Handle, void, Impl>;
  if (Ops::Construct(handle, record, DeleteObject<Impl, ImplDestruct>, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, record, sizeof(Impl));
    handle->ref = nullptr;
    return nullptr;
  }
  if (!constructAfter(record, handle)) {
    Ops::ReleaseShared(handle);
    handle->ref = nullptr;
    return nullptr;
  }
  return handle;
}

}  // namespace qel::api
