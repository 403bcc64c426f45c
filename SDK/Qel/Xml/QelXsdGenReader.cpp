// What the reader calls to build generated objects, and the entry points
// that read a whole document into one.
#include "Xml/Private/QelXsdGenPrivate.h"
#include "Xml/Private/QelXsdParserPrivate.h"
#include "Xml/QelXsdGenCallbacks.h"
#include "Xml/QelXsdParser.h"

#include <charconv>
#include <cstring>

using namespace qel::xsdgen;

namespace {

template <class T>
T* New(QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(T));
  if (block != nullptr) std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

template <class T>
void Free(void* value, QelAllocator* allocator) {
  QelAllocatorDeallocate(allocator, value, sizeof(T));
}

template <QelSizeT N>
struct Cell {
  alignas(N) char bytes[N];
};

// The value an attribute's default text stands for, in its member's kind.
bool ConstructDefaultValue(const QelXsdGenMember* member, void* slot, QelAllocator* allocator) {
  const char* text = member->defaultText;
  const char* end = text + std::strlen(text);
  switch (member->kind) {
    case QEL_XSDGEN_String:
    case QEL_XSDGEN_RawString: return ConstructFrom(member, slot, text, QEL_XSDGEN_CStr, allocator);
    case QEL_XSDGEN_Enum: {
      const QelXsdGenEnum* model = TargetEnum(member);
      auto* value = static_cast<QelUint*>(slot);
      *value = model->unsetValue;
      for (QelUint i = 0; i < model->count; ++i) {
        if (std::strcmp(model->names[i], text) == 0) *value = i;
      }
      return true;
    }
    case QEL_XSDGEN_Bool: *static_cast<QelBool*>(slot) = std::strcmp(text, "true") == 0; return true;
    case QEL_XSDGEN_Float32: std::from_chars(text, end, *static_cast<QelFloat32*>(slot)); return true;
    case QEL_XSDGEN_Float64: std::from_chars(text, end, *static_cast<QelFloat64*>(slot)); return true;
    case QEL_XSDGEN_Int8: std::from_chars(text, end, *static_cast<QelInt8*>(slot)); return true;
    case QEL_XSDGEN_Uint8: std::from_chars(text, end, *static_cast<QelUint8*>(slot)); return true;
    case QEL_XSDGEN_Int16: std::from_chars(text, end, *static_cast<QelInt16*>(slot)); return true;
    case QEL_XSDGEN_Uint16: std::from_chars(text, end, *static_cast<QelUint16*>(slot)); return true;
    case QEL_XSDGEN_Int: std::from_chars(text, end, *static_cast<QelInt*>(slot)); return true;
    case QEL_XSDGEN_Uint: std::from_chars(text, end, *static_cast<QelUint*>(slot)); return true;
    case QEL_XSDGEN_Int64: std::from_chars(text, end, *static_cast<QelInt64*>(slot)); return true;
    case QEL_XSDGEN_Uint64: std::from_chars(text, end, *static_cast<QelUint64*>(slot)); return true;
    default: return false;
  }
}

// Stores every attribute default of a new, unshared attribute record,
// present.
bool ApplyAttributeDefaults(const QelXsdGenRecord* model, void* record, QelAllocator* allocator) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->defaultText == nullptr) continue;
    void* slot = At(record, member);
    // A required string is built already; every other required value is plain.
    const bool builtString =
        member->presenceBit == 0 && (member->kind == QEL_XSDGEN_String || member->kind == QEL_XSDGEN_RawString);
    const bool stored = builtString ? AssignFrom(member, slot, member->defaultText, QEL_XSDGEN_CStr)
                                    : ConstructDefaultValue(member, slot, allocator);
    if (!stored) return false;
    SetPresenceWord(model, record, PresenceWord(model, record) | member->presenceBit);
  }
  return true;
}

// A record made for reading holds what reading it from an element without
// attributes or children gives: the required records nested in it carry
// their attribute defaults as well, so that a required element a lenient
// sequence passed over is written back as it then reads.
bool ApplyReadDefaults(const QelXsdGenRecord* model, void* record, QelAllocator* allocator) {
  if (model->shape == QEL_XSDGEN_AttributeRecord) return ApplyAttributeDefaults(model, record, allocator);
  if (model->shape == QEL_XSDGEN_ChoiceRecord) return true;  // holds no member yet
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->presenceBit != 0 || member->kind != QEL_XSDGEN_Handle) continue;
    auto* nested = static_cast<QelXsdHandle*>(At(record, member));
    const auto* target = static_cast<const QelXsdGenRecord*>(member->target);
    // A shared default record holds its read defaults already.
    if (nested->object != nullptr && QelXsdHandleIsUnique(nested) &&
        !ApplyReadDefaults(target, nested->object, allocator)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- holders

void* QelXsdGenHandleCreate(QelAllocator* allocator) { return New<QelXsdHandle>(allocator); }
void QelXsdGenHandleDestroy(void* value, QelAllocator* allocator) {
  QelXsdHandleRelease(static_cast<QelXsdHandle*>(value));
  Free<QelXsdHandle>(value, allocator);
}
// The value is destroyed right after: the holder's old record goes with it.
QelBool QelXsdGenHandleSet(void* holder, void* value) {
  return QelXsdHandleSwap(static_cast<QelXsdHandle*>(holder), static_cast<QelXsdHandle*>(value));
}

void* QelXsdGenVectorCreate(QelAllocator* allocator) {
  auto* vector = New<QelXsdHandleVector>(allocator);
  return vector != nullptr ? QelXsdHandleVectorConstructDefault(vector, allocator) : nullptr;
}
void QelXsdGenVectorDestroy(void* value, QelAllocator* allocator) {
  QelXsdHandleVectorDestruct(static_cast<QelXsdHandleVector*>(value));
  Free<QelXsdHandleVector>(value, allocator);
}
// The value is destroyed right after: its use moves into the vector.
QelBool QelXsdGenVectorSet(void* holder, void* value) {
  auto* vector = static_cast<QelXsdHandleVector*>(holder);
  auto* item = static_cast<QelXsdHandle*>(value);
  if (vector->end == vector->capacityEnd &&
      !QelXsdHandleVectorReserve(vector, 2 * QelXsdHandleVectorSize(vector) + 1)) {
    return false;
  }
  std::memcpy(static_cast<void*>(vector->end), item, sizeof *item);
  ++vector->end;
  QelXsdHandleClear(item);
  return true;
}

void* QelXsdGenStringCreate(QelAllocator* allocator) {
  auto* string = New<QelString>(allocator);
  return string != nullptr ? QelStringConstructDefault(string, allocator) : nullptr;
}
void QelXsdGenStringDestroy(void* value, QelAllocator* allocator) {
  QelStringDestruct(static_cast<QelString*>(value));
  Free<QelString>(value, allocator);
}
QelBool QelXsdGenStringSet(void* holder, void* value) {
  auto* string = static_cast<QelString*>(holder);
  auto* text = static_cast<QelString*>(value);
  if (string->allocator == text->allocator) return QelStringSwap(string, text);
  return QelStringAssign(string, text) != nullptr;
}

void* QelXsdGenStringsCreate(QelAllocator* allocator) {
  auto* strings = New<QelVector_QelString>(allocator);
  return strings != nullptr ? QelVector_QelStringConstructDefault(strings, allocator) : nullptr;
}
void QelXsdGenStringsDestroy(void* value, QelAllocator* allocator) {
  QelVector_QelStringDestruct(static_cast<QelVector_QelString*>(value));
  Free<QelVector_QelString>(value, allocator);
}
QelBool QelXsdGenStringsSet(void* holder, void* value) {
  return QelVector_QelStringPushBack(static_cast<QelVector_QelString*>(holder), static_cast<const QelString*>(value));
}

void* QelXsdGenUintsCreate(QelAllocator* allocator) {
  auto* numbers = New<QelVector_QelUint>(allocator);
  return numbers != nullptr ? QelVector_QelUintConstructDefault(numbers, allocator) : nullptr;
}
void QelXsdGenUintsDestroy(void* value, QelAllocator* allocator) {
  QelVector_QelUintDestruct(static_cast<QelVector_QelUint*>(value));
  Free<QelVector_QelUint>(value, allocator);
}
QelBool QelXsdGenUintsSet(void* holder, void* value) {
  return QelVector_QelUintPushBack(static_cast<QelVector_QelUint*>(holder), static_cast<const QelUint*>(value));
}

QelBool QelXsdGenRefuseOutOfRange(QelInt64 value, QelInt64 low, QelInt64 high) {
  QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Value %lld outside %lld to %lld", static_cast<long long>(value),
              static_cast<long long>(low), static_cast<long long>(high));
  return false;
}

#define QEL_XSDGEN_CELL_(N)                                                                               \
  void* QelXsdGenCellCreate##N(QelAllocator* allocator) { return New<Cell<N>>(allocator); }               \
  void QelXsdGenCellDestroy##N(void* value, QelAllocator* allocator) { Free<Cell<N>>(value, allocator); } \
  QelBool QelXsdGenCellSet##N(void* holder, void* value) {                                                \
    std::memcpy(holder, value, N);                                                                        \
    return true;                                                                                          \
  }
QEL_XSDGEN_CELL_(1)
QEL_XSDGEN_CELL_(2)
QEL_XSDGEN_CELL_(4)
QEL_XSDGEN_CELL_(8)
#undef QEL_XSDGEN_CELL_

QelString* QelXsdGenMixedText(void* typeValue) {
  return static_cast<QelString*>(static_cast<QelXsdHandle*>(typeValue)->object);
}

QelBool QelXsdGenEnumValidate(const void*, const QelString*) { return true; }

// ---------------------------------------------------------------- records

namespace {

// The room the reader offered for the next value, taken by the first handle
// or cell made; per thread, as a reader is driven by one thread at a time.
thread_local void* tXsdGenOfferedRoom = nullptr;
thread_local bool tXsdGenRoomTaken = false;
thread_local QelXsdParserSharedPart* tXsdGenSharedParts = nullptr;

// A handle whose record could not get its defaults.
void DropNewHandle(QelXsdHandle* handle, QelAllocator* allocator, bool inRoom) {
  if (inRoom) {
    QelXsdHandleRelease(handle);
  } else {
    QelXsdGenHandleDestroy(handle, allocator);
  }
}

}  // namespace

namespace {

const QelXsdHandle* SharedPart(QelXsdParserSharedPart* parts, const QelXsdGenRecord* model, QelAllocator* allocator);

}  // namespace

void* QelXsdGenCreateRecordHandle(const QelXsdGenRecord* model, QelAllocator* allocator) {
  const bool inRoom = tXsdGenOfferedRoom != nullptr;
  QelXsdHandle* handle = NewHeapHandle(model, allocator, tXsdGenSharedParts);
  if (handle == nullptr || model->shape == QEL_XSDGEN_AttributeRecord) return handle;
  if (ApplyReadDefaults(model, handle->object, allocator)) return handle;
  DropNewHandle(handle, allocator, inRoom);
  return nullptr;
}

void* QelXsdGenCreateAttributeHandle(const QelXsdGenRecord* model, QelAllocator* allocator) {
  const bool inRoom = tXsdGenOfferedRoom != nullptr;
  // Most elements bring no attribute: they share the reader's default
  // record, which the first attribute stored copies.
  if (QelXsdParserSharedPart* parts = tXsdGenSharedParts; parts != nullptr && inRoom) {
    if (const QelXsdHandle* shared = SharedPart(parts, model, allocator); shared != nullptr) {
      auto* handle = static_cast<QelXsdHandle*>(TakeOfferedRoom());
      QelXsdHandleConstructCopy(handle, shared);
      return handle;
    }
  }
  QelXsdHandle* handle = NewHeapHandle(model, allocator);
  if (handle == nullptr || ApplyAttributeDefaults(model, handle->object, allocator)) return handle;
  DropNewHandle(handle, allocator, inRoom);
  return nullptr;
}

namespace qel::xsd {

void OfferValueRoom(void* room, QelXsdParserSharedPart* sharedParts) {
  tXsdGenOfferedRoom = room;
  tXsdGenRoomTaken = false;
  tXsdGenSharedParts = sharedParts;
}

bool WithdrawValueRoom() {
  tXsdGenOfferedRoom = nullptr;
  tXsdGenSharedParts = nullptr;
  return tXsdGenRoomTaken;
}

void ReleaseSharedParts(QelXsdParser* parser) {
  for (QelXsdParserSharedPart& part : parser->sharedParts) {
    if (part.model != nullptr) QelXsdHandleRelease(&part.handle);
    part = {};
  }
}

}  // namespace qel::xsd

namespace {

// A list member delivered once more (an all group's member met again after
// another member) keeps what was read before: the new items join it.
template <class Vector, class Item>
bool AppendReadItemsOf(void* slot, const void* value, bool (*pushBack)(Vector*, const Item*)) {
  auto* held = static_cast<Vector*>(slot);
  const auto* more = static_cast<const Vector*>(value);
  for (const Item* item = more->begin; item != more->end; ++item) {
    if (!pushBack(held, item)) return false;
  }
  return true;
}

bool IsReadList(QelUint8 kind) {
  return kind == QEL_XSDGEN_HandleVector || kind == QEL_XSDGEN_StringVector || kind == QEL_XSDGEN_RawStringVector;
}

bool AppendReadItems(void* record, const QelXsdGenMember* member, const void* value) {
  void* slot = At(record, member);
  if (member->kind == QEL_XSDGEN_HandleVector) {
    return AppendReadItemsOf<QelXsdHandleVector, QelXsdHandle>(
        slot, value,
        [](QelXsdHandleVector* v, const QelXsdHandle* h) -> bool { return QelXsdHandleVectorPushBack(v, h); });
  }
  return AppendReadItemsOf<QelVector_QelString, QelString>(
      slot, value,
      [](QelVector_QelString* v, const QelString* t) -> bool { return QelVector_QelStringPushBack(v, t); });
}

// A text, a handle or a list of handles the reader hands over is destroyed
// right after: its storage moves into the record when both share an
// allocator, and a handle's use moves with it (a replaced handle goes with
// the value).
bool TakeReadValue(const QelXsdGenRecord* model, void* record, const QelXsdGenMember* member, void* value) {
  if (model->shape == QEL_XSDGEN_ChoiceRecord) return false;
  QelAllocator* allocator = AllocatorOf(model, record);
  void* slot = At(record, member);
  const bool present = IsPresent(model, record, member);
  if (member->kind == QEL_XSDGEN_String || member->kind == QEL_XSDGEN_RawString) {
    auto* text = static_cast<QelString*>(value);
    if (text->allocator != allocator) return false;
    if (!present) QelStringConstructDefault(static_cast<QelString*>(slot), allocator);
    QelStringSwap(static_cast<QelString*>(slot), text);
  } else if (member->kind == QEL_XSDGEN_Handle) {
    auto* item = static_cast<QelXsdHandle*>(value);
    if (present) {
      QelXsdHandleSwap(static_cast<QelXsdHandle*>(slot), item);
    } else {
      std::memcpy(slot, item, sizeof *item);
      QelXsdHandleClear(item);
    }
  } else if (member->kind == QEL_XSDGEN_HandleVector && !present) {
    auto* items = static_cast<QelXsdHandleVector*>(value);
    if (items->allocator != allocator) return false;
    std::memcpy(slot, items, sizeof *items);
    QelXsdHandleVectorConstructDefault(items, allocator);
  } else {
    return false;
  }
  if (!present) SetPresenceWord(model, record, PresenceWord(model, record) | member->presenceBit);
  return true;
}

}  // namespace

QelBool QelXsdGenStoreFrom(void* handle, const QelXsdGenRecord* model, const void* source, void* value) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->source != source) continue;
    auto* x = static_cast<QelXsdHandle*>(handle);
    if (!QelXsdGenMakeUnique(x, model)) return false;
    if (IsReadList(member->kind) && model->shape != QEL_XSDGEN_ChoiceRecord && IsPresent(model, x->object, member)) {
      return AppendReadItems(x->object, member, value);
    }
    if (TakeReadValue(model, x->object, member, value)) return true;
    return Store(model, x->object, member, value, QEL_XSDGEN_Value) != nullptr;
  }
  return false;
}

namespace qel::xsdgen {

void* TakeOfferedRoom() {
  void* room = tXsdGenOfferedRoom;
  tXsdGenOfferedRoom = nullptr;
  if (room != nullptr) tXsdGenRoomTaken = true;
  return room;
}

}  // namespace qel::xsdgen

namespace {

// The reader's default record for `model`, made with its read defaults the
// first time; null when it cannot be made or the reader keeps no more.
const QelXsdHandle* SharedPart(QelXsdParserSharedPart* parts, const QelXsdGenRecord* model, QelAllocator* allocator) {
  for (QelUint i = 0; i < QEL_XSDPARSER_SHARED_PARTS; ++i) {
    QelXsdParserSharedPart& part = parts[i];
    if (part.model == model) return &part.handle;
    if (part.model != nullptr) continue;
    if (QelXsdGenConstruct(&part.handle, model, allocator) == nullptr) return nullptr;
    if (!ApplyReadDefaults(model, part.handle.object, allocator)) {
      QelXsdHandleRelease(&part.handle);
      part.handle = {};
      return nullptr;
    }
    part.model = model;
    return &part.handle;
  }
  return nullptr;
}

// A record whose required nested records are shared defaults where the
// reader has them, new ones otherwise.
QelXsdHandle* ConstructForReading(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator,
                                  QelXsdParserSharedPart* parts) {
  if (parts == nullptr || model->shape == QEL_XSDGEN_ChoiceRecord) return QelXsdGenConstruct(x, model, allocator);
  if (ConstructWithoutParts(x, model, allocator) == nullptr) return nullptr;
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->presenceBit != 0 || member->kind != QEL_XSDGEN_Handle) continue;
    auto* slot = static_cast<QelXsdHandle*>(At(x->object, member));
    const auto* target = static_cast<const QelXsdGenRecord*>(member->target);
    if (const QelXsdHandle* shared = SharedPart(parts, target, allocator); shared != nullptr) {
      QelXsdHandleConstructCopy(slot, shared);
    } else if (QelXsdGenConstruct(slot, target, allocator) == nullptr) {
      QelXsdHandleRelease(x);
      QelXsdHandleClear(x);
      return nullptr;
    }
  }
  return x;
}

}  // namespace

namespace qel::xsdgen {

QelXsdHandle* NewHeapHandle(const QelXsdGenRecord* model, QelAllocator* allocator, QelXsdParserSharedPart* parts) {
  if (void* room = TakeOfferedRoom(); room != nullptr) {
    return ConstructForReading(static_cast<QelXsdHandle*>(room), model, allocator, parts);
  }
  auto* handle = New<QelXsdHandle>(allocator);
  if (handle == nullptr) return nullptr;
  if (ConstructForReading(handle, model, allocator, parts) != nullptr) return handle;
  Free<QelXsdHandle>(handle, allocator);
  return nullptr;
}

}  // namespace qel::xsdgen

// ---------------------------------------------------------------- entry points

QelXsdHandle* QelXsdGenConstructFromXml(const QelXsdGenElement* element, const char* text, QelSizeT length,
                                        QelUint parserFlags, QelAllocator* allocator) {
  if (text == nullptr || allocator == nullptr) return nullptr;
  QelXsdParser parser;
  if (QelXsdParserConstruct(&parser, element->root, parserFlags, allocator) == nullptr) return nullptr;
  void* value = QelXsdParserParse(&parser, text, length);
  QelXsdParserDestruct(&parser);
  return static_cast<QelXsdHandle*>(value);
}

QelXsdHandle* QelXsdGenCreateFromXml(const QelXsdGenElement* element, const char* text, QelSizeT length,
                                     QelAllocator* allocator) {
  if (text == nullptr || allocator == nullptr) return nullptr;
  return static_cast<QelXsdHandle*>(QelXsdParseBuffer(text, length, element->root, allocator));
}

void QelXsdGenDelete(QelXsdHandle* x, const QelXsdGenRecord* model) {
  QelAllocator* allocator =
      x->object != nullptr ? AllocatorOf(model, static_cast<const void*>(x->object)) : x->allocator;
  QelXsdHandleRelease(x);
  if (allocator != nullptr) Free<QelXsdHandle>(x, allocator);
}
