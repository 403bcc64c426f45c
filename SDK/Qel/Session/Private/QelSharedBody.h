// Creates a counted handle over a body allocated from the caller's
// allocator: the body is built in place by the given function, and handed
// back with its exact size when the last reference goes.
#pragma once

#include "Os/QelAllocator.h"

namespace qel::session {

template <class Body, void (*DestructBody)(Body*)>
void DeleteBody(Body* body, QelAllocator* allocator) {
  DestructBody(body);
  QelAllocatorDeallocate(allocator, body, sizeof *body);
}

// Construct(body) -> bool builds the body; on any failure nothing is left.
template <class Body, void (*DestructBody)(Body*), class Handle, class ConstructBody, class MakeHandle>
Handle* CreateShared(Handle* handle, QelAllocator* allocator, ConstructBody construct, MakeHandle make) {
  auto* body = static_cast<Body*>(QelAllocatorAllocate(allocator, sizeof(Body)));
  if (body == nullptr) return nullptr;
  if (!construct(body)) {
    QelAllocatorDeallocate(allocator, body, sizeof *body);
    return nullptr;
  }
  if (make(handle, body, &DeleteBody<Body, DestructBody>, allocator) == nullptr) {
    DeleteBody<Body, DestructBody>(body, allocator);
    return nullptr;
  }
  return handle;
}

}  // namespace qel::session
