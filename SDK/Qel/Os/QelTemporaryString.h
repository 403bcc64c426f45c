// Look-ups by C text in string-keyed containers: the text becomes a QelString
// for the duration of one call.
#pragma once

#include "Os/QelString.h"

namespace qel {

// Runs `use` with a temporary string holding `text`, made with `allocator`,
// and returns its result; returns `failed` when the string cannot be made.
template <class Result, class Use>
Result WithTemporaryString(const char* text, QelAllocator* allocator, Result failed, Use use) {
  QelString string;
  if (QelStringConstructCStr(&string, text, allocator) == nullptr) return failed;
  const Result result = use(&string);
  QelStringDestruct(&string);
  return result;
}

}  // namespace qel
