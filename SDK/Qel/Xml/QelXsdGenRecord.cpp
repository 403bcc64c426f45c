// Records and their handles: construction, copy on write, deep copies,
// destruction, and the member getters and setters.
#include "Xml/Private/QelXsdGenPrivate.h"

#include <cstring>

using namespace qel::xsdgen;

namespace {

// Copies every built member of `source` into the raw record, then the
// presence word (or choice index) and the allocator; on failure destroys
// what it built.
bool CopyMembers(const QelXsdGenRecord* model, void* record, const void* source, bool deep) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (!IsPresent(model, source, member)) continue;
    if (ConstructCopy(member, At(record, member), At(source, member), deep)) continue;
    while (i-- > 0) {
      if (IsPresent(model, source, &model->members[i])) Destruct(&model->members[i], At(record, &model->members[i]));
    }
    return false;
  }
  if (model->shape == QEL_XSDGEN_ChoiceRecord) ChoiceIndex(record) = ChoiceIndex(source);
  SetPresenceWord(model, record, PresenceWord(model, source));
  AllocatorOf(model, record) = AllocatorOf(model, source);
  return true;
}

QelXsdHandle* Fail(QelXsdHandle* x) {
  QelXsdHandleClear(x);
  return nullptr;
}

// Builds the required members of a cleared record at their defaults, but
// for nested records `withoutParts` (a cleared handle is an empty one);
// false, with none left built, when one cannot be had.
bool ConstructRequiredMembers(const QelXsdGenRecord* model, void* record, QelAllocator* allocator,
                              bool withoutParts = false) {
  if (model->shape == QEL_XSDGEN_ChoiceRecord) return true;
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->presenceBit != 0 || (withoutParts && member->kind == QEL_XSDGEN_Handle) ||
        ConstructDefault(member, At(record, member), allocator)) {
      continue;
    }
    while (i-- > 0) {
      if (model->members[i].presenceBit == 0) Destruct(&model->members[i], At(record, &model->members[i]));
    }
    return false;
  }
  return true;
}

// A record made together with its count block keeps its description just
// before it, where the deleter finds it; the record starts 16 bytes in, as
// aligned as the block.
constexpr QelSizeT kXsdGenModelRoom = 16;

void DestructRecordInBlock(void* record, QelAllocator*) {
  QelXsdGenDestructRecord(
      *reinterpret_cast<const QelXsdGenRecord* const*>(static_cast<char*>(record) - kXsdGenModelRoom), record);
}

// The deleter of a copy made of the handle's record alone.
QelXsdDeleter DeleterOfCopy(const QelXsdHandle* x, const QelXsdGenRecord* model) {
  return x->deleter == &DestructRecordInBlock ? model->deleter : x->deleter;
}

// Where a required value of ConstructWithValues goes.
const QelXsdGenMember* ValueTarget(const QelXsdGenRecord* model, QelUint16 member) { return &model->members[member]; }

// Stores the required values (and those of the optional members the
// constructor takes) into a record just made (so its parts are unique too). A target names a member of the record, or a
// part member and then a member of that part's record.
bool StoreValues(const QelXsdGenRecord* model, void* record, const QelUint16* targets, QelUint count,
                 const void* const* values, QelUint stringForm) {
  for (QelUint i = 0; i < count; ++i) {
    const QelXsdGenRecord* owner = model;
    void* target = record;
    const QelXsdGenMember* member = ValueTarget(owner, targets[2 * i]);
    if (targets[2 * i + 1] != QEL_XSDGEN_SELF) {
      target = static_cast<QelXsdHandle*>(At(record, member))->object;
      owner = TargetRecord(member);
      member = ValueTarget(owner, targets[2 * i + 1]);
    }
    // An optional member the constructor takes stays absent without a value.
    if (values[i] == nullptr && member->presenceBit != 0) continue;
    const QelUint form =
        member->kind == QEL_XSDGEN_String || member->kind == QEL_XSDGEN_RawString ? stringForm : QEL_XSDGEN_Value;
    if (Store(owner, target, member, values[i], form) == nullptr) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- records

void* QelXsdGenAllocate(const QelXsdGenRecord* model, QelAllocator* allocator) {
  void* record = QelAllocatorAllocate(allocator, model->size);
  if (record == nullptr) return nullptr;
  std::memset(record, 0, model->size);
  AllocatorOf(model, record) = allocator;
  return record;
}

void* QelXsdGenTakeBody(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator) {
  void* body = x->object != nullptr ? QelXsdGenAllocate(model, allocator) : nullptr;
  if (body != nullptr && QelXsdGenCopyRecord(model, body, x->object) == nullptr) {
    QelAllocatorDeallocate(allocator, body, model->size);
    body = nullptr;
  }
  QelXsdHandleRelease(x);
  return body;
}

void QelXsdGenInit(const QelXsdGenRecord* model, void* record) {
  if (model->shape == QEL_XSDGEN_ChoiceRecord) ChoiceIndex(record) = 0;
  SetPresenceWord(model, record, 0);
}

void* QelXsdGenConstructRecord(const QelXsdGenRecord* model, QelAllocator* allocator) {
  void* record = QelXsdGenAllocate(model, allocator);
  if (record == nullptr || ConstructRequiredMembers(model, record, allocator)) return record;
  QelAllocatorDeallocate(allocator, record, model->size);
  return nullptr;
}

void* QelXsdGenConstructRecordWithValues(const QelXsdGenRecord* model, const QelUint16* targets, QelUint count,
                                         const void* const* values, QelUint stringForm, QelAllocator* allocator) {
  void* record = QelXsdGenConstructRecord(model, allocator);
  if (record == nullptr || StoreValues(model, record, targets, count, values, stringForm)) return record;
  QelXsdGenDeleteRecord(model, record, allocator);
  return nullptr;
}

void* QelXsdGenConstructChoiceRecord(const QelXsdGenRecord* model, QelUint member, const void* value, QelUint form,
                                     QelAllocator* allocator) {
  void* record = QelXsdGenAllocate(model, allocator);
  if (record == nullptr || Store(model, record, &model->members[member], value, form) != nullptr) return record;
  QelAllocatorDeallocate(allocator, record, model->size);
  return nullptr;
}

void* QelXsdGenCopyRecord(const QelXsdGenRecord* model, void* record, const void* source) {
  return CopyMembers(model, record, source, false) ? record : nullptr;
}

void QelXsdGenDestructRecord(const QelXsdGenRecord* model, void* record) {
  for (QelUint i = model->memberCount; i-- > 0;) {
    const QelXsdGenMember* member = &model->members[i];
    if (IsPresent(model, record, member)) Destruct(member, At(record, member));
  }
}

void QelXsdGenDeleteRecord(const QelXsdGenRecord* model, void* record, QelAllocator* allocator) {
  QelXsdGenDestructRecord(model, record);
  QelAllocatorDeallocate(allocator, record, model->size);
}

// ---------------------------------------------------------------- handles

QelXsdHandle* QelXsdGenConstructFromRecord(QelXsdHandle* x, const QelXsdGenRecord* model, void* record,
                                           QelAllocator* allocator) {
  QelXsdHandleClear(x);
  return QelXsdHandleConstructWithDeleter(x, record, model->deleter, allocator);
}

namespace {

// One allocation for the count block and the record.
QelXsdHandle* ConstructInBlock(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator,
                               bool withoutParts) {
  QelSharedPtrRefCount* ref = nullptr;
  void* area = QelSharedPtrAllocateWithObject(allocator, kXsdGenModelRoom + model->size, &ref);
  if (area == nullptr) return Fail(x);
  *static_cast<const QelXsdGenRecord**>(area) = model;
  void* record = static_cast<char*>(area) + kXsdGenModelRoom;
  std::memset(record, 0, model->size);
  AllocatorOf(model, record) = allocator;
  if (!ConstructRequiredMembers(model, record, allocator, withoutParts)) {
    QelAllocatorDeallocate(allocator, ref, reinterpret_cast<QelSharedPtrBlockWithObject*>(ref)->size);
    return Fail(x);
  }
  x->ref = ref;
  x->object = record;
  x->allocator = allocator;
  x->deleter = &DestructRecordInBlock;
  return x;
}

}  // namespace

QelXsdHandle* QelXsdGenConstruct(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator) {
  return ConstructInBlock(x, model, allocator, false);
}

QelXsdHandle* qel::xsdgen::ConstructWithoutParts(QelXsdHandle* x, const QelXsdGenRecord* model,
                                                 QelAllocator* allocator) {
  return ConstructInBlock(x, model, allocator, true);
}

QelXsdHandle* QelXsdGenConstructWithValues(QelXsdHandle* x, const QelXsdGenRecord* model, const QelUint16* targets,
                                           QelUint count, const void* const* values, QelUint stringForm,
                                           QelAllocator* allocator) {
  if (QelXsdGenConstruct(x, model, allocator) == nullptr) return nullptr;
  if (StoreValues(model, x->object, targets, count, values, stringForm)) return x;
  QelXsdHandleRelease(x);
  return Fail(x);
}

namespace {

// A copy of a record destroyed the default way is made with its count too.
bool MakeUniqueInBlock(QelXsdHandle* x, const QelXsdGenRecord* model) {
  QelSharedPtrRefCount* ref = nullptr;
  void* area = QelSharedPtrAllocateWithObject(x->allocator, kXsdGenModelRoom + model->size, &ref);
  if (area == nullptr) return false;
  *static_cast<const QelXsdGenRecord**>(area) = model;
  void* record = static_cast<char*>(area) + kXsdGenModelRoom;
  std::memset(record, 0, model->size);
  if (!CopyMembers(model, record, x->object, false)) {
    QelAllocatorDeallocate(x->allocator, ref, reinterpret_cast<QelSharedPtrBlockWithObject*>(ref)->size);
    return false;
  }
  QelXsdHandle copy = {ref, record, x->allocator, &DestructRecordInBlock};
  QelXsdHandleSwap(&copy, x);
  QelXsdHandleRelease(&copy);
  return true;
}

}  // namespace

QelBool QelXsdGenMakeUnique(QelXsdHandle* x, const QelXsdGenRecord* model) {
  if (x->object == nullptr) return false;
  if (QelXsdHandleIsUnique(x)) return true;
  if (x->deleter == &DestructRecordInBlock || x->deleter == model->deleter) return MakeUniqueInBlock(x, model);
  void* record = QelAllocatorAllocate(x->allocator, model->size);
  if (record == nullptr) return false;
  std::memset(record, 0, model->size);
  if (!CopyMembers(model, record, x->object, false)) {
    QelAllocatorDeallocate(x->allocator, record, model->size);
    return false;
  }
  QelXsdHandle copy;
  if (QelXsdHandleConstructWithDeleter(&copy, record, DeleterOfCopy(x, model), x->allocator) == nullptr) {
    QelXsdGenDeleteRecord(model, record, x->allocator);
    return false;
  }
  QelXsdHandleSwap(&copy, x);
  QelXsdHandleRelease(&copy);
  return true;
}

QelXsdHandle* QelXsdGenClone(QelXsdHandle* x, const QelXsdHandle* source, const QelXsdGenRecord* model) {
  if (source->object == nullptr) return Fail(x);
  QelAllocator* allocator = AllocatorOf(model, static_cast<const void*>(source->object));
  void* record = QelXsdGenAllocate(model, allocator);
  if (record == nullptr) return Fail(x);
  if (!CopyMembers(model, record, source->object, true)) {
    QelAllocatorDeallocate(allocator, record, model->size);
    return Fail(x);
  }
  if (QelXsdGenConstructFromRecord(x, model, record, allocator) != nullptr) return x;
  QelXsdGenDeleteRecord(model, record, allocator);
  return Fail(x);
}

QelAllocator* QelXsdGenGetAllocator(const QelXsdHandle* x, const QelXsdGenRecord* model) {
  return x->object != nullptr ? AllocatorOf(model, static_cast<const void*>(x->object)) : nullptr;
}

// ---------------------------------------------------------------- members

const void* QelXsdGenGet(const QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member) {
  const void* record = x->object;
  if (record == nullptr || !IsPresent(model, record, &model->members[member])) return nullptr;
  return At(record, &model->members[member]);
}

void* QelXsdGenSet(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member, const void* value, QelUint form) {
  if (!QelXsdGenMakeUnique(x, model)) return nullptr;
  return Store(model, x->object, &model->members[member], value, form);
}

void* QelXsdGenSetInPart(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint part, QelUint member, const void* value,
                         QelUint form) {
  const QelUint16 path[] = {static_cast<QelUint16>(part)};
  return QelXsdGenSetAt(x, model, path, 1, member, value, form);
}

void* QelXsdGenSetAt(QelXsdHandle* x, const QelXsdGenRecord* model, const QelUint16* path, QelUint depth,
                     QelUint member, const void* value, QelUint form) {
  for (QelUint i = 0; i < depth; ++i) {
    const QelXsdGenMember* step = &model->members[path[i]];
    // An optional record that is absent has no member to set; the caller
    // stores the record first.
    if (x->object == nullptr || !IsPresent(model, x->object, step)) return nullptr;
    if (!QelXsdGenMakeUnique(x, model)) return nullptr;
    x = static_cast<QelXsdHandle*>(At(x->object, step));
    model = TargetRecord(step);
  }
  return QelXsdGenSet(x, model, member, value, form);
}

QelXsdHandle* QelXsdGenConstructWithChoice(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member,
                                           const void* value, QelUint form, QelAllocator* allocator) {
  if (QelXsdGenConstruct(x, model, allocator) == nullptr) return nullptr;
  if (Store(model, x->object, &model->members[member], value, form) != nullptr) return x;
  QelXsdHandleRelease(x);
  return Fail(x);
}

QelUint QelXsdGenGetChoice(const QelXsdHandle* x) { return x->object != nullptr ? ChoiceIndex(x->object) : 0; }

const char* QelXsdGenGetChoiceName(const QelXsdHandle* x, const QelXsdGenRecord* model) {
  return QelXsdGenChoiceName(model, QelXsdGenGetChoice(x));
}

const char* QelXsdGenChoiceName(const QelXsdGenRecord* model, QelUint index) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    if (model->members[i].choiceIndex == index && index != 0) return model->members[i].name;
  }
  return "Unknown enum";
}

// ---------------------------------------------------------------- vectors

QelXsdHandleVector* QelXsdGenVectorConstructClone(QelXsdHandleVector* x, const QelXsdHandleVector* source,
                                                  const QelXsdGenRecord* model) {
  QelXsdHandleVectorConstructDefault(x, source->allocator);
  if (!QelXsdHandleVectorReserve(x, QelXsdHandleVectorSize(source))) return nullptr;
  for (const QelXsdHandle* element = source->begin; element != source->end; ++element) {
    const bool cloned = element->object == nullptr ? QelXsdHandleConstructCopy(x->end, element) != nullptr
                                                   : QelXsdGenClone(x->end, element, model) != nullptr;
    if (!cloned) {
      QelXsdHandleVectorDestruct(x);
      return nullptr;
    }
    ++x->end;
  }
  return x;
}
