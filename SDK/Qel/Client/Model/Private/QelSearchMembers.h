// Member steps shared by the search-model records: strings built from C
// strings (null reads as "") or from other strings, and setters that give a
// handle a body of its own before writing it.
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

// Runs `write` on the handle's own body; null when the handle is empty or
// no body of its own can be had.
template <class H, class Write>
auto WriteUnique(H* handle, bool (*makeUnique)(H*), Write&& write) -> decltype(write(handle->object)) {
  if (!makeUnique(handle)) return nullptr;
  return write(handle->object);
}

}  // namespace qel::search
