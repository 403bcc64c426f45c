#include "Os/QelTransition.h"

QelTransition* QelTransitionConstruct(QelTransition* transition, const QelFloat64* initialValues, QelUint count,
                                      const QelCurve* curve, QelAllocator* allocator) {
  QelSizeT bytes = 0;
  if (__builtin_mul_overflow(QelSizeT{count}, sizeof(QelTransitionEntry), &bytes) ||
      bytes > allocator->maxSingleAllocation) {
    return nullptr;
  }
  QelTransitionEntry* entries = nullptr;
  if (count != 0) {
    entries = static_cast<QelTransitionEntry*>(QelAllocatorAllocate(allocator, bytes));
    if (entries == nullptr) return nullptr;
  }
  *transition = {entries, count, false, 0, 0, curve, allocator};
  for (QelUint i = 0; i < count; ++i) {
    const QelFloat64 value = initialValues != nullptr ? initialValues[i] : 0;
    entries[i] = {value, value, 0};
  }
  return transition;
}

void QelTransitionDestruct(QelTransition* transition) {
  if (transition->entries != nullptr) {
    QelAllocatorDeallocate(transition->allocator, transition->entries, transition->count * sizeof(QelTransitionEntry));
  }
  transition->entries = nullptr;
  transition->count = 0;
}

void QelTransitionSet(QelTransition* transition, const QelFloat64* values) {
  for (QelUint i = 0; i < transition->count; ++i) transition->entries[i] = {values[i], values[i], 0};
  transition->active = false;
}

void QelTransitionStart(QelTransition* transition, QelFloat64 startTime, QelFloat64 duration,
                        const QelFloat64* targets) {
  for (QelUint i = 0; i < transition->count; ++i) {
    QelTransitionEntry& entry = transition->entries[i];
    entry = {entry.target, targets[i], targets[i] - entry.target};
  }
  transition->startTime = startTime;
  transition->duration = duration;
  transition->active = true;
}

QelBool QelTransitionGetValues(const QelTransition* transition, QelFloat64 now, QelFloat64* values) {
  QelFloat64 factor = 0;
  bool atRest = true;
  if (transition->active) {
    // Without a positive duration there is no way between start and target.
    const QelFloat64 t = transition->duration > 0 ? (now - transition->startTime) / transition->duration : 1;
    if (t <= 0) {
      atRest = false;
    } else if (t >= 1) {
      factor = 1;
    } else {
      factor = QelCurveEvaluate(transition->curve, t);
      atRest = false;
    }
  }
  for (QelUint i = 0; i < transition->count; ++i) {
    values[i] = transition->entries[i].start + transition->entries[i].delta * factor;
  }
  return atRest;
}
