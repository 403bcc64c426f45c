// Reading the capabilities' records: a record's content and attributes are
// parts behind handles that may be empty, and the generated getters answer
// null for a member that is absent. These helpers chain the two.
#pragma once

#include "Os/QelString.h"

namespace qel::session {

// The member the getter reads from the part, or null when the part is missing.
template <class Part, class Getter>
auto MemberOf(const Part* part, Getter get) -> decltype(get(part)) {
  return part != nullptr ? get(part) : nullptr;
}

inline const char* TextOf(const QelString* text) { return text != nullptr ? QelStringCStr(text) : nullptr; }

}  // namespace qel::session
