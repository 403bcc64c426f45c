// Where a preparation step builds its result. When the output is also the
// input, the result grows in a temporary string (bound to the output's
// allocator) so that the input stays readable, and takes the output's place
// at the end; otherwise it is written into the output directly.
#pragma once

#include "Utils/QelWideString.h"

namespace qel::stringprep {

class Output {
 public:
  Output(QelWideString* output, const QelWideString* input) : output_(output) {
    QelWideStringConstructDefault(&temporary_, output->allocator);
    target_ = output == input ? &temporary_ : output;
    target_->length = 0;  // terminated again by Reserve and Finish
  }
  ~Output() { QelWideStringDestruct(&temporary_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Room for count more code points; grows by doubling at least.
  bool Reserve(QelSizeT count) {
    if (count == 0) return true;
    if (target_->buffer != nullptr && target_->buffer != QelWideStringEmptyText_ &&
        count <= target_->capacity - target_->length) {
      return true;
    }
    QelSizeT needed;
    if (__builtin_add_overflow(target_->length, count, &needed)) return false;
    QelWideStringSetLength(target_, target_->length);  // Reserve copies the terminator too
    return QelWideStringReserve(target_, needed);
  }

  bool Put(QelInt c) {
    if (!Reserve(1)) return false;
    target_->buffer[target_->length++] = c;
    return true;
  }

  // The result so far, for steps that rework it in place.
  QelInt* units() { return target_->buffer; }
  QelSizeT length() const { return target_->length; }
  void Truncate(QelSizeT length) { target_->length = length; }

  // Hands the result to the output; after a failure the output is empty.
  bool Finish(bool succeeded) {
    if (succeeded && target_ != output_) QelWideStringSwap(output_, target_);
    if (!succeeded) output_->length = 0;
    QelWideStringSetLength(output_, output_->length);
    return succeeded;
  }

 private:
  QelWideString* output_;
  QelWideString* target_;
  QelWideString temporary_;
};

}  // namespace qel::stringprep
