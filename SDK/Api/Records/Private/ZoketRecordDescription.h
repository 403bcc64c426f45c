// Value records of the client API described once as constant tables, and one
// interpreter for building, copying, assigning, destroying them and for their
// JSON forms. A record's named functions are one-line forwarders to it.
//
// Field tables are in ascending byte order of the member names: the JSON
// writers set members in that order, the readers take them in it.
#pragma once

#include "Json/QelJsonValue.h"
#include "Os/QelAllocator.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorT.h"
#include "Types/QelTypes.h"

#include <cstddef>
#include <cstdint>

namespace zoket::records {

enum class FieldKind : QelUint8 {
  String,         // QelString
  Uint32,         // QelUint, written unsigned
  Uint64,         // QelUint64, written unsigned
  UnsetInterval,  // QelUint64 whose empty value is the largest signed 64-bit number
  Int32,          // QelInt, written signed
  Bool,           // QelBool
  Format,         // ZoketMediaFormat, written by name and left out without one
  Record,         // a nested record held by value
  Vector,         // a QelVector_ of nested records
};

struct RecordDescription;

// The operations of one QelVector_ instantiation over untyped pointers. A copy
// or assignment whose storage is refused leaves the vector empty.
struct VectorDescription {
  void (*constructDefault)(void* vector, QelAllocator* allocator);
  void (*constructCopy)(void* vector, const void* source);
  void (*assign)(void* vector, const void* source);
  void (*destruct)(void* vector);
  QelSizeT (*size)(const void* vector);
  const void* (*at)(const void* vector, QelSizeT index);
  bool (*pushBack)(void* vector, const void* element);
};

struct FieldDescription {
  const char* name;
  FieldKind kind;
  QelSizeT offset;
  const RecordDescription* record = nullptr;  // Record and Vector
  const VectorDescription* vector = nullptr;  // Vector
};

class WrittenOrder;

struct RecordDescription {
  QelSizeT size;
  const FieldDescription* fields;
  QelSizeT fieldCount;
  // Where the text writer keeps the order an object of this record writes
  // its members in (ZoketRecordText.h); only records written as text have one.
  WrittenOrder* order = nullptr;
};

// Strings empty, numbers 0, formats ZOKET_MEDIAFORMAT_NULL, vectors empty;
// everything bound to `allocator`.
void Construct(const RecordDescription& description, void* record, QelAllocator* allocator);
// Deep copy; a string or vector whose storage is refused is left empty.
void ConstructCopy(const RecordDescription& description, void* record, const void* source);
// Member by member; a string whose storage is refused keeps its text, a vector is left empty.
void Assign(const RecordDescription& description, void* record, const void* source);
void Destruct(const RecordDescription& description, void* record);

// Sets the members into `object` in table order; a member that cannot be
// made for lack of memory is missing.
void WriteJson(const RecordDescription& description, const void* record, QelJson* object, QelAllocator* allocator);
// Reads the members a constructed record's fields name from `value` (any JSON
// value): a member of the wrong kind reads as absent, except numbers, which
// read as 0 as the page forms want; unnamed members are ignored.
void ReadJson(const RecordDescription& description, void* record, const QelJson* value, QelAllocator* allocator);

// The element operations of a described record, for the container families.
template <class T, const RecordDescription& kDescription>
struct DescribedElementTraits {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(T* destination, const T* source) {
    records::ConstructCopy(kDescription, destination, source);
    return true;
  }
  static bool Assign(T* destination, const T* source) {
    records::Assign(kDescription, destination, source);
    return true;
  }
  static void Destruct(T* record) { records::Destruct(kDescription, record); }
};

template <class Vector, class T>
struct VectorAdapter {
  using Ops = qel::VectorOps<Vector, T>;
  static Vector* V(void* vector) { return static_cast<Vector*>(vector); }
  static const Vector* V(const void* vector) { return static_cast<const Vector*>(vector); }
  static void Empty(Vector* vector, QelAllocator* allocator) {
    vector->allocator = allocator;
    vector->begin = vector->end = vector->capacityEnd = nullptr;
  }
  static void ConstructDefault(void* vector, QelAllocator* allocator) { Empty(V(vector), allocator); }
  static void ConstructCopy(void* vector, const void* source) {
    if (Ops::ConstructCopy(V(vector), V(source)) == nullptr) Empty(V(vector), V(source)->allocator);
  }
  static void Assign(void* vector, const void* source) {
    if (Ops::Assign(V(vector), V(source)) == nullptr) {
      QelAllocator* allocator = V(vector)->allocator;
      Ops::Destruct(V(vector));
      Empty(V(vector), allocator);
    }
  }
  static void Destruct(void* vector) { Ops::Destruct(V(vector)); }
  static QelSizeT Size(const void* vector) { return static_cast<QelSizeT>(V(vector)->end - V(vector)->begin); }
  static const void* At(const void* vector, QelSizeT index) { return V(vector)->begin + index; }
  static bool PushBack(void* vector, const void* element) {
    return Ops::Insert(V(vector), V(vector)->end, static_cast<const T*>(element)) != nullptr;
  }
  static constexpr VectorDescription kDescription = {ConstructDefault, ConstructCopy, Assign, Destruct, Size, At,
                                                     PushBack};
};

}  // namespace zoket::records
