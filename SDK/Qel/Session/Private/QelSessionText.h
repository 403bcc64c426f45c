// Small helpers for records whose constructors take optional C strings.
#pragma once

#include "Os/QelString.h"

namespace qel::session {

// A null text is the empty text.
inline const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Constructs each string from its text in order; on failure destroys the ones
// already built and returns false.
template <QelSizeT N>
bool ConstructStrings(QelString* (&strings)[N], const char* const (&texts)[N], QelAllocator* allocator) {
  for (QelSizeT i = 0; i < N; ++i) {
    if (QelStringConstructCStr(strings[i], TextOrEmpty(texts[i]), allocator) == nullptr) {
      while (i > 0) QelStringDestruct(strings[--i]);
      return false;
    }
  }
  return true;
}

// Copies each string in order; on failure destroys the copies made.
template <QelSizeT N>
bool CopyStrings(QelString* (&strings)[N], const QelString* const (&sources)[N]) {
  for (QelSizeT i = 0; i < N; ++i) {
    if (QelStringConstructCopy(strings[i], sources[i]) == nullptr) {
      while (i > 0) QelStringDestruct(strings[--i]);
      return false;
    }
  }
  return true;
}

}  // namespace qel::session
