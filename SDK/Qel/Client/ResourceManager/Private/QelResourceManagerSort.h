// The in-place quicksort of the constraint set's source and sink lists:
// highest key first, records exchanged through their own swap (a temporary
// copy), the order of equal keys not kept.
#pragma once

#include "Types/QelTypes.h"

#include <utility>

namespace qel::resource {

template <class T, class Key, class Swap>
void SortDescending(T* first, T* last, Key key, Swap swap) {
  while (last - first > 1) {
    if (last - first > 2) swap(first + (last - first) / 2, last - 1);
    T* pivot = last - 1;
    const auto pivotKey = key(pivot);
    T* front = first;
    for (T* element = first; element != pivot; ++element) {
      if (key(element) > pivotKey) {
        if (element != front) swap(element, front);
        ++front;
      }
    }
    if (front != pivot) swap(front, pivot);
    SortDescending(first, front, key, swap);
    first = front + 1;
  }
}

}  // namespace qel::resource
