#include "Audio/QelAudioFrameBuffer.h"

namespace {

// Each side publishes its index with release after touching its slot and
// reads the other side's with acquire, so neither touches a slot the other
// still owns.
QelUint AudioFrameBufferLoad(const QelUint* index) { return __atomic_load_n(index, __ATOMIC_ACQUIRE); }
void AudioFrameBufferPublish(QelUint* index, QelUint value) { __atomic_store_n(index, value, __ATOMIC_RELEASE); }

QelUint Next(const QelAudioFrameBuffer* buffer, QelUint index) { return index + 1 == buffer->capacity ? 0 : index + 1; }

QelSizeT SlotBytes(QelUint capacity) { return static_cast<QelSizeT>(capacity) * sizeof(QelAudioFrame); }

}  // namespace

QelAudioFrameBuffer* QelAudioFrameBufferConstruct(QelAudioFrameBuffer* buffer, QelUint capacity, const char* name,
                                                  QelAllocator* allocator) {
  if (capacity == 0) return nullptr;
  buffer->frames = static_cast<QelAudioFrame*>(QelAllocatorAllocate(allocator, SlotBytes(capacity)));
  if (buffer->frames == nullptr) return nullptr;
  if (QelAudioFrameConstructDefault(&buffer->held, allocator) != nullptr) {
    if (QelStringConstructCStr(&buffer->name, name, allocator) != nullptr) {
      buffer->allocator = allocator;
      buffer->readIndex = 0;
      buffer->writeIndex = 0;
      buffer->capacity = capacity;
      return buffer;
    }
    QelAudioFrameDestruct(&buffer->held);
  }
  QelAllocatorDeallocate(allocator, buffer->frames, SlotBytes(capacity));
  return nullptr;
}

void QelAudioFrameBufferDestruct(QelAudioFrameBuffer* buffer) {
  for (QelUint i = buffer->readIndex; i != buffer->writeIndex; i = Next(buffer, i)) {
    QelAudioFrameDestruct(&buffer->frames[i]);
  }
  QelAudioFrameDestruct(&buffer->held);
  QelStringDestruct(&buffer->name);
  QelAllocatorDeallocate(buffer->allocator, buffer->frames, SlotBytes(buffer->capacity));
}

QelBool QelAudioFrameBufferPush(QelAudioFrameBuffer* buffer, const QelAudioFrame* frame, QelBool* full) {
  const QelUint write = buffer->writeIndex;
  const QelUint next = Next(buffer, write);
  *full = next == AudioFrameBufferLoad(&buffer->readIndex);
  if (*full) return true;
  QelAudioFrameConstructCopy(&buffer->frames[write], frame);
  AudioFrameBufferPublish(&buffer->writeIndex, next);
  return true;
}

QelAudioFrame* QelAudioFrameBufferPop(QelAudioFrameBuffer* buffer, QelBool* empty) {
  const QelUint read = buffer->readIndex;
  *empty = read == AudioFrameBufferLoad(&buffer->writeIndex);
  if (*empty) return nullptr;
  QelAudioFrameAssign(&buffer->held, &buffer->frames[read]);
  QelAudioFrameDestruct(&buffer->frames[read]);
  AudioFrameBufferPublish(&buffer->readIndex, Next(buffer, read));
  return &buffer->held;
}

QelAudioFrame* QelAudioFrameBufferFront(QelAudioFrameBuffer* buffer, QelBool* empty) {
  const QelUint read = buffer->readIndex;
  *empty = read == AudioFrameBufferLoad(&buffer->writeIndex);
  return *empty ? nullptr : &buffer->frames[read];
}

QelAudioFrame* QelAudioFrameBufferBack(QelAudioFrameBuffer* buffer, QelBool* empty) {
  const QelUint write = buffer->writeIndex;
  *empty = AudioFrameBufferLoad(&buffer->readIndex) == write;
  return *empty ? nullptr : &buffer->frames[write == 0 ? buffer->capacity - 1 : write - 1];
}

QelUint QelAudioFrameBufferGetSize(const QelAudioFrameBuffer* buffer) {
  const QelUint write = AudioFrameBufferLoad(&buffer->writeIndex);
  const QelUint read = AudioFrameBufferLoad(&buffer->readIndex);
  return write >= read ? write - read : write + buffer->capacity - read;
}

QelBool QelAudioFrameBufferIsEmpty(const QelAudioFrameBuffer* buffer) {
  return AudioFrameBufferLoad(&buffer->readIndex) == AudioFrameBufferLoad(&buffer->writeIndex);
}
