// One member value by its kind: default, copy, clone, destroy, and building
// or assigning it from what a setter or the reader gives.
#include "Xml/Private/QelXsdGenPrivate.h"

#include <cstring>

namespace qel::xsdgen {

namespace {

QelXsdHandle* AsHandle(void* slot) { return static_cast<QelXsdHandle*>(slot); }
const QelXsdHandle* AsHandle(const void* slot) { return static_cast<const QelXsdHandle*>(slot); }
QelXsdHandleVector* AsVector(void* slot) { return static_cast<QelXsdHandleVector*>(slot); }
const QelXsdHandleVector* AsVector(const void* slot) { return static_cast<const QelXsdHandleVector*>(slot); }
QelString* AsString(void* slot) { return static_cast<QelString*>(slot); }
QelVector_QelString* AsStrings(void* slot) { return static_cast<QelVector_QelString*>(slot); }
QelVector_QelUint* AsUints(void* slot) { return static_cast<QelVector_QelUint*>(slot); }
const QelVector_QelUint* AsUints(const void* slot) { return static_cast<const QelVector_QelUint*>(slot); }

// Every kind's value fits; values move between slots bit by bit.
constexpr QelSizeT kMaxValueSize = 32;
static_assert(sizeof(QelXsdHandle) <= kMaxValueSize && sizeof(QelString) <= kMaxValueSize &&
              sizeof(QelXsdHandleVector) <= kMaxValueSize && sizeof(QelVector_QelString) <= kMaxValueSize &&
              sizeof(QelVector_QelUint) <= kMaxValueSize);

bool IsString(QelUint8 kind) { return kind == QEL_XSDGEN_String || kind == QEL_XSDGEN_RawString; }
bool IsStrings(QelUint8 kind) { return kind == QEL_XSDGEN_StringVector || kind == QEL_XSDGEN_RawStringVector; }

// The bytes of a text given in `form`; an unset QelString reads as "".
struct Text {
  const char* bytes;
  QelSizeT length;
};
Text TextOf(const void* value, QelUint form) {
  if (form == QEL_XSDGEN_CStr) {
    const char* text = static_cast<const char*>(value);
    return {text, std::strlen(text)};
  }
  const auto* string = static_cast<const QelString*>(value);
  return {QelStringCStr(string), string->length};
}

QelSizeT ValueSize(QelUint8 kind) {
  if (IsString(kind)) return sizeof(QelString);
  if (IsStrings(kind)) return sizeof(QelVector_QelString);
  if (kind == QEL_XSDGEN_Handle) return sizeof(QelXsdHandle);
  if (kind == QEL_XSDGEN_HandleVector) return sizeof(QelXsdHandleVector);
  if (kind == QEL_XSDGEN_UintVector) return sizeof(QelVector_QelUint);
  return PlainSize(kind);
}

}  // namespace

QelSizeT PlainSize(QelUint8 kind) {
  switch (kind) {
    case QEL_XSDGEN_Bool: return sizeof(QelBool);
    case QEL_XSDGEN_Int8:
    case QEL_XSDGEN_Uint8: return 1;
    case QEL_XSDGEN_Int16:
    case QEL_XSDGEN_Uint16: return 2;
    case QEL_XSDGEN_Int:
    case QEL_XSDGEN_Uint:
    case QEL_XSDGEN_Enum:
    case QEL_XSDGEN_Float32: return 4;
    case QEL_XSDGEN_Int64:
    case QEL_XSDGEN_Uint64:
    case QEL_XSDGEN_Float64: return 8;
    default: return 0;
  }
}

bool ConstructDefault(const QelXsdGenMember* member, void* slot, QelAllocator* allocator) {
  const QelUint8 kind = member->kind;
  if (IsString(kind)) return QelStringConstructDefault(AsString(slot), allocator) != nullptr;
  if (IsStrings(kind)) return QelVector_QelStringConstructDefault(AsStrings(slot), allocator) != nullptr;
  switch (kind) {
    case QEL_XSDGEN_Enum: *static_cast<QelUint*>(slot) = TargetEnum(member)->unsetValue; return true;
    case QEL_XSDGEN_Handle: return QelXsdGenConstruct(AsHandle(slot), TargetRecord(member), allocator) != nullptr;
    case QEL_XSDGEN_HandleVector: return QelXsdHandleVectorConstructDefault(AsVector(slot), allocator) != nullptr;
    case QEL_XSDGEN_UintVector: return QelVector_QelUintConstructDefault(AsUints(slot), allocator) != nullptr;
    default: std::memset(slot, 0, PlainSize(kind)); return true;
  }
}

bool ConstructCopy(const QelXsdGenMember* member, void* slot, const void* source, bool deep) {
  const QelUint8 kind = member->kind;
  if (IsString(kind)) return QelStringConstructCopy(AsString(slot), static_cast<const QelString*>(source)) != nullptr;
  if (IsStrings(kind)) {
    return QelVector_QelStringConstructCopy(AsStrings(slot), static_cast<const QelVector_QelString*>(source)) !=
           nullptr;
  }
  switch (kind) {
    case QEL_XSDGEN_Handle:
      if (!deep || AsHandle(source)->object == nullptr) {
        QelXsdHandleConstructCopy(AsHandle(slot), AsHandle(source));
        return true;
      }
      return QelXsdGenClone(AsHandle(slot), AsHandle(source), TargetRecord(member)) != nullptr;
    case QEL_XSDGEN_HandleVector:
      if (deep) return QelXsdGenVectorConstructClone(AsVector(slot), AsVector(source), TargetRecord(member)) != nullptr;
      return QelXsdHandleVectorConstructCopy(AsVector(slot), AsVector(source)) != nullptr;
    case QEL_XSDGEN_UintVector: return QelVector_QelUintConstructCopy(AsUints(slot), AsUints(source)) != nullptr;
    default: std::memcpy(slot, source, PlainSize(kind)); return true;
  }
}

void Destruct(const QelXsdGenMember* member, void* slot) {
  const QelUint8 kind = member->kind;
  if (IsString(kind)) {
    QelStringDestruct(AsString(slot));
  } else if (IsStrings(kind)) {
    QelVector_QelStringDestruct(AsStrings(slot));
  } else if (kind == QEL_XSDGEN_Handle) {
    QelXsdHandleRelease(AsHandle(slot));
  } else if (kind == QEL_XSDGEN_HandleVector) {
    QelXsdHandleVectorDestruct(AsVector(slot));
  } else if (kind == QEL_XSDGEN_UintVector) {
    QelVector_QelUintDestruct(AsUints(slot));
  }
}

bool ConstructFrom(const QelXsdGenMember* member, void* slot, const void* value, QelUint form,
                   QelAllocator* allocator) {
  const QelUint8 kind = member->kind;
  if (IsString(kind)) {
    const Text text = TextOf(value, form);
    return QelStringConstructCStrLen(AsString(slot), text.bytes, text.length, allocator) != nullptr;
  }
  if (kind == QEL_XSDGEN_Handle || kind == QEL_XSDGEN_HandleVector || kind == QEL_XSDGEN_UintVector ||
      IsStrings(kind)) {
    return ConstructCopy(member, slot, value, false);
  }
  std::memcpy(slot, value, PlainSize(kind));
  return true;
}

bool AssignFrom(const QelXsdGenMember* member, void* slot, const void* value, QelUint form) {
  const QelUint8 kind = member->kind;
  if (IsString(kind)) {
    const Text text = TextOf(value, form);
    return QelStringAssignCStrLen(AsString(slot), text.bytes, text.length) != nullptr;
  }
  if (IsStrings(kind)) {
    return QelVector_QelStringAssign(AsStrings(slot), static_cast<const QelVector_QelString*>(value)) != nullptr;
  }
  switch (kind) {
    case QEL_XSDGEN_Handle: QelXsdHandleAssign(AsHandle(slot), AsHandle(value)); return true;
    case QEL_XSDGEN_HandleVector: return QelXsdHandleVectorAssign(AsVector(slot), AsVector(value)) != nullptr;
    case QEL_XSDGEN_UintVector: return QelVector_QelUintAssign(AsUints(slot), AsUints(value)) != nullptr;
    default: std::memmove(slot, value, PlainSize(kind)); return true;
  }
}

void* Store(const QelXsdGenRecord* model, void* record, const QelXsdGenMember* member, const void* value,
            QelUint form) {
  void* slot = At(record, member);
  if (model->shape == QEL_XSDGEN_ChoiceRecord) {
    // The new member is built from the value before the old one goes: the
    // value may live inside it.
    // A failure leaves the chosen member as it was.
    alignas(QelXsdHandle) char built[kMaxValueSize];
    if (!ConstructFrom(member, built, value, form, AllocatorOf(model, record))) return nullptr;
    if (const QelXsdGenMember* chosen = FindChosen(model, record); chosen != nullptr) Destruct(chosen, slot);
    std::memcpy(slot, built, ValueSize(member->kind));
    ChoiceIndex(record) = member->choiceIndex;
    return slot;
  }
  if (IsPresent(model, record, member)) return AssignFrom(member, slot, value, form) ? slot : nullptr;
  if (!ConstructFrom(member, slot, value, form, AllocatorOf(model, record))) return nullptr;
  SetPresenceWord(model, record, PresenceWord(model, record) | member->presenceBit);
  return slot;
}

}  // namespace qel::xsdgen
