// The endpoint's worker: one "Execute Async" thread on which work posted from
// any thread runs one item after the other, in the order posted. Each item is
// a function and a copy of the caller's property bag; by convention the
// object to act on travels in the bag as a shared pointer named "pointer".
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Os/QelProperties.h"
#include "Os/QelThreadPool.h"

ZOKET_API_HANDLE_DECLARE(ZoketAsyncWorker)

typedef void (*ZoketAsyncWorkFunction)(QelProperties* properties);

// Null, with nothing left behind, when the pool cannot be made.
ZoketAsyncWorker* ZoketAsyncWorkerConstruct(ZoketAsyncWorker* worker, QelUint threadCount, QelSizeT queueCapacity,
                                            QelAllocator* allocator);
// Queues function(copy of properties), waiting while the queue is full. From
// the worker's own thread a full queue fails the post instead, since the
// wait would be for the thread that is waiting. False when the item cannot be
// made or queued, or the worker is stopping; the caller keeps its bag.
QelBool ZoketAsyncWorkerExecute(ZoketAsyncWorkerImpl* worker, ZoketAsyncWorkFunction function,
                                const QelProperties* properties);
// True on the worker's own thread.
QelBool ZoketAsyncWorkerIsCurrentThread(const ZoketAsyncWorkerImpl* worker);
