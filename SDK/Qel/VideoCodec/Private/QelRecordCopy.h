// Whole-record copy for the plain syntax records, whose copy and assign
// answer no record when either side is missing.
#pragma once

#include <cstring>

namespace qel::codec {

template <class Record>
Record* CopyRecord(Record* record, const Record* source) {
  if (record == nullptr || source == nullptr) return nullptr;
  if (record != source) std::memcpy(record, source, sizeof(Record));
  return record;
}

}  // namespace qel::codec
