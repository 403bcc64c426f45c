// The events waiting for the page: a ring of record texts in arrival order,
// under its own lock, which event producers on the client library's threads
// and "GetCallbacks" on the browser thread share. The ring keeps one slot
// free and doubles from 32 slots as it fills, up to a limit of queued
// records: a page that stops polling must not exhaust the process's memory.
// Records beyond the limit are dropped and counted; the next poll logs how
// many were lost (never the producers, which may run inside the log).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

// The default limit of queued records.
constexpr QelSizeT ZOKET_SCRIPTBRIDGE_EVENT_QUEUE_LIMIT_DEFAULT = 65536;
// A poll takes records while the text collected so far is at most this many
// bytes; one reply may exceed it by its last record.
constexpr QelSizeT ZOKET_SCRIPTBRIDGE_CALLBACKS_REPLY_BYTES = 0x500000;

struct ZoketScriptBridgeEventQueue {
  QelString* storageBegin;
  QelString* storageEnd;
  QelString* read;   // the oldest record
  QelString* write;  // the next free slot
  QelAllocator* allocator;
  QelMutex lock;
  QelSizeT limit;
  QelSizeT dropped;  // since the last poll
};

QelBool ZoketScriptBridgeEventQueueConstruct(ZoketScriptBridgeEventQueue* queue, QelAllocator* allocator);
// Destroys the records still queued.
void ZoketScriptBridgeEventQueueDestruct(ZoketScriptBridgeEventQueue* queue);
QelSizeT ZoketScriptBridgeEventQueueSize(ZoketScriptBridgeEventQueue* queue);
// Appends the record's text, taken from `text` (which is left empty); null
// stands for a record that could not be written. False (and the drop
// counted) for that, or when the queue is at its limit or memory runs out.
QelBool ZoketScriptBridgeEventQueuePush(ZoketScriptBridgeEventQueue* queue, QelString* text);
// Writes the reply of one poll, taking the records it writes out of the
// queue; gives the number of records dropped since the last poll. False,
// with the reply empty and the records kept, when the reply cannot grow.
QelBool ZoketScriptBridgeEventQueueWriteCallbacks(ZoketScriptBridgeEventQueue* queue, QelString* reply,
                                                  QelSizeT* dropped);
