// An allocator that hands out blocks aligned to a power of two (1 to 128,
// 16 by default), carved from blocks of a base allocator. Each block costs
// alignment + 4 extra bytes: the aligned address lies 5 to alignment + 4
// bytes into the base block, and the 32-bit word just before it holds that
// distance, which is all a release needs. Adds no lock: it is as thread-safe
// as its base allocator.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAlignedAllocator {
  QelAllocator allocator;  // first, so that the aligned allocator is used as a QelAllocator
  QelAllocator* baseAllocator;
  QelUint8 alignment;
};

// Keeps the low 8 bits of the alignment; 0 means 16. Cannot fail.
QelAlignedAllocator* QelAlignedAllocatorConstruct(QelAlignedAllocator* aligned, QelUint alignment,
                                                  QelAllocator* baseAllocator);
QelAlignedAllocator* QelAlignedAllocatorConstructCopy(QelAlignedAllocator* aligned, const QelAlignedAllocator* source);
// Every block handed out must have been released before.
void QelAlignedAllocatorDestruct(QelAlignedAllocator* aligned);

// The aligned address inside a raw block that the caller allocated with
// alignment + 4 extra bytes, with the distance word written before it; null
// for a null block. The alignment is taken as by Construct.
void* QelAlignedAllocatorAlign(void* baseBlock, QelUint alignment);
