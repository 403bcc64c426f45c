#include "Os/QelDataBufferViews.h"

#include <cstring>

namespace {

QelSizeT DataBufferViewsRoom(const QelDataBuffer* buffer) {
  if (buffer->storage == nullptr) return 0;
  return static_cast<QelSizeT>(QelDataBufferStorageData(buffer->storage) + buffer->storage->capacity - buffer->data);
}

void Share(QelDataBuffer* target, const QelDataBuffer* source, QelUint8* data, QelSizeT length) {
  if (source->storage != nullptr)
    std::atomic_ref<QelInt>(source->storage->count).fetch_add(1, std::memory_order_relaxed);
  target->storage = source->storage;
  target->data = data;
  target->length = static_cast<QelUint>(length);
  target->bitPosition = 0;
}

bool RangeFits(const QelDataBuffer* other, QelSizeT offset, QelSizeT length) {
  const QelSizeT room = DataBufferViewsRoom(other);
  return offset <= room && length <= room - offset;
}

QelUint8* RangeStart(const QelDataBuffer* other, QelSizeT offset) {
  return other->data == nullptr ? nullptr : other->data + offset;
}

bool ReadableBytes(const QelDataBuffer* source, QelSizeT bytes) {
  if (source->bitPosition % 8 != 0) return false;
  const QelSizeT at = source->bitPosition / 8;
  return at <= source->length && bytes <= source->length - at;
}

QelUint64 GetBits(const QelDataBuffer* buffer, QelUint count) {
  QelUint64 value = 0;
  QelSizeT bit = buffer->bitPosition;
  for (QelUint i = 0; i < count; ++i, ++bit) {
    value = (value << 1) | ((buffer->data[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return value;
}

QelUint64 Read(QelDataBuffer* buffer, QelUint count, bool advance) {
  if (count == 0 || QelDataBufferGetRemainingReadableBitCount(buffer) < count) return 0;
  const QelUint64 value = GetBits(buffer, count);
  if (advance) buffer->bitPosition += count;
  return value;
}

}  // namespace

QelDataBuffer* QelDataBufferConstructCopy(QelDataBuffer* target, const QelDataBuffer* source) {
  Share(target, source, source->data, source->length);
  return target;
}

QelBool QelDataBufferAssign(QelDataBuffer* target, const QelDataBuffer* source) {
  if (target == source) {
    target->bitPosition = 0;
    return true;
  }
  QelDataBuffer fresh;
  Share(&fresh, source, source->data, source->length);
  QelDataBufferDestruct(target);
  *target = fresh;
  return true;
}

QelDataBuffer* QelDataBufferAssignRange(QelDataBuffer* buffer, const QelDataBuffer* other, QelSizeT offset,
                                        QelSizeT length) {
  if (!RangeFits(other, offset, length)) return nullptr;
  QelDataBuffer fresh;
  Share(&fresh, other, RangeStart(other, offset), length);
  QelDataBufferDestruct(buffer);
  *buffer = fresh;
  return buffer;
}

QelDataBuffer* QelDataBufferConstructSlice(QelDataBuffer* buffer, const QelDataBuffer* other, QelSizeT offset,
                                           QelSizeT length) {
  if (!RangeFits(other, offset, length)) {
    QelDataBufferConstruct(buffer, 0, nullptr);
    return nullptr;
  }
  Share(buffer, other, RangeStart(other, offset), length);
  return buffer;
}

QelDataBuffer* QelDataBufferReadSlice(QelDataBuffer* out, QelDataBuffer* source, QelSizeT bytes) {
  if (!ReadableBytes(source, bytes)) {
    QelDataBufferConstruct(out, 0, nullptr);
    return nullptr;
  }
  Share(out, source, RangeStart(source, source->bitPosition / 8), bytes);
  source->bitPosition += static_cast<QelUint>(bytes * 8);
  return out;
}

QelDataBuffer* QelDataBufferReadView(QelDataBuffer* view, QelDataBuffer* source, QelSizeT bytes) {
  if (view == source || !ReadableBytes(source, bytes)) return nullptr;
  QelDataBuffer fresh;
  Share(&fresh, source, RangeStart(source, source->bitPosition / 8), bytes);
  source->bitPosition += static_cast<QelUint>(bytes * 8);
  QelDataBufferDestruct(view);
  *view = fresh;
  return view;
}

QelDataBuffer* QelDataBufferConstructOnStorage(QelDataBuffer* buffer, QelDataBufferStorage* storage) {
  std::atomic_ref<QelInt>(storage->count).fetch_add(1, std::memory_order_relaxed);
  buffer->storage = storage;
  buffer->data = QelDataBufferStorageData(storage);
  buffer->length = 0;
  buffer->bitPosition = 0;
  return buffer;
}

QelUint8* QelDataBufferGetData(const QelDataBuffer* buffer) { return buffer->data; }

QelSizeT QelDataBufferGetSize(const QelDataBuffer* buffer) { return buffer->length; }

QelSizeT QelDataBufferGetCapacity(const QelDataBuffer* buffer) { return DataBufferViewsRoom(buffer); }

void QelDataBufferSetBitPos(QelDataBuffer* buffer, QelSizeT bitPosition) {
  buffer->bitPosition = static_cast<QelUint>(bitPosition);
}

QelSizeT QelDataBufferSkipBits(QelDataBuffer* buffer, QelSizeT n) {
  buffer->bitPosition += static_cast<QelUint>(n);
  return n;
}

QelBool QelDataBufferSetSize(QelDataBuffer* buffer, QelSizeT bytes) {
  if (bytes > DataBufferViewsRoom(buffer)) return false;
  buffer->length = static_cast<QelUint>(bytes);
  return true;
}

QelSizeT QelDataBufferSkipBytes(QelDataBuffer* buffer, QelSizeT n) {
  buffer->bitPosition += static_cast<QelUint>(n * 8);
  return n * 8;
}

QelSizeT QelDataBufferGetRemainingReadableBitCount(const QelDataBuffer* buffer) {
  const QelSizeT bits = static_cast<QelSizeT>(buffer->length) * 8;
  return bits > buffer->bitPosition ? bits - buffer->bitPosition : 0;
}

QelSizeT QelDataBufferGetRemainingWritableBitCount(const QelDataBuffer* buffer) {
  const QelSizeT bits = DataBufferViewsRoom(buffer) * 8;
  return bits > buffer->bitPosition ? bits - buffer->bitPosition : 0;
}

QelUint8 QelDataBufferReadBits8(QelDataBuffer* buffer, QelUint count) {
  return count > 8 ? 0 : static_cast<QelUint8>(Read(buffer, count, true));
}

QelUint QelDataBufferReadBits(QelDataBuffer* buffer, QelUint count) {
  return count > 16 ? 0 : static_cast<QelUint>(Read(buffer, count, true));
}

QelUint QelDataBufferReadBits32(QelDataBuffer* buffer, QelUint count) {
  return count > 32 ? 0 : static_cast<QelUint>(Read(buffer, count, true));
}

QelUint64 QelDataBufferReadBits64(QelDataBuffer* buffer, QelUint count) {
  return count > 64 ? 0 : Read(buffer, count, true);
}

QelUint8 QelDataBufferPeekBits8(const QelDataBuffer* buffer, QelUint count) {
  return count > 8 ? 0 : static_cast<QelUint8>(Read(const_cast<QelDataBuffer*>(buffer), count, false));
}

QelUint16 QelDataBufferPeekBits16(const QelDataBuffer* buffer, QelUint count) {
  return count > 16 ? 0 : static_cast<QelUint16>(Read(const_cast<QelDataBuffer*>(buffer), count, false));
}

QelUint QelDataBufferPeekBits(const QelDataBuffer* buffer, QelUint count) {
  return count > 32 ? 0 : static_cast<QelUint>(Read(const_cast<QelDataBuffer*>(buffer), count, false));
}

QelUint64 QelDataBufferPeekBits64(const QelDataBuffer* buffer, QelUint count) {
  return count > 64 ? 0 : Read(const_cast<QelDataBuffer*>(buffer), count, false);
}

QelBool QelDataBufferWriteBits(QelDataBuffer* buffer, QelUint64 value, QelUint count) {
  if (count > 64 || QelDataBufferGetRemainingWritableBitCount(buffer) < count) return false;
  QelSizeT bit = buffer->bitPosition;
  for (QelUint i = count; i-- > 0; ++bit) {
    const QelUint8 mask = static_cast<QelUint8>(0x80u >> (bit % 8));
    if ((value >> i) & 1u) {
      buffer->data[bit / 8] |= mask;
    } else {
      buffer->data[bit / 8] &= static_cast<QelUint8>(~mask);
    }
  }
  buffer->bitPosition = static_cast<QelUint>(bit);
  const QelUint covered = static_cast<QelUint>((bit + 7) / 8);
  if (covered > buffer->length) buffer->length = covered;
  return true;
}

QelBool QelDataBufferWriteBits8(QelDataBuffer* buffer, QelUint8 value) {
  return QelDataBufferWriteBits(buffer, value, 8);
}
QelBool QelDataBufferWriteBits16(QelDataBuffer* buffer, QelUint16 value) {
  return QelDataBufferWriteBits(buffer, value, 16);
}
QelBool QelDataBufferWriteBits32(QelDataBuffer* buffer, QelUint value) {
  return QelDataBufferWriteBits(buffer, value, 32);
}

QelBool QelDataBufferWriteBytes(QelDataBuffer* buffer, const void* bytes, QelSizeT n) {
  if (buffer->bitPosition % 8 != 0 || QelDataBufferGetRemainingWritableBitCount(buffer) < n * 8) return false;
  if (n == 0) return true;
  const QelSizeT at = buffer->bitPosition / 8;
  std::memmove(buffer->data + at, bytes, n);
  buffer->bitPosition += static_cast<QelUint>(n * 8);
  if (at + n > buffer->length) buffer->length = static_cast<QelUint>(at + n);
  return true;
}

QelBool QelDataBufferWriteBuffer(QelDataBuffer* buffer, const QelDataBuffer* other) {
  return QelDataBufferWriteBytes(buffer, other->data, other->length);
}
