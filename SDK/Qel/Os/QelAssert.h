// Assertion failures. A failed assertion always ends the process: the
// installed handler (if any) sees it first, then the process aborts.
#pragma once

typedef void (*QelAssertHandler)(const char* expression, const char* function, const char* file, int line);

[[noreturn]] void QelAssertFail(const char* expression, const char* function, const char* file, int line);
void QelAssertSetHandler(QelAssertHandler handler);

#define QEL_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : QelAssertFail(#expression, __func__, __FILE__, __LINE__))
