// Heap memory with an installable out-of-memory callback, under the
// process-wide default allocator. An allocation the heap refuses is offered to
// the callback, which may free memory and ask for another attempt; one that
// finally fails is logged (WARNING, category "QelMemory").
#pragma once

#include "Types/QelTypes.h"

// Called with the requested size when the heap refuses it: true to try again.
// Runs on the allocating thread, possibly on several threads at once.
typedef QelBool (*QelMemoryOutOfMemoryCallback)(QelSizeT size);

// Use-counted; the first start starts logging and registers "QelMemory".
QelBool QelMemoryInitialize(void);
void QelMemoryUninitialize(void);

void* QelMemoryAllocate(QelSizeT size);
void QelMemoryFree(void* block);
// Null removes the callback. Set it before other threads allocate.
void QelMemorySetOutOfMemoryCallback(QelMemoryOutOfMemoryCallback callback);
