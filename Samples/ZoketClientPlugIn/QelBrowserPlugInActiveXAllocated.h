// The module's COM objects live in blocks of the default allocator, like
// everything else the plug-in allocates: a class derives from this base and
// is made with `new (std::nothrow)`, which answers null when memory runs out,
// and goes with `delete this` at its last Release.
#pragma once

#include "Os/QelMallocAllocator.h"

#include <cstddef>
#include <new>

struct QelBrowserPlugInActiveXAllocated {
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return QelAllocatorAllocate(QelAllocatorGetDefault(), size);
  }
  static void operator delete(void* block, std::size_t size) noexcept {
    QelAllocatorDeallocate(QelAllocatorGetDefault(), block, size);
  }
};
