// The event ring. Records are written as text by the producer's thread
// before the lock is taken and moved bit for bit into and inside the ring,
// so the lock is held only for slot bookkeeping and, during a poll, for
// copying the texts into the reply.
#include "ZoketClientPlugIn/ZoketScriptBridgeEventQueue.h"

#include <cstddef>

namespace {

constexpr QelSizeT kFirstSlots = 32;

QelSizeT Slots(const ZoketScriptBridgeEventQueue* queue) {
  return static_cast<QelSizeT>(queue->storageEnd - queue->storageBegin);
}

QelSizeT Queued(const ZoketScriptBridgeEventQueue* queue) {
  const QelSizeT slots = Slots(queue);
  if (slots == 0) return 0;
  return static_cast<QelSizeT>((queue->write - queue->read + static_cast<std::ptrdiff_t>(slots)) %
                               static_cast<std::ptrdiff_t>(slots));
}

QelString* Next(const ZoketScriptBridgeEventQueue* queue, QelString* slot) {
  return slot + 1 == queue->storageEnd ? queue->storageBegin : slot + 1;
}

// Storage for twice the slots (32 at first), the records moved to its
// beginning in queue order. Under the lock.
bool Grow(ZoketScriptBridgeEventQueue* queue) {
  const QelSizeT slots = Slots(queue);
  const QelSizeT grown = slots == 0 ? kFirstSlots : slots * 2;
  QelSizeT bytes;
  if (__builtin_mul_overflow(grown, sizeof(QelString), &bytes) || bytes > queue->allocator->maxSingleAllocation) {
    return false;
  }
  auto* storage = static_cast<QelString*>(QelAllocatorAllocate(queue->allocator, bytes));
  if (storage == nullptr) return false;
  QelString* out = storage;
  for (QelString* slot = queue->read; slot != queue->write; slot = Next(queue, slot)) *out++ = *slot;
  if (slots != 0) QelAllocatorDeallocate(queue->allocator, queue->storageBegin, slots * sizeof(QelString));
  queue->storageBegin = storage;
  queue->storageEnd = storage + grown;
  queue->read = storage;
  queue->write = out;
  return true;
}

// Writes the records that one poll takes, oldest first, as a JSON array;
// returns how many it wrote, or 0 when the reply cannot grow.
QelSizeT WriteRecords(ZoketScriptBridgeEventQueue* queue, QelString* reply) {
  // One allocation for the texts this poll takes rather than a copy of the
  // reply at every doubling; a refusal leaves the growth to the appends.
  QelSizeT texts = 0;
  QelSizeT room = 2;
  for (QelString* slot = queue->read;
       slot != queue->write && (slot == queue->read || texts <= ZOKET_SCRIPTBRIDGE_CALLBACKS_REPLY_BYTES);
       slot = Next(queue, slot)) {
    texts += slot->length;
    room += slot->length + 1;
  }
  QelStringReserve(reply, reply->length + room + 1);
  if (QelStringAppendChar(reply, '[') == nullptr) return 0;
  QelSizeT total = 0;
  QelSizeT taken = 0;
  for (QelString* slot = queue->read;
       slot != queue->write && (taken == 0 || total <= ZOKET_SCRIPTBRIDGE_CALLBACKS_REPLY_BYTES);
       slot = Next(queue, slot)) {
    if (taken != 0 && QelStringAppendChar(reply, ',') == nullptr) return 0;
    const QelSizeT before = reply->length;
    if (QelStringAppend(reply, slot) == nullptr) return 0;
    total += reply->length - before;
    ++taken;
  }
  return QelStringAppendChar(reply, ']') != nullptr ? taken : 0;
}

}  // namespace

QelBool ZoketScriptBridgeEventQueueConstruct(ZoketScriptBridgeEventQueue* queue, QelAllocator* allocator) {
  if (QelMutexConstruct(&queue->lock) == nullptr) return false;
  queue->storageBegin = queue->storageEnd = queue->read = queue->write = nullptr;
  queue->allocator = allocator;
  queue->limit = ZOKET_SCRIPTBRIDGE_EVENT_QUEUE_LIMIT_DEFAULT;
  queue->dropped = 0;
  return true;
}

void ZoketScriptBridgeEventQueueDestruct(ZoketScriptBridgeEventQueue* queue) {
  for (QelString* slot = queue->read; slot != queue->write; slot = Next(queue, slot)) QelStringDestruct(slot);
  if (Slots(queue) != 0)
    QelAllocatorDeallocate(queue->allocator, queue->storageBegin, Slots(queue) * sizeof(QelString));
  QelMutexDestruct(&queue->lock);
}

QelSizeT ZoketScriptBridgeEventQueueSize(ZoketScriptBridgeEventQueue* queue) {
  qel::MutexLock hold(&queue->lock);
  return Queued(queue);
}

QelBool ZoketScriptBridgeEventQueuePush(ZoketScriptBridgeEventQueue* queue, QelString* text) {
  qel::MutexLock hold(&queue->lock);
  const QelSizeT count = Queued(queue);
  // The ring keeps one slot free: grow when this record would take it.
  if (text == nullptr || count >= queue->limit || (count + 2 > Slots(queue) && !Grow(queue))) {
    ++queue->dropped;
    return false;
  }
  *queue->write = *text;
  QelStringConstructDefault(text, text->allocator);
  queue->write = Next(queue, queue->write);
  return true;
}

QelBool ZoketScriptBridgeEventQueueWriteCallbacks(ZoketScriptBridgeEventQueue* queue, QelString* reply,
                                                  QelSizeT* dropped) {
  qel::MutexLock hold(&queue->lock);
  *dropped = queue->dropped;
  queue->dropped = 0;
  if (Queued(queue) == 0) return QelStringAppendCStr(reply, R"({"result":"ok"})") != nullptr;
  QelSizeT taken = 0;
  if (QelStringAppendCStr(reply, R"({"result":"ok","data":)") != nullptr) taken = WriteRecords(queue, reply);
  if (taken == 0 || QelStringAppendChar(reply, '}') == nullptr) {
    QelStringClear(reply);
    return false;
  }
  for (; taken != 0; --taken) {
    QelStringDestruct(queue->read);
    queue->read = Next(queue, queue->read);
  }
  return true;
}
