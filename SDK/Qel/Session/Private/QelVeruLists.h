// Translating a list element by element into a list of the capabilities'
// handles: an element that does not translate is left out, memory running
// out ends the list.
#pragma once

namespace qel::session {

// `translate` (handle out, element) answers the handle or null.
template <class VeruVector, class Veru, class Generic, class Translate>
bool TranslateList(VeruVector* out, const Generic* first, const Generic* last, Translate translate,
                   bool (*pushBack)(VeruVector*, const Veru*), void (*destruct)(Veru*)) {
  for (const Generic* entry = first; entry != last; ++entry) {
    Veru veru;
    if (translate(&veru, entry) == nullptr) continue;
    const bool appended = pushBack(out, &veru);
    destruct(&veru);
    if (!appended) return false;
  }
  return true;
}

}  // namespace qel::session
