#include "Api/Records/Private/ZoketJsonForm.h"

#include "Os/QelCStr.h"

namespace zoket::form {

QelInt FindName(const char* const* names, QelSizeT count, const QelJson* member) {
  const QelString* text = member != nullptr ? QelJsonGetString(member) : nullptr;
  if (text == nullptr) return -1;
  for (QelSizeT i = 0; i < count; ++i)
    if (QelCStrCompareNoCase(names[i], QelStringCStr(text)) == 0) return static_cast<QelInt>(i);
  return -1;
}

void ReadString(const QelJson* object, const char* name, QelString* field) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (const QelString* text = member != nullptr ? QelJsonGetString(member) : nullptr) QelStringAssign(field, text);
}

bool ReadUnsigned(const QelJson* object, const char* name, QelUint64* number) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (member == nullptr) return false;
  *number = QelJsonIsNumber(member) ? QelJsonGetUint64(member) : 0;
  return true;
}

bool ReadSigned(const QelJson* object, const char* name, QelInt64* number) {
  const QelJson* member = QelJsonObjectGet(object, name);
  if (member == nullptr) return false;
  *number = QelJsonIsNumber(member) ? QelJsonGetInt64(member) : 0;
  return true;
}

void ReadBool(const QelJson* object, const char* name, QelBool* field) {
  if (const QelJson* member = QelJsonObjectGet(object, name)) *field = QelJsonGetBool(member);
}

void ReadStrings(const QelJson* object, const char* name, QelVector_QelString* list) {
  const QelJson* array = QelJsonObjectGet(object, name);
  if (array == nullptr || !QelJsonIsArray(array)) return;
  const QelSizeT count = QelJsonArrayGetSize(array);
  for (QelSizeT i = 0; i < count; ++i) {
    const QelString* text = QelJsonGetString(QelJsonArrayGetAt(array, i));
    QelString copy;
    if (text == nullptr ||
        QelStringConstructCStrLen(&copy, QelStringCStr(text), text->length, list->allocator) == nullptr)
      continue;
    QelVector_QelStringPushBack(list, &copy);
    QelStringDestruct(&copy);
  }
}

namespace {

QelJson* JsonFormPlace(QelJson* (*construct)(QelJson*, QelAllocator*), QelAllocator* allocator, QelJson* object,
                       const char* name) {
  QelJson empty;
  if (construct(&empty, allocator) == nullptr) return nullptr;
  QelJson* placed = QelJsonObjectSetTake(object, name, &empty);
  QelJsonDestruct(&empty);
  return placed;
}

}  // namespace

QelJson* PlaceObject(QelJson* object, const char* name, QelAllocator* allocator) {
  return JsonFormPlace(QelJsonConstructObject, allocator, object, name);
}

QelJson* PlaceArray(QelJson* object, const char* name, QelAllocator* allocator) {
  return JsonFormPlace(QelJsonConstructArray, allocator, object, name);
}

QelJson* AppendObject(QelJson* array, QelAllocator* allocator) {
  QelJson empty;
  if (QelJsonConstructObject(&empty, allocator) == nullptr) return nullptr;
  QelJson* appended = QelJsonArrayAppendTake(array, &empty);
  QelJsonDestruct(&empty);
  return appended;
}

void WriteStrings(QelJson* object, const char* name, const QelVector_QelString* list, QelAllocator* allocator) {
  QelJson* array = PlaceArray(object, name, allocator);
  if (array == nullptr) return;
  for (const QelString* text = list->begin; text != list->end; ++text)
    if (!QelJsonArrayAppendString(array, QelStringCStr(text))) return;
}

}  // namespace zoket::form
