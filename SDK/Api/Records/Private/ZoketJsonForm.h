// The pieces the JSON forms of the API records are made of. Pages send
// whatever they like, so a reader takes a member only when it has the kind
// its field needs: a string member that is no string, an array that is no
// array, an element of the wrong kind all read as absent, and the field keeps
// the default its record was built with. Numbers are the exception the page
// forms keep: a present member that is no number reads as 0.
#pragma once

#include "Json/QelJsonValue.h"
#include "Os/QelStringVector.h"
#include "Types/QelTypes.h"

#include <cstddef>

namespace zoket::form {

template <std::size_t N>
const char* NameOf(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : nullptr;
}

// The index of the name the member's text is, ignoring ASCII case; -1 when it
// is none or the member is absent or no string.
QelInt FindName(const char* const* names, QelSizeT count, const QelJson* member);

template <class Enum, std::size_t N>
void ReadEnum(const char* const (&names)[N], const QelJson* object, const char* name, Enum* field) {
  const QelInt index = FindName(names, N, QelJsonObjectGet(object, name));
  if (index >= 0) *field = static_cast<Enum>(index);
}

// A value without a name leaves the member out.
template <class Enum, std::size_t N>
void WriteEnum(QelJson* object, const char* name, const char* const (&names)[N], Enum value) {
  if (const char* text = NameOf(names, value)) QelJsonObjectSetString(object, name, text);
}

void ReadString(const QelJson* object, const char* name, QelString* field);
// True when the member is present; the number then is its value, or 0 when
// it is no number.
bool ReadUnsigned(const QelJson* object, const char* name, QelUint64* number);
bool ReadSigned(const QelJson* object, const char* name, QelInt64* number);
// Present: true for JSON true only.
void ReadBool(const QelJson* object, const char* name, QelBool* field);
// Appends the array's string elements; other elements add nothing. An element
// the list cannot take is dropped.
void ReadStrings(const QelJson* object, const char* name, QelVector_QelString* list);

void WriteStrings(QelJson* object, const char* name, const QelVector_QelString* list, QelAllocator* allocator);

// Nested values are placed empty and filled where they lie: the member's
// place follows from its name and the order of setting alone, and filling in
// place spares a deep copy of every subtree at every level. Null when memory
// is refused.
QelJson* PlaceObject(QelJson* object, const char* name, QelAllocator* allocator);
QelJson* PlaceArray(QelJson* object, const char* name, QelAllocator* allocator);
QelJson* AppendObject(QelJson* array, QelAllocator* allocator);

// An array of nested forms, one per element of [first, last).
template <class T, class Write>
void WriteArray(QelJson* object, const char* name, const T* first, const T* last, Write write,
                QelAllocator* allocator) {
  QelJson* array = PlaceArray(object, name, allocator);
  if (array == nullptr) return;
  for (const T* element = first; element != last; ++element) {
    QelJson* item = AppendObject(array, allocator);
    if (item == nullptr) return;
    write(element, item, allocator);
  }
}

// Reads each object element of the array member with `read` (which builds a
// record whatever the element holds) and appends a copy; elements that are no
// objects, and elements the list cannot take, are dropped.
template <class T, class Vector>
void ReadArray(const QelJson* object, const char* name, Vector* list, T* (*read)(T*, const QelJson*, QelAllocator*),
               QelBool (*pushBack)(Vector*, const T*), void (*destruct)(T*), QelAllocator* allocator) {
  const QelJson* array = QelJsonObjectGet(object, name);
  if (array == nullptr || !QelJsonIsArray(array)) return;
  const QelSizeT count = QelJsonArrayGetSize(array);
  for (QelSizeT i = 0; i < count; ++i) {
    const QelJson* element = QelJsonArrayGetAt(array, i);
    if (!QelJsonIsObject(element)) continue;
    T record;
    read(&record, element, allocator);
    pushBack(list, &record);
    destruct(&record);
  }
}

}  // namespace zoket::form
