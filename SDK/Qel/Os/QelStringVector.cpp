#include "Os/QelStringVector.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"

QEL_VECTOR_DEFINE(QelString)
QEL_VECTOR_DEFINE_EQUAL(QelString)
QEL_VECTOR_DEFINE_LESS(QelString)

namespace {

template <class Match>
QelString* FindFirst(const QelVector_QelString* x, Match match) {
  for (QelString* element = x->begin; element != x->end; ++element) {
    if (match(element)) return element;
  }
  return nullptr;
}

}  // namespace

QelBool QelVector_QelStringAppend(QelVector_QelString* x, const QelString* string, QelBool unique) {
  if (unique && QelVector_QelStringContains(x, string)) return true;
  return QelVector_QelStringPushBack(x, string);
}

QelBool QelVector_QelStringAppendCStr(QelVector_QelString* x, const char* text, QelBool unique) {
  QelString string;
  if (QelStringConstructCStr(&string, text, x->allocator) == nullptr) return false;
  const QelBool appended = QelVector_QelStringAppend(x, &string, unique);
  QelStringDestruct(&string);
  return appended;
}

QelBool QelVector_QelStringRemove(QelVector_QelString* x, const QelString* string) {
  QelString* found = FindFirst(x, [string](const QelString* element) { return QelStringEqual(element, string); });
  if (found == nullptr) return false;
  // Should shifting the rest fail, the vector is cut there and the element is gone all the same.
  QelVector_QelStringErase(x, found);
  return true;
}

QelBool QelVector_QelStringRemoveCStr(QelVector_QelString* x, const char* text) {
  QelString* found = FindFirst(x, [text](const QelString* element) { return QelStringEqualCStr(element, text); });
  if (found == nullptr) return false;
  QelVector_QelStringErase(x, found);
  return true;
}

QelBool QelVector_QelStringContains(const QelVector_QelString* x, const QelString* string) {
  return FindFirst(x, [string](const QelString* element) { return QelStringEqual(element, string); }) != nullptr;
}

QelBool QelVector_QelStringContainsCStr(const QelVector_QelString* x, const char* text) {
  return FindFirst(x, [text](const QelString* element) { return QelStringEqualCStr(element, text); }) != nullptr;
}
