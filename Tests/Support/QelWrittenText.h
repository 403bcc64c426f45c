// What the tests of generated bindings compare: a writer's output as text.
#pragma once

#include "Os/QelString.h"

#include <gtest/gtest.h>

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

}  // namespace qel::test
