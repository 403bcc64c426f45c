// The messages a TLS connection could not hand to OpenSSL yet, oldest first.
// Each keeps its bytes and how many of them were already taken, so the
// unsent tail of a message stays at the front without being copied again.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelCsTlsSendQueueMessage {
  QelCsTlsSendQueueMessage* next;
  QelSizeT length;
  QelSizeT taken;
  // `length` bytes follow the header.
};

struct QelCsTlsSendQueue {
  QelCsTlsSendQueueMessage* first;
  QelCsTlsSendQueueMessage* last;
  QelAllocator* allocator;
};

void QelCsTlsSendQueueConstruct(QelCsTlsSendQueue* queue, QelAllocator* allocator);
// Frees every message.
void QelCsTlsSendQueueDestruct(QelCsTlsSendQueue* queue);
QelBool QelCsTlsSendQueueIsEmpty(const QelCsTlsSendQueue* queue);
// Appends a copy of the bytes; false when no memory was had.
QelBool QelCsTlsSendQueueAppend(QelCsTlsSendQueue* queue, const QelUint8* data, QelSizeT length);
// The untaken bytes of the oldest message; null when the queue is empty.
const QelUint8* QelCsTlsSendQueuePeek(const QelCsTlsSendQueue* queue, QelSizeT* length);
// Marks `count` bytes of the oldest message taken; a message taken whole is freed.
void QelCsTlsSendQueueConsume(QelCsTlsSendQueue* queue, QelSizeT count);
