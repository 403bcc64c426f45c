// The member indices of a list of choice records, in list order (an absent
// list has none): what the binding tests compare a read stanza's children by.
#pragma once

#include "Types/QelTypes.h"

#include <vector>

template <class Vector, class Choice>
std::vector<QelUint> QelXmppChoiceIndices(const Vector* list, QelUint (*index)(const Choice*)) {
  std::vector<QelUint> indices;
  if (list == nullptr) return indices;
  for (const Choice* item = list->begin; item != list->end; ++item) indices.push_back(index(item));
  return indices;
}
