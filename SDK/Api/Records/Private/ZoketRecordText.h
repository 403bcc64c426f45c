// The JSON form of a described record written straight as text, byte for
// byte what WriteJson and QelJsonSerialize give, without building the value
// tree: the statistics tree is written on every statistics request, and the
// tree's allocations and member placing cost about three times the writing.
//
// A JSON object writes its members in the order its member table places them,
// not in the order they were set. That order follows from the names alone,
// so each record learns it once from a scratch object holding its members.
#pragma once

#include "Api/Records/Private/ZoketRecordDescription.h"
#include "Os/QelString.h"

#include <atomic>
#include <cstring>

namespace zoket::records {

// The indices of `names` in the order an object writes members set in the
// order of `names`; false when memory is refused or there are more than
// `kMaxOrderedNames`.
constexpr QelSizeT kMaxOrderedNames = 64;
bool LearnNameOrder(const char* const* names, QelSizeT count, QelAllocator* allocator, QelUint8* order);

// One written order, kept once it is learned. Until then each use learns it
// into `learned` with `learn(learned, &count)`; the first writer to finish
// keeps it, and no caller waits for another.
class KeptOrder {
 public:
  template <class Learn>
  const QelUint8* Use(Learn learn, QelUint8 (&learned)[kMaxOrderedNames], QelSizeT* count) {
    if (state_.load(std::memory_order_acquire) == kKept) {
      *count = count_;
      return fields_;
    }
    if (!learn(learned, count)) return nullptr;
    Keep(learned, *count);
    return learned;
  }

 private:
  enum : int { kUnlearned, kKeeping, kKept };

  void Keep(const QelUint8* learned, QelSizeT count);

  std::atomic<int> state_ = kUnlearned;
  QelUint8 fields_[kMaxOrderedNames] = {};
  QelSizeT count_ = 0;
};

class WrittenOrder {
 public:
  // Most fields a learned record may have.
  static constexpr QelSizeT kMaxFields = kMaxOrderedNames;

  // The indices of the record's fields in written order, with their count;
  // null when the order cannot be learned (memory refused, more fields than
  // kMaxFields or more than one format field). A format without a name is
  // left out of the form, so a record has one order with its format and one
  // without. Until an order is kept, each call learns it into `learned`,
  // borrowing `allocator` for a scratch object.
  const QelUint8* Fields(const RecordDescription& description, const void* record, QelAllocator* allocator,
                         QelUint8 (&learned)[kMaxFields], QelSizeT* count);

 private:
  KeptOrder orders_[2];
};

// Writes JSON text at the end of a string as the value tree's writer does,
// growing it as needed; each call is false when the string cannot grow.
class JsonTextOutput {
 public:
  explicit JsonTextOutput(QelString* output) : output_(output), start_(output->length) {}

  // The output as it was before this writer when `written` is false; the
  // terminator set either way. Gives `written`.
  bool Finish(bool written);

  bool Bytes(const char* bytes, QelSizeT count) {
    if (!Room(count)) return false;
    std::memcpy(output_->buffer + output_->length, bytes, count);
    output_->length += count;
    return true;
  }

  bool Char(char c) { return Bytes(&c, 1); }

  // `"name":` for a member name of the tables: nothing in them is escaped.
  bool Name(const char* name) { return Name(name, std::strlen(name)); }
  bool Name(const char* name, QelSizeT length) {
    if (!Room(length + 3)) return false;
    char* out = output_->buffer + output_->length;
    out[0] = '"';
    std::memcpy(out + 1, name, length);
    out[length + 1] = '"';
    out[length + 2] = ':';
    output_->length += length + 3;
    return true;
  }

  // The tree takes strings up to their first NUL byte; so does the text.
  bool Text(const char* text);

  bool Unsigned(QelUint64 number);
  bool Signed(QelInt64 number);

  QelString* output() const { return output_; }

 private:
  bool Room(QelSizeT count) {
    return output_->capacity - output_->length >= count || QelStringReserve(output_, output_->length + count);
  }

  QelString* output_;
  QelSizeT start_;
};

// Appends the record's form. False, with the output as it was, when the
// output cannot grow or the description (or a nested one) has no order.
bool WriteJsonText(const RecordDescription& description, const void* record, QelString* output);

}  // namespace zoket::records
