// Helpers of the JSON tests: parse and write in one step.
#pragma once

#include "Json/QelJson.h"

#include <optional>
#include <string>

namespace qel::test {

// The compact text of a value.
inline std::string Written(const QelJson* value) {
  QelString text;
  QelStringConstructDefault(&text, value->allocator);
  const bool written = QelJsonSerialize(value, &text);
  std::string result(QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return written ? result : "<write failed>";
}

// The written form of the parsed text, or nothing when it does not parse.
inline std::optional<std::string> Reparsed(const char* text, QelAllocator* allocator) {
  QelJson value;
  const bool parsed = QelJsonConstruct(&value, text, allocator) != nullptr;
  std::optional<std::string> result;
  if (parsed) result = Written(&value);
  QelJsonDestruct(&value);
  return result;
}

}  // namespace qel::test
