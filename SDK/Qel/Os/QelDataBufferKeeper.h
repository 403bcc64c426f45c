// A block kept from one use to the next (a datagram, a packet's header
// extension) so that a steady stream of them allocates nothing: a use takes
// the kept block when no other thread has it and nobody holds it any more,
// and gives its block back when done. Threads that find it taken or held
// get a block of their own; nothing waits.
#pragma once

#include "Os/QelDataBuffer.h"

struct QelDataBufferKeeper {
  QelDataBuffer kept;  // no block until the first give
  QelUint8 busy;       // set atomically by the thread using `kept`
};

// Keeps nothing yet; cannot fail.
QelDataBufferKeeper* QelDataBufferKeeperConstruct(QelDataBufferKeeper* keeper, QelAllocator* allocator);
void QelDataBufferKeeperDestruct(QelDataBufferKeeper* keeper);
// An empty exclusive buffer (length 0) at the start of a block of at least n
// bytes: the kept one if it can be had, grown to n when smaller, else a new
// one from `allocator`. False, buffer without block, when memory runs out.
QelBool QelDataBufferKeeperTake(QelDataBufferKeeper* keeper, QelSizeT n, QelAllocator* allocator,
                                QelDataBuffer* buffer);
// Keeps the buffer's block for the next take unless one is kept already;
// the buffer is left without it (or with its block) for the caller to destruct.
void QelDataBufferKeeperGive(QelDataBufferKeeper* keeper, QelDataBuffer* buffer);
