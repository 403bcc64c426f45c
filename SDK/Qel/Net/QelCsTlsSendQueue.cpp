#include "Net/QelCsTlsSendQueue.h"

#include <cstring>

namespace {

QelUint8* MessageBytes(QelCsTlsSendQueueMessage* message) { return reinterpret_cast<QelUint8*>(message + 1); }

void MessageFree(QelAllocator* allocator, QelCsTlsSendQueueMessage* message) {
  QelAllocatorDeallocate(allocator, message, sizeof *message + message->length);
}

}  // namespace

void QelCsTlsSendQueueConstruct(QelCsTlsSendQueue* queue, QelAllocator* allocator) {
  queue->first = nullptr;
  queue->last = nullptr;
  queue->allocator = allocator;
}

void QelCsTlsSendQueueDestruct(QelCsTlsSendQueue* queue) {
  while (queue->first != nullptr) {
    QelCsTlsSendQueueMessage* message = queue->first;
    queue->first = message->next;
    MessageFree(queue->allocator, message);
  }
  queue->last = nullptr;
}

QelBool QelCsTlsSendQueueIsEmpty(const QelCsTlsSendQueue* queue) { return queue->first == nullptr; }

QelBool QelCsTlsSendQueueAppend(QelCsTlsSendQueue* queue, const QelUint8* data, QelSizeT length) {
  if (length > static_cast<QelSizeT>(-1) - sizeof(QelCsTlsSendQueueMessage)) return false;
  auto* message = static_cast<QelCsTlsSendQueueMessage*>(
      QelAllocatorAllocate(queue->allocator, sizeof(QelCsTlsSendQueueMessage) + length));
  if (message == nullptr) return false;
  message->next = nullptr;
  message->length = length;
  message->taken = 0;
  if (length != 0) std::memcpy(MessageBytes(message), data, length);
  if (queue->last != nullptr) {
    queue->last->next = message;
  } else {
    queue->first = message;
  }
  queue->last = message;
  return true;
}

const QelUint8* QelCsTlsSendQueuePeek(const QelCsTlsSendQueue* queue, QelSizeT* length) {
  QelCsTlsSendQueueMessage* message = queue->first;
  if (message == nullptr) return nullptr;
  *length = message->length - message->taken;
  return MessageBytes(message) + message->taken;
}

void QelCsTlsSendQueueConsume(QelCsTlsSendQueue* queue, QelSizeT count) {
  QelCsTlsSendQueueMessage* message = queue->first;
  if (message == nullptr) return;
  message->taken += count < message->length - message->taken ? count : message->length - message->taken;
  if (message->taken < message->length) return;
  queue->first = message->next;
  if (queue->first == nullptr) queue->last = nullptr;
  MessageFree(queue->allocator, message);
}
