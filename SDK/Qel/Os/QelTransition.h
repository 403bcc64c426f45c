// A set of values moving from where they are to new targets over a duration
// along an easing curve; the owner samples it with its own clock. Times are
// doubles in whatever unit the owner uses for both start time and duration.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelCurve.h"
#include "Types/QelTypes.h"

struct QelTransitionEntry {
  QelFloat64 start;
  QelFloat64 target;
  QelFloat64 delta;  // target - start
};

struct QelTransition {
  QelTransitionEntry* entries;  // null when count is 0
  QelUint count;
  QelBool active;
  QelFloat64 startTime;
  QelFloat64 duration;
  const QelCurve* curve;
  QelAllocator* allocator;
};

// Each value at rest at its initial value (0 without values); inactive. Null
// when the entries cannot be allocated.
QelTransition* QelTransitionConstruct(QelTransition* transition, const QelFloat64* initialValues, QelUint count,
                                      const QelCurve* curve, QelAllocator* allocator);
void QelTransitionDestruct(QelTransition* transition);
// Settles every value at the given one; inactive.
void QelTransitionSet(QelTransition* transition, const QelFloat64* values);
// Moves from the previous targets (not from the values reached so far)
// towards the new ones; active.
void QelTransitionStart(QelTransition* transition, QelFloat64 startTime, QelFloat64 duration,
                        const QelFloat64* targets);
// Writes count values for the time now; true when they are at rest (inactive,
// or the duration has passed). A duration of 0 or less puts the values at
// their targets at once.
QelBool QelTransitionGetValues(const QelTransition* transition, QelFloat64 now, QelFloat64* values);
