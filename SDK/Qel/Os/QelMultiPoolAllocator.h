// A QelAllocator over one pool allocator per block size asked for: each
// request is served by the pool of exactly its size, made on first use. A
// pool unused for ten minutes is marked idle, and goes at a later release
// once it holds no live block. Releases must give the size of the request.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelMultiPoolEntry {
  QelAllocator* pool;  // a pool allocator record from the parent
  QelBool idle;
  QelUint blockSize;
  QelTime lastUse;  // monotonic
};

QEL_VECTOR_DECLARE_PLAIN(QelMultiPoolEntry)

// The context of its allocator record. Its lock is taken before any pool's.
struct QelMultiPoolAllocator {
  QelMutex lock;
  QelVector_QelMultiPoolEntry entries;
  QelAllocator* parent;   // for this record, the entries, and every pool with its pages
  QelUint blocksPerPage;  // of every pool it makes
};

// With one pool, for blockSize. Null, with nothing left behind, on failure.
QelAllocator* QelMultiPoolAllocatorConstruct(QelAllocator* allocator, QelAllocator* parent, QelSizeT blockSize,
                                             QelSizeT blocksPerPage);
void QelMultiPoolAllocatorDestruct(QelAllocator* allocator);
// Not idle, used now.
QelMultiPoolEntry* QelMultiPoolEntryConstruct(QelMultiPoolEntry* entry, QelUint blockSize, QelAllocator* pool);
