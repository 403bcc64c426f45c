// Pairs instantiated with two type names joined by a double underscore:
// QEL_PAIR_DECLARE(QelString, QelVoidPtr) declares QelPair_QelString__QelVoidPtr.
#pragma once

#define QEL_PAIR_DECLARE(A, B) \
  struct QelPair_##A##__##B {  \
    A first;                   \
    B second;                  \
  };
