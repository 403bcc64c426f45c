// Data buffers from byte lists and back, for the payload tests.
#pragma once

#include "Os/QelDataBufferViews.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qel::test {

using Bytes = std::vector<std::uint8_t>;

// An owned buffer holding a copy of the bytes; destroyed with the object.
class Buffer {
 public:
  Buffer(const Bytes& bytes, QelAllocator* allocator) {
    QelDataBufferConstruct(&buffer_, bytes.size(), allocator);
    if (!bytes.empty()) std::memcpy(buffer_.data, bytes.data(), bytes.size());
    buffer_.length = static_cast<QelUint>(bytes.size());
  }
  explicit Buffer(QelAllocator* allocator) { QelDataBufferConstruct(&buffer_, 0, allocator); }
  ~Buffer() { QelDataBufferDestruct(&buffer_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  QelDataBuffer* get() { return &buffer_; }

 private:
  QelDataBuffer buffer_;
};

inline Bytes BytesOf(const QelDataBuffer* buffer) {
  return buffer->length == 0 ? Bytes() : Bytes(buffer->data, buffer->data + buffer->length);
}

}  // namespace qel::test
