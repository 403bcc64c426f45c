// A circular byte buffer between one thread writing raw audio bytes and one
// thread reading them. Equal indices mean empty, so a buffer of n bytes holds
// at most n - 1. Each index is written only by its own side.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioDataBuffer {
  QelUint8* data;
  QelUint size;
  QelUint writeIndex;
  QelUint readIndex;
  QelAllocator* allocator;
};

// Zeroed data; null when size is 0 or the data cannot be allocated.
QelAudioDataBuffer* QelAudioDataBufferConstruct(QelAudioDataBuffer* buffer, QelUint size, QelAllocator* allocator);
void QelAudioDataBufferDestruct(QelAudioDataBuffer* buffer);
// Takes as many bytes as fit; returns how many.
QelUint QelAudioDataBufferWrite(QelAudioDataBuffer* buffer, const QelUint8* bytes, QelUint count);
// Reads up to `maximum` bytes and zeroes them in the buffer; returns how many.
QelUint QelAudioDataBufferRead(QelAudioDataBuffer* buffer, QelUint8* destination, QelUint maximum);
QelUint QelAudioDataBufferGetUsed(const QelAudioDataBuffer* buffer);
