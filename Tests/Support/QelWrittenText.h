// What the tests of generated bindings compare: a writer's output as text.
#pragma once

#include "Os/QelString.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

namespace qel::test {

// The text `write` appends to an empty string; the writer must succeed.
inline std::string Written(const std::function<bool(QelString*)>& write, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(write(&output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// Runs `write` into outputs that cannot grow past 1, 1 + step, ... bytes
// (below `whole`, the length of the complete text) and expects each run to
// report that it was cut short.
inline void ExpectCutShortWritesFail(const std::function<bool(QelString*)>& write, std::size_t whole,
                                     std::size_t step) {
  for (std::size_t limit = 1; limit < whole; limit += step) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(write(&output));
    QelStringDestruct(&output);
  }
}

}  // namespace qel::test
