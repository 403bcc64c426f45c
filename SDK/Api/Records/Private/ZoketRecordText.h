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

namespace zoket::records {

class WrittenOrder {
 public:
  // Most fields a learned record may have.
  static constexpr QelSizeT kMaxFields = 64;

  // The indices of the record's fields in written order, with their count;
  // null when the order cannot be learned (memory refused, more fields than
  // kMaxFields or more than one format field). A format without a name is
  // left out of the form, so a record has one order with its format and one
  // without. Until an order is kept, each call learns it into `learned`,
  // borrowing `allocator` for a scratch object; no caller waits for another.
  const QelUint8* Fields(const RecordDescription& description, const void* record, QelAllocator* allocator,
                         QelUint8 (&learned)[kMaxFields], QelSizeT* count);

 private:
  enum : int { kUnlearned, kKeeping, kKept };

  bool Learn(const RecordDescription& description, int variant, QelAllocator* allocator, QelUint8* fields,
             QelSizeT* count);

  std::atomic<int> states_[2] = {};
  QelUint8 fields_[2][kMaxFields] = {};
  QelSizeT counts_[2] = {};
};

// Appends the record's form. False, with the output as it was, when the
// output cannot grow or the description (or a nested one) has no order.
bool WriteJsonText(const RecordDescription& description, const void* record, QelString* output);

}  // namespace zoket::records
