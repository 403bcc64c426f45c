// The step of the request-identifier counter, apart from the process-wide
// counter so that its wrap-around can be exercised.
#pragma once

#include "Types/QelTypes.h"

namespace qel::search {

// Returns the counter's value and advances it, as one atomic step; -1 is
// skipped (1 is returned and the counter goes on at 2), so 0 and -1 never
// occur after the counter started at 1.
inline QelInt TakeRequestId(QelInt* counter) {
  QelInt current = __atomic_load_n(counter, __ATOMIC_RELAXED);
  for (;;) {
    const QelInt id = current == -1 ? 1 : current;
    const auto next = static_cast<QelInt>(static_cast<QelUint>(id) + 1u);
    if (__atomic_compare_exchange_n(counter, &current, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) return id;
  }
}

}  // namespace qel::search
