// What both stream framers share: the stop flag that lets a message callback
// destroy its framer, and piece arrays on the stack or from the allocator.
#pragma once

#include "Net/QelTransportBuffer.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

namespace qel::net {

// Raised by the framer's destructor while an input runs.
class InputStop {
 public:
  explicit InputStop(QelUint8** slot) : slot_(slot) { *slot_ = &stopped_; }
  ~InputStop() {
    if (!stopped_) *slot_ = nullptr;
  }
  bool stopped() const { return stopped_ != 0; }

 private:
  QelUint8** slot_;
  QelUint8 stopped_ = 0;
};

// A piece array of the given size: on the stack up to 16, else from the allocator.
class PieceArray {
 public:
  PieceArray(QelAllocator* allocator, QelSizeT count) : allocator_(allocator), count_(count) {
    pieces_ =
        count <= kOnStack
            ? stack_
            : static_cast<QelTransportBuffer*>(QelAllocatorAllocate(allocator, count * sizeof(QelTransportBuffer)));
  }
  ~PieceArray() {
    if (pieces_ != nullptr && pieces_ != stack_) {
      QelAllocatorDeallocate(allocator_, pieces_, count_ * sizeof(QelTransportBuffer));
    }
  }
  PieceArray(const PieceArray&) = delete;
  PieceArray& operator=(const PieceArray&) = delete;
  QelTransportBuffer* get() { return pieces_; }

 private:
  static constexpr QelSizeT kOnStack = 16;
  QelAllocator* allocator_;
  QelSizeT count_;
  QelTransportBuffer* pieces_;
  QelTransportBuffer stack_[kOnStack];
};

// The total length of the pieces; false when it does not fit in 64 bits.
inline bool SumLengths(const QelTransportBuffer* buffers, QelSizeT count, QelUint64* total) {
  QelUint64 sum = 0;
  for (QelSizeT i = 0; i < count; ++i) {
    if (__builtin_add_overflow(sum, buffers[i].length, &sum)) return false;
  }
  *total = sum;
  return true;
}

}  // namespace qel::net
