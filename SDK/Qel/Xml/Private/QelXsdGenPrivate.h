// What the parts of the generated-type runtime share: member addressing,
// presence, and the operations on one member value by its kind.
#pragma once

#include "Xml/QelXsdGen.h"
#include "Xml/QelXsdParser.h"

namespace qel::xsdgen {

inline void* At(void* record, const QelXsdGenMember* member) { return static_cast<char*>(record) + member->offset; }
inline const void* At(const void* record, const QelXsdGenMember* member) {
  return static_cast<const char*>(record) + member->offset;
}
inline const QelXsdGenRecord* TargetRecord(const QelXsdGenMember* member) {
  return static_cast<const QelXsdGenRecord*>(member->target);
}
inline const QelXsdGenEnum* TargetEnum(const QelXsdGenMember* member) {
  return static_cast<const QelXsdGenEnum*>(member->target);
}
inline QelAllocator*& AllocatorOf(const QelXsdGenRecord* model, void* record) {
  return *reinterpret_cast<QelAllocator**>(static_cast<char*>(record) + model->allocatorOffset);
}
inline QelAllocator* AllocatorOf(const QelXsdGenRecord* model, const void* record) {
  return *reinterpret_cast<QelAllocator* const*>(static_cast<const char*>(record) + model->allocatorOffset);
}
// A choice record's member index lies at its start.
inline QelUint& ChoiceIndex(void* record) { return *static_cast<QelUint*>(record); }
inline QelUint ChoiceIndex(const void* record) { return *static_cast<const QelUint*>(record); }

inline QelUint PresenceWord(const QelXsdGenRecord* model, const void* record) {
  if (model->presenceOffset == QEL_XSDGEN_NO_PRESENCE) return 0;
  return *reinterpret_cast<const QelUint*>(static_cast<const char*>(record) + model->presenceOffset);
}
inline void SetPresenceWord(const QelXsdGenRecord* model, void* record, QelUint word) {
  if (model->presenceOffset == QEL_XSDGEN_NO_PRESENCE) return;
  *reinterpret_cast<QelUint*>(static_cast<char*>(record) + model->presenceOffset) = word;
}

// Whether the member holds a built value: required members always, optional
// ones while their bit is set, a choice's member while it is the chosen one.
inline bool IsPresent(const QelXsdGenRecord* model, const void* record, const QelXsdGenMember* member) {
  if (model->shape == QEL_XSDGEN_ChoiceRecord) return ChoiceIndex(record) == member->choiceIndex;
  return member->presenceBit == 0 || (PresenceWord(model, record) & member->presenceBit) != 0;
}

inline const QelXsdGenMember* FindChosen(const QelXsdGenRecord* model, const void* record) {
  const QelUint index = ChoiceIndex(record);
  for (QelUint i = 0; i < model->memberCount; ++i) {
    if (model->members[i].choiceIndex == index && index != 0) return &model->members[i];
  }
  return nullptr;
}

// Bytes of the plain kinds.
QelSizeT PlainSize(QelUint8 kind);
inline bool IsPlain(QelUint8 kind) { return PlainSize(kind) != 0; }

// One member value in its slot, by kind.
// A default value in raw storage.
bool ConstructDefault(const QelXsdGenMember* member, void* slot, QelAllocator* allocator);
// A copy in raw storage: shared handles, or with `deep` cloned ones.
bool ConstructCopy(const QelXsdGenMember* member, void* slot, const void* source, bool deep);
void Destruct(const QelXsdGenMember* member, void* slot);
// From a setter's or reader's value in `form`: into raw storage with the
// record's allocator, or over a built value.
bool ConstructFrom(const QelXsdGenMember* member, void* slot, const void* value, QelUint form, QelAllocator* allocator);
bool AssignFrom(const QelXsdGenMember* member, void* slot, const void* value, QelUint form);

// Stores a value into a record the caller holds alone: assigns a built
// member, builds an absent one and marks it present, or in a choice replaces
// the chosen member. The member, or null when storing failed.
void* Store(const QelXsdGenRecord* model, void* record, const QelXsdGenMember* member, const void* value, QelUint form);

// The frame room the reader offered for the value being created (see
// OfferValueRoom), or null; taken once.
void* TakeOfferedRoom();

// A new handle holding a default record, in offered room or else from the
// allocator; null on failure. With `parts`, the required records nested in
// it hold their read defaults, as shared copies (see QelXsdParser::sharedParts).
QelXsdHandle* NewHeapHandle(const QelXsdGenRecord* model, QelAllocator* allocator,
                            QelXsdParserSharedPart* parts = nullptr);

// A handle to a default record whose required nested records are left
// empty; null (an empty handle) when any step fails.
QelXsdHandle* ConstructWithoutParts(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator);

}  // namespace qel::xsdgen
