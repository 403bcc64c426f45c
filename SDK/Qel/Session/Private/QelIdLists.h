// The two id-keyed lists of a session description (sources by their text id,
// media lines by their number) behind one interface, so that the merge
// operations are written once.
#pragma once

#include "Session/QelSessionDescription.h"

namespace qel::session {

struct SourceList {
  using Vector = QelVector_QelSourceDescription;
  using Element = QelSourceDescription;
  static bool SameId(const Element* a, const Element* b) { return QelStringEqual(&a->id, &b->id); }
  static Vector* ConstructDefault(Vector* x, QelAllocator* a) {
    return QelVector_QelSourceDescriptionConstructDefault(x, a);
  }
  static Vector* ConstructCopy(Vector* x, const Vector* y) { return QelVector_QelSourceDescriptionConstructCopy(x, y); }
  static Vector* Assign(Vector* x, const Vector* y) { return QelVector_QelSourceDescriptionAssign(x, y); }
  static void Destruct(Vector* x) { QelVector_QelSourceDescriptionDestruct(x); }
  static bool Swap(Vector* x, Vector* y) { return QelVector_QelSourceDescriptionSwap(x, y); }
  static bool PushBack(Vector* x, const Element* e) { return QelVector_QelSourceDescriptionPushBack(x, e); }
  static bool Append(Vector* x, const Element* first, const Element* last) {
    return QelVector_QelSourceDescriptionInsertRange(x, x->end, first, last);
  }
  static void Erase(Vector* x, Element* e) { QelVector_QelSourceDescriptionErase(x, e); }
  static void Clear(Vector* x) { QelVector_QelSourceDescriptionClear(x); }
};

struct MediaList {
  using Vector = QelVector_QelMediaDescription;
  using Element = QelMediaDescription;
  static bool SameId(const Element* a, const Element* b) { return a->id == b->id; }
  static Vector* ConstructDefault(Vector* x, QelAllocator* a) {
    return QelVector_QelMediaDescriptionConstructDefault(x, a);
  }
  static Vector* ConstructCopy(Vector* x, const Vector* y) { return QelVector_QelMediaDescriptionConstructCopy(x, y); }
  static Vector* Assign(Vector* x, const Vector* y) { return QelVector_QelMediaDescriptionAssign(x, y); }
  static void Destruct(Vector* x) { QelVector_QelMediaDescriptionDestruct(x); }
  static bool Swap(Vector* x, Vector* y) { return QelVector_QelMediaDescriptionSwap(x, y); }
  static bool PushBack(Vector* x, const Element* e) { return QelVector_QelMediaDescriptionPushBack(x, e); }
  static bool Append(Vector* x, const Element* first, const Element* last) {
    return QelVector_QelMediaDescriptionInsertRange(x, x->end, first, last);
  }
  static void Erase(Vector* x, Element* e) { QelVector_QelMediaDescriptionErase(x, e); }
  static void Clear(Vector* x) { QelVector_QelMediaDescriptionClear(x); }
};

// The first element of the list with the element's id, or null.
template <class L>
typename L::Element* FindSameId(typename L::Vector* list, const typename L::Element* element) {
  for (typename L::Element* e = list->begin; e != list->end; ++e) {
    if (L::SameId(e, element)) return e;
  }
  return nullptr;
}

// Owns a list for the length of a scope.
template <class L>
struct ScopedList {
  typename L::Vector list;
  explicit ScopedList(QelAllocator* allocator) { L::ConstructDefault(&list, allocator); }
  ~ScopedList() { L::Destruct(&list); }
  ScopedList(const ScopedList&) = delete;
  ScopedList& operator=(const ScopedList&) = delete;
};

}  // namespace qel::session
