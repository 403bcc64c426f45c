#include "Os/QelAssert.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Set before other threads run; read without a lock.
QelAssertHandler assertHandler = nullptr;
}  // namespace

void QelAssertSetHandler(QelAssertHandler handler) { assertHandler = handler; }

void QelAssertFail(const char* expression, const char* function, const char* file, int line) {
  if (assertHandler != nullptr) {
    assertHandler(expression, function, file, line);
  } else if (function != nullptr && function[0] != '\0') {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression, function, file, line);
  } else {
    std::fprintf(stderr, "Assertion failed: (%s), file %s, line %d.\n", expression, file, line);
  }
  std::fflush(stderr);
  std::abort();
}
