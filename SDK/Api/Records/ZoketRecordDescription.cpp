#include "Api/Records/Private/ZoketRecordDescription.h"

#include "Api/Records/Private/ZoketJsonForm.h"

#include "Api/Records/ZoketMediaFormat.h"
#include "Os/QelString.h"

namespace zoket::records {

namespace {

template <class T>
T& At(void* record, const FieldDescription& field) {
  return *reinterpret_cast<T*>(static_cast<char*>(record) + field.offset);
}

template <class T>
const T& At(const void* record, const FieldDescription& field) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + field.offset);
}

void* Member(void* record, const FieldDescription& field) { return static_cast<char*>(record) + field.offset; }

const void* Member(const void* record, const FieldDescription& field) {
  return static_cast<const char*>(record) + field.offset;
}

void CopyNumber(void* record, const void* source, const FieldDescription& field) {
  switch (field.kind) {
    case FieldKind::Uint32: At<QelUint>(record, field) = At<QelUint>(source, field); break;
    case FieldKind::Uint64:
    case FieldKind::UnsetInterval: At<QelUint64>(record, field) = At<QelUint64>(source, field); break;
    case FieldKind::Int32: At<QelInt>(record, field) = At<QelInt>(source, field); break;
    case FieldKind::Bool: At<QelBool>(record, field) = At<QelBool>(source, field); break;
    case FieldKind::Format: At<ZoketMediaFormat>(record, field) = At<ZoketMediaFormat>(source, field); break;
    default: break;
  }
}

}  // namespace

void Construct(const RecordDescription& description, void* record, QelAllocator* allocator) {
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    switch (field.kind) {
      case FieldKind::String: QelStringConstructDefault(&At<QelString>(record, field), allocator); break;
      case FieldKind::Uint32: At<QelUint>(record, field) = 0; break;
      case FieldKind::Uint64: At<QelUint64>(record, field) = 0; break;
      case FieldKind::UnsetInterval: At<QelUint64>(record, field) = INT64_MAX; break;
      case FieldKind::Int32: At<QelInt>(record, field) = 0; break;
      case FieldKind::Bool: At<QelBool>(record, field) = false; break;
      case FieldKind::Format: At<ZoketMediaFormat>(record, field) = ZOKET_MEDIAFORMAT_NULL; break;
      case FieldKind::Record: Construct(*field.record, Member(record, field), allocator); break;
      case FieldKind::Vector: field.vector->constructDefault(Member(record, field), allocator); break;
    }
  }
}

void ConstructCopy(const RecordDescription& description, void* record, const void* source) {
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    switch (field.kind) {
      case FieldKind::String: {
        QelString& string = At<QelString>(record, field);
        const QelString& from = At<QelString>(source, field);
        if (QelStringConstructCopy(&string, &from) == nullptr) QelStringConstructDefault(&string, from.allocator);
        break;
      }
      case FieldKind::Record: ConstructCopy(*field.record, Member(record, field), Member(source, field)); break;
      case FieldKind::Vector: field.vector->constructCopy(Member(record, field), Member(source, field)); break;
      default: CopyNumber(record, source, field); break;
    }
  }
}

void Assign(const RecordDescription& description, void* record, const void* source) {
  if (record == source) return;
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    switch (field.kind) {
      case FieldKind::String: QelStringAssign(&At<QelString>(record, field), &At<QelString>(source, field)); break;
      case FieldKind::Record: Assign(*field.record, Member(record, field), Member(source, field)); break;
      case FieldKind::Vector: field.vector->assign(Member(record, field), Member(source, field)); break;
      default: CopyNumber(record, source, field); break;
    }
  }
}

void Destruct(const RecordDescription& description, void* record) {
  for (QelSizeT i = description.fieldCount; i-- > 0;) {
    const FieldDescription& field = description.fields[i];
    switch (field.kind) {
      case FieldKind::String: QelStringDestruct(&At<QelString>(record, field)); break;
      case FieldKind::Record: Destruct(*field.record, Member(record, field)); break;
      case FieldKind::Vector: field.vector->destruct(Member(record, field)); break;
      default: break;
    }
  }
}

namespace {

void SetNested(QelJson* object, const char* name, const RecordDescription& description, const void* record,
               QelAllocator* allocator) {
  if (QelJson* nested = form::PlaceObject(object, name, allocator)) WriteJson(description, record, nested, allocator);
}

void SetArray(QelJson* object, const char* name, const FieldDescription& field, const void* vector,
              QelAllocator* allocator) {
  QelJson* array = form::PlaceArray(object, name, allocator);
  if (array == nullptr) return;
  const QelSizeT count = field.vector->size(vector);
  for (QelSizeT i = 0; i < count; ++i) {
    QelJson* item = form::AppendObject(array, allocator);
    if (item == nullptr) break;
    WriteJson(*field.record, field.vector->at(vector, i), item, allocator);
  }
}

}  // namespace

void WriteJson(const RecordDescription& description, const void* record, QelJson* object, QelAllocator* allocator) {
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    switch (field.kind) {
      case FieldKind::String:
        QelJsonObjectSetString(object, field.name, QelStringCStr(&At<QelString>(record, field)));
        break;
      case FieldKind::Uint32: QelJsonObjectSetUint64(object, field.name, At<QelUint>(record, field)); break;
      case FieldKind::Uint64:
      case FieldKind::UnsetInterval: QelJsonObjectSetUint64(object, field.name, At<QelUint64>(record, field)); break;
      case FieldKind::Int32: QelJsonObjectSetInt64(object, field.name, At<QelInt>(record, field)); break;
      case FieldKind::Bool: QelJsonObjectSetBool(object, field.name, At<QelBool>(record, field)); break;
      case FieldKind::Format:
        if (const char* name = ZoketMediaFormatGetName(At<ZoketMediaFormat>(record, field)))
          QelJsonObjectSetString(object, field.name, name);
        break;
      case FieldKind::Record: SetNested(object, field.name, *field.record, Member(record, field), allocator); break;
      case FieldKind::Vector: SetArray(object, field.name, field, Member(record, field), allocator); break;
    }
  }
}

namespace {

void ReadArray(const FieldDescription& field, void* vector, const QelJson* array, QelAllocator* allocator) {
  if (!QelJsonIsArray(array)) return;
  void* element = QelAllocatorAllocate(allocator, field.record->size);
  if (element == nullptr) return;
  const QelSizeT count = QelJsonArrayGetSize(array);
  for (QelSizeT i = 0; i < count; ++i) {
    Construct(*field.record, element, allocator);
    ReadJson(*field.record, element, QelJsonArrayGetAt(array, i), allocator);
    const bool kept = field.vector->pushBack(vector, element);
    Destruct(*field.record, element);
    if (!kept) break;
  }
  QelAllocatorDeallocate(allocator, element, field.record->size);
}

}  // namespace

void ReadJson(const RecordDescription& description, void* record, const QelJson* value, QelAllocator* allocator) {
  if (!QelJsonIsObject(value)) return;
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    const QelJson* member = QelJsonObjectGet(value, field.name);
    if (member == nullptr) continue;
    const bool number = QelJsonIsNumber(member);
    switch (field.kind) {
      case FieldKind::String:
        if (const QelString* text = QelJsonGetString(member)) QelStringAssign(&At<QelString>(record, field), text);
        break;
      case FieldKind::Uint32:
        At<QelUint>(record, field) = number ? static_cast<QelUint>(QelJsonGetUint64(member)) : 0;
        break;
      case FieldKind::Uint64:
      case FieldKind::UnsetInterval: At<QelUint64>(record, field) = number ? QelJsonGetUint64(member) : 0; break;
      case FieldKind::Int32:
        At<QelInt>(record, field) = number ? static_cast<QelInt>(QelJsonGetInt64(member)) : 0;
        break;
      case FieldKind::Bool: At<QelBool>(record, field) = QelJsonGetBool(member); break;
      case FieldKind::Format:
        if (const QelString* text = QelJsonGetString(member)) {
          ZoketMediaFormat format;
          if (ZoketMediaFormatFromName(QelStringCStr(text), &format)) At<ZoketMediaFormat>(record, field) = format;
        }
        break;
      case FieldKind::Record: ReadJson(*field.record, Member(record, field), member, allocator); break;
      case FieldKind::Vector: ReadArray(field, Member(record, field), member, allocator); break;
    }
  }
}

}  // namespace zoket::records
