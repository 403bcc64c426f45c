// String members of the search-model records, built or stored from C strings
// (null reads as "") or from other strings.
#pragma once

#include "Os/QelString.h"

namespace qel::search {

inline bool BuildString(QelString* string, const char* text, QelAllocator* allocator) {
  return QelStringConstructCStr(string, text == nullptr ? "" : text, allocator) != nullptr;
}

// Bound to `allocator`, not to the source string's.
inline bool BuildString(QelString* string, const QelString* text, QelAllocator* allocator) {
  return QelStringConstructCStrLen(string, QelStringCStr(text), QelStringLength(text), allocator) != nullptr;
}

inline QelString* StoreString(QelString* string, const char* text) {
  return QelStringAssignCStr(string, text == nullptr ? "" : text);
}

inline QelString* StoreString(QelString* string, const QelString* text) {
  return QelStringAssignCStrLen(string, QelStringCStr(text), QelStringLength(text));
}

}  // namespace qel::search
