#include "AudioProcessing/QelAudioAecRingBuffer.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::ReleaseArray;

namespace {

QelSizeT RingBytes(const QelAudioAecRingBuffer* ring) {
  return static_cast<QelSizeT>(ring->capacity) * static_cast<QelSizeT>(ring->elementSize);
}

QelUint8* RingAt(QelAudioAecRingBuffer* ring, QelInt index) {
  return ring->data + static_cast<QelSizeT>(index) * static_cast<QelSizeT>(ring->elementSize);
}

}  // namespace

QelAudioAecRingBuffer* QelAudioAecRingBufferCreate(QelInt capacity, QelInt elementSize, QelAllocator* allocator) {
  if (capacity <= 0 || elementSize <= 0) return nullptr;
  QelAudioAecRingBuffer* ring = AllocateArray<QelAudioAecRingBuffer>(allocator, 1);
  if (ring == nullptr) return nullptr;
  ring->allocator = allocator;
  ring->capacity = capacity;
  ring->elementSize = elementSize;
  ring->data = AllocateArray<QelUint8>(allocator, RingBytes(ring));
  if (ring->data == nullptr) {
    ReleaseArray(allocator, ring, 1);
    return nullptr;
  }
  QelAudioAecRingBufferReset(ring);
  return ring;
}

void QelAudioAecRingBufferDestroy(QelAudioAecRingBuffer* ring) {
  if (ring == nullptr) return;
  QelAllocator* allocator = ring->allocator;
  ReleaseArray(allocator, ring->data, RingBytes(ring));
  ReleaseArray(allocator, ring, 1);
}

void QelAudioAecRingBufferReset(QelAudioAecRingBuffer* ring) {
  if (ring == nullptr) return;
  ring->readPosition = ring->writePosition = 0;
  ring->writeAhead = false;
  std::memset(ring->data, 0, RingBytes(ring));
}

QelInt QelAudioAecRingBufferAvailableToRead(const QelAudioAecRingBuffer* ring) {
  if (ring == nullptr) return 0;
  return ring->writeAhead ? ring->capacity - ring->readPosition + ring->writePosition
                          : ring->writePosition - ring->readPosition;
}

QelInt QelAudioAecRingBufferAvailableToWrite(const QelAudioAecRingBuffer* ring) {
  if (ring == nullptr) return 0;
  return ring->capacity - QelAudioAecRingBufferAvailableToRead(ring);
}

QelInt QelAudioAecRingBufferWrite(QelAudioAecRingBuffer* ring, const void* elements, QelInt count) {
  if (ring == nullptr || count <= 0) return 0;
  const QelInt written = std::min(count, QelAudioAecRingBufferAvailableToWrite(ring));
  const QelInt first = std::min(written, ring->capacity - ring->writePosition);
  const QelSizeT size = static_cast<QelSizeT>(ring->elementSize);
  std::memcpy(RingAt(ring, ring->writePosition), elements, static_cast<QelSizeT>(first) * size);
  std::memcpy(ring->data, static_cast<const QelUint8*>(elements) + static_cast<QelSizeT>(first) * size,
              static_cast<QelSizeT>(written - first) * size);
  ring->writePosition += written;
  if (ring->writePosition >= ring->capacity) {
    ring->writePosition -= ring->capacity;
    ring->writeAhead = true;
  }
  return written;
}

QelInt QelAudioAecRingBufferRead(QelAudioAecRingBuffer* ring, void** where, void* destination, QelInt count) {
  if (ring == nullptr || count <= 0 || (where == nullptr && destination == nullptr)) return 0;
  const QelInt read = std::min(count, QelAudioAecRingBufferAvailableToRead(ring));
  const QelInt first = std::min(read, ring->capacity - ring->readPosition);
  const QelSizeT size = static_cast<QelSizeT>(ring->elementSize);
  if (first == read && where != nullptr) {
    *where = RingAt(ring, ring->readPosition);
  } else {
    if (destination == nullptr) return 0;
    std::memcpy(destination, RingAt(ring, ring->readPosition), static_cast<QelSizeT>(first) * size);
    std::memcpy(static_cast<QelUint8*>(destination) + static_cast<QelSizeT>(first) * size, ring->data,
                static_cast<QelSizeT>(read - first) * size);
    if (where != nullptr) *where = destination;
  }
  QelAudioAecRingBufferMoveReadPosition(ring, read);
  return read;
}

QelInt QelAudioAecRingBufferMoveReadPosition(QelAudioAecRingBuffer* ring, QelInt count) {
  if (ring == nullptr) return 0;
  const QelInt moved = count > 0 ? std::min(count, QelAudioAecRingBufferAvailableToRead(ring))
                                 : std::max(count, -QelAudioAecRingBufferAvailableToWrite(ring));
  ring->readPosition += moved;
  if (ring->readPosition >= ring->capacity) {
    ring->readPosition -= ring->capacity;
    ring->writeAhead = false;
  } else if (ring->readPosition < 0) {
    ring->readPosition += ring->capacity;
    ring->writeAhead = true;
  }
  return moved;
}

QelAudioAecFarendBuffer* QelAudioAecFarendBufferConstruct(QelAudioAecFarendBuffer* buffer, QelInt blocks,
                                                          QelInt blockLength, QelAllocator* allocator) {
  const QelInt elementSize = (blockLength + 2) * static_cast<QelInt>(sizeof(QelFloat32));
  buffer->inputSpectra = QelAudioAecRingBufferCreate(blocks, elementSize, allocator);
  buffer->spectra = buffer->inputSpectra ? QelAudioAecRingBufferCreate(blocks, elementSize, allocator) : nullptr;
  if (buffer->spectra == nullptr) {
    QelAudioAecFarendBufferDestruct(buffer);
    return nullptr;
  }
  return buffer;
}

void QelAudioAecFarendBufferDestruct(QelAudioAecFarendBuffer* buffer) {
  QelAudioAecRingBufferDestroy(buffer->inputSpectra);
  QelAudioAecRingBufferDestroy(buffer->spectra);
  buffer->inputSpectra = buffer->spectra = nullptr;
}

void QelAudioAecFarendBufferReset(QelAudioAecFarendBuffer* buffer) {
  QelAudioAecRingBufferReset(buffer->inputSpectra);
  QelAudioAecRingBufferReset(buffer->spectra);
}

QelInt QelAudioAecFarendBufferWrite(QelAudioAecFarendBuffer* buffer, const QelFloat32* inputSpectrum,
                                    const QelFloat32* spectrum) {
  const QelInt written = QelAudioAecRingBufferWrite(buffer->inputSpectra, inputSpectrum, 1);
  QelAudioAecRingBufferWrite(buffer->spectra, spectrum, 1);
  return written;
}

QelInt QelAudioAecFarendBufferRead(QelAudioAecFarendBuffer* buffer, QelFloat32** inputSpectrum, QelFloat32** spectrum) {
  void* input = nullptr;
  void* windowed = nullptr;
  const QelInt read = QelAudioAecRingBufferRead(buffer->inputSpectra, &input, nullptr, 1);
  QelAudioAecRingBufferRead(buffer->spectra, &windowed, nullptr, 1);
  if (inputSpectrum != nullptr) *inputSpectrum = static_cast<QelFloat32*>(input);
  if (spectrum != nullptr) *spectrum = static_cast<QelFloat32*>(windowed);
  return read;
}

QelInt QelAudioAecFarendBufferMoveReadPosition(QelAudioAecFarendBuffer* buffer, QelInt count) {
  const QelInt moved = QelAudioAecRingBufferMoveReadPosition(buffer->inputSpectra, count);
  QelAudioAecRingBufferMoveReadPosition(buffer->spectra, count);
  return moved;
}

QelInt QelAudioAecFarendBufferGetStored(const QelAudioAecFarendBuffer* buffer) {
  return QelAudioAecRingBufferAvailableToRead(buffer->inputSpectra);
}

QelInt QelAudioAecFarendBufferGetFree(const QelAudioAecFarendBuffer* buffer) {
  return QelAudioAecRingBufferAvailableToWrite(buffer->inputSpectra);
}
