// Comparison of two lists of source descriptions by id: what only one list
// holds and what both hold in different versions.
#include "Model/QelSourceDescription.h"

namespace {

using Vector = QelVector_QelSourceDescription;

bool IdLess(const QelSourceDescription* a, const QelSourceDescription* b) {
  return QelStringCompare(&a->id, &b->id) < 0;
}

void Exchange(QelSourceDescription* a, QelSourceDescription* b) {
  if (a != b) QelSourceDescriptionSwap(a, b);
}

// Quicksort on id, not stable: the middle element is the pivot, moved to the
// end; the smaller ids are gathered in front of it; the left part recurses
// and the right part continues the loop.
void SortById(QelSourceDescription* first, QelSizeT count) {
  while (count > 2) {
    QelSourceDescription* pivot = first + count - 1;
    Exchange(first + count / 2, pivot);
    QelSizeT smaller = 0;
    for (QelSizeT i = 0; i + 1 < count; ++i) {
      if (IdLess(first + i, pivot)) Exchange(first + i, first + smaller++);
    }
    Exchange(first + smaller, pivot);
    SortById(first, smaller);
    first += smaller + 1;
    count -= smaller + 1;
  }
  if (count == 2 && IdLess(first + 1, first)) Exchange(first, first + 1);
}

bool HasDuplicateIds(const Vector* sorted) {
  for (const QelSourceDescription* d = sorted->begin; d + 1 < sorted->end; ++d) {
    if (QelStringEqual(&d->id, &(d + 1)->id)) return true;
  }
  return false;
}

// A sorted copy bound to the source's allocator; false when it cannot be made.
bool SortedCopy(Vector* copy, const Vector* source) {
  if (QelVector_QelSourceDescriptionConstructCopy(copy, source) == nullptr) return false;
  SortById(copy->begin, QelVector_QelSourceDescriptionSize(copy));
  return true;
}

void Walk(const Vector* first, const Vector* second, Vector* onlyInFirst, Vector* changed, Vector* onlyInSecond) {
  const QelSourceDescription* a = first->begin;
  const QelSourceDescription* b = second->begin;
  while (a != first->end || b != second->end) {
    const int order = a == first->end ? 1 : b == second->end ? -1 : QelStringCompare(&a->id, &b->id);
    if (order < 0) {
      QelVector_QelSourceDescriptionPushBack(onlyInFirst, a++);
    } else if (order > 0) {
      QelVector_QelSourceDescriptionPushBack(onlyInSecond, b++);
    } else {
      if (!QelSourceDescriptionEqual(a, b)) QelVector_QelSourceDescriptionPushBack(changed, a);
      ++a;
      ++b;
    }
  }
}

}  // namespace

QelBool QelSourceDescriptionsCompare(const Vector* first, const Vector* second, Vector* onlyInFirst, Vector* changed,
                                     Vector* onlyInSecond) {
  if (first == nullptr) {
    if (second != nullptr) QelVector_QelSourceDescriptionAssign(onlyInSecond, second);
    return true;
  }
  if (second == nullptr) {
    if (QelVector_QelSourceDescriptionAssign(onlyInFirst, first) == nullptr) return false;
    SortById(onlyInFirst->begin, QelVector_QelSourceDescriptionSize(onlyInFirst));
    return !HasDuplicateIds(onlyInFirst);
  }
  Vector sortedFirst;
  if (!SortedCopy(&sortedFirst, first)) return false;
  if (HasDuplicateIds(&sortedFirst)) {
    QelVector_QelSourceDescriptionDestruct(&sortedFirst);
    return false;
  }
  Vector sortedSecond;
  if (!SortedCopy(&sortedSecond, second)) {
    QelVector_QelSourceDescriptionDestruct(&sortedFirst);
    return false;
  }
  Walk(&sortedFirst, &sortedSecond, onlyInFirst, changed, onlyInSecond);
  QelVector_QelSourceDescriptionDestruct(&sortedSecond);
  QelVector_QelSourceDescriptionDestruct(&sortedFirst);
  return true;
}
