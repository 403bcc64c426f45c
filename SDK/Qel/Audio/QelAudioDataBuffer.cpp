#include "Audio/QelAudioDataBuffer.h"

#include "Audio/Private/QelAudioLog.h"

#include <algorithm>
#include <cstring>

namespace {

// The other side's index is read with acquire and one's own published with
// release, so the bytes move before the index that hands them over.
QelUint Load(const QelUint* index) { return __atomic_load_n(index, __ATOMIC_ACQUIRE); }
void Publish(QelUint* index, QelUint value) { __atomic_store_n(index, value, __ATOMIC_RELEASE); }

QelUint Used(QelUint write, QelUint read, QelUint size) { return write >= read ? write - read : write + size - read; }

}  // namespace

QelAudioDataBuffer* QelAudioDataBufferConstruct(QelAudioDataBuffer* buffer, QelUint size, QelAllocator* allocator) {
  buffer->data = size == 0 ? nullptr : static_cast<QelUint8*>(QelAllocatorAllocate(allocator, size));
  if (buffer->data == nullptr) {
    QEL_AUDIO_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_DataBuffer, "Can't allocate audio data buffer data.");
    return nullptr;
  }
  std::memset(buffer->data, 0, size);
  buffer->size = size;
  buffer->writeIndex = 0;
  buffer->readIndex = 0;
  buffer->allocator = allocator;
  QEL_AUDIO_LOG(QEL_LOGLEVEL_Info, QEL_AUDIOLOG_DataBuffer, "constructed circular data buffer, length: %u bytes", size);
  return buffer;
}

void QelAudioDataBufferDestruct(QelAudioDataBuffer* buffer) {
  QelAllocatorDeallocate(buffer->allocator, buffer->data, buffer->size);
  buffer->data = nullptr;
}

QelUint QelAudioDataBufferWrite(QelAudioDataBuffer* buffer, const QelUint8* bytes, QelUint count) {
  const QelUint write = buffer->writeIndex;
  const QelUint free = buffer->size - 1 - Used(write, Load(&buffer->readIndex), buffer->size);
  const QelUint taken = std::min(count, free);
  if (taken == 0) return 0;
  const QelUint first = std::min(taken, buffer->size - write);
  std::memcpy(buffer->data + write, bytes, first);
  std::memcpy(buffer->data, bytes + first, taken - first);
  const QelUint next = write + taken;
  Publish(&buffer->writeIndex, next >= buffer->size ? next - buffer->size : next);
  return taken;
}

QelUint QelAudioDataBufferRead(QelAudioDataBuffer* buffer, QelUint8* destination, QelUint maximum) {
  const QelUint read = buffer->readIndex;
  const QelUint taken = std::min(maximum, Used(Load(&buffer->writeIndex), read, buffer->size));
  if (taken == 0) return 0;
  const QelUint first = std::min(taken, buffer->size - read);
  std::memcpy(destination, buffer->data + read, first);
  std::memset(buffer->data + read, 0, first);
  std::memcpy(destination + first, buffer->data, taken - first);
  std::memset(buffer->data, 0, taken - first);
  const QelUint next = read + taken;
  Publish(&buffer->readIndex, next >= buffer->size ? next - buffer->size : next);
  return taken;
}

QelUint QelAudioDataBufferGetUsed(const QelAudioDataBuffer* buffer) {
  return Used(Load(&buffer->writeIndex), Load(&buffer->readIndex), buffer->size);
}
