// Marks memory that an allocator of our own keeps but nobody may touch, so
// that address-sanitized builds report a use after free inside a pool as
// they do for the heap. Nothing in other builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void QelAddressSanitizerPoison(void* memory, std::size_t size) { ASAN_POISON_MEMORY_REGION(memory, size); }
inline void QelAddressSanitizerUnpoison(void* memory, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(memory, size); }
#else
inline void QelAddressSanitizerPoison(void*, std::size_t) {}
inline void QelAddressSanitizerUnpoison(void*, std::size_t) {}
#endif
