// The JSON module's shared internals: payload construction, moving values
// into containers without a deep copy, and the number grammar.
#pragma once

#include "Json/QelJsonValue.h"

namespace qel::json {

// A value that owns nothing: what a failed construction leaves behind.
inline void MakeNull(QelJson* value, QelAllocator* allocator) {
  value->allocator = allocator;
  value->type = QEL_JSONTYPE_Null;
  value->payload = nullptr;
}

// A string or number value holding a copy of the bytes; null (and the value
// null) when memory runs out.
QelJson* ConstructText(QelJson* value, QelJsonType type, const char* bytes, QelSizeT length, QelAllocator* allocator);

// Move `member` into the object under the name, or to the end of the array.
// The container takes the value over bit for bit; on failure the value is
// destroyed and the container keeps its members.
QelBool ObjectSetMoved(QelJson* object, const char* name, QelSizeT nameLength, QelJson* member);
QelBool ArrayAppendMoved(QelJson* array, QelJson* item);

// The length of the longest prefix of the text that is a JSON number
// (-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?), 0 when there is none.
// The text is NUL-terminated.
QelSizeT NumberPrefixLength(const char* text);
// Whether the whole range is one JSON number.
QelBool IsNumber(const char* bytes, QelSizeT length);

// The category of the parser's log lines; -1 while the module is down.
QelInt LogCategory();

}  // namespace qel::json
