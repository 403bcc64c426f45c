// Result records: named fields whose value is a list of strings or of nested
// records.
#include "Model/QelSearchRecord.h"

#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchMembers.h"
#include "Model/Private/QelSearchRecordT.h"

namespace {

using qel::search::BuildString;
using qel::search::OwnMember;
using qel::search::SetMemberHandle;
using qel::search::StoreString;
using qel::search::WriteOwn;
using FieldAttributes = QelSearchRecordFieldAttributes;
using FieldAttributesHandle = QelSharedPtr_QelSearchRecordFieldAttributes;
using Records = QelVector_QelSharedPtr_QelSearchRecord;
using Fields = QelVector_QelSharedPtr_QelSearchRecordField;
constexpr QelUint kHasCount = 1u << 0;
constexpr QelUint kHasValue = 1u << 0;

void DestroyItemsMember(QelSearchResultItems* body) {
  if (body->kind == QEL_SEARCHRESULTITEMS_Simple) QelVector_QelStringDestruct(&body->member.simple);
  if (body->kind == QEL_SEARCHRESULTITEMS_Records)
    QelVector_QelSharedPtr_QelSearchRecordDestruct(&body->member.records);
}

}  // namespace

template <>
struct qel::search::SearchBody<FieldAttributes> {
  static void Destroy(FieldAttributes* body) { QelStringDestruct(&body->name); }
  static bool Copy(FieldAttributes* body, const FieldAttributes* source) {
    if (QelStringConstructCopy(&body->name, &source->name) == nullptr) return false;
    if (source->present & kHasCount) body->count = source->count;
    body->present = source->present;
    return true;
  }
  static bool Clone(FieldAttributes* body, const FieldAttributes* source) { return Copy(body, source); }
  static bool Default(FieldAttributes* body) {
    QelStringConstructDefault(&body->name, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchResultItems> {
  static void Destroy(QelSearchResultItems* body) { DestroyItemsMember(body); }
  // Strings are copied, record handles shared.
  static bool Copy(QelSearchResultItems* body, const QelSearchResultItems* source) {
    body->kind = source->kind;
    if (source->kind == QEL_SEARCHRESULTITEMS_Simple)
      return QelVector_QelStringConstructCopy(&body->member.simple, &source->member.simple) != nullptr;
    if (source->kind == QEL_SEARCHRESULTITEMS_Records)
      return QelVector_QelSharedPtr_QelSearchRecordConstructCopy(&body->member.records, &source->member.records) !=
             nullptr;
    return true;
  }
  static bool Clone(QelSearchResultItems* body, const QelSearchResultItems* source) {
    body->kind = source->kind;
    if (source->kind == QEL_SEARCHRESULTITEMS_Simple)
      return QelVector_QelStringConstructCopy(&body->member.simple, &source->member.simple) != nullptr;
    if (source->kind == QEL_SEARCHRESULTITEMS_Records)
      return QelVector_QelSharedPtr_QelSearchRecordConstructClone(&body->member.records, &source->member.records) !=
             nullptr;
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchRecordField> {
  static void Destroy(QelSearchRecordField* body) {
    if (body->present & kHasValue) Release(&body->value);
    Release(&body->attributes);
  }
  static bool Copy(QelSearchRecordField* body, const QelSearchRecordField* source) {
    if (source->present & kHasValue) Share(&body->value, &source->value);
    Share(&body->attributes, &source->attributes);
    body->present = source->present;
    return true;
  }
  static bool Clone(QelSearchRecordField* body, const QelSearchRecordField* source) {
    const bool hasValue = source->present & kHasValue;
    if (hasValue && !DeepCopy(&body->value, &source->value)) return false;
    if (!DeepCopy(&body->attributes, &source->attributes)) {
      if (hasValue) Release(&body->value);
      return false;
    }
    body->present = source->present;
    return true;
  }
  static bool Default(QelSearchRecordField* body) {
    return QelSharedPtr_QelSearchRecordFieldAttributesConstructDefault(&body->attributes, body->allocator) != nullptr;
  }
};

template <>
struct qel::search::SearchBody<QelSearchRecordContent> {
  static void Destroy(QelSearchRecordContent* body) {
    QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&body->fields);
  }
  static bool Copy(QelSearchRecordContent* body, const QelSearchRecordContent* source) {
    return QelVector_QelSharedPtr_QelSearchRecordFieldConstructCopy(&body->fields, &source->fields) != nullptr;
  }
  static bool Clone(QelSearchRecordContent* body, const QelSearchRecordContent* source) {
    return QelVector_QelSharedPtr_QelSearchRecordFieldConstructClone(&body->fields, &source->fields) != nullptr;
  }
  static bool Default(QelSearchRecordContent* body) {
    QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&body->fields, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchRecord>
    : qel::search::HandleMembersBody<QelSearchRecord, &QelSearchRecord::content> {
  static bool Default(QelSearchRecord* body) {
    return QelSharedPtr_QelSearchRecordContentConstructDefault(&body->content, body->allocator) != nullptr;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchRecordFieldAttributes)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchRecordFieldAttributes)
QEL_SEARCH_HANDLE_DEFINE(QelSearchResultItems)
QEL_SEARCH_HANDLE_DEFINE(QelSearchRecordField)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchRecordField)
QEL_SEARCH_HANDLE_DEFINE(QelSearchRecordContent)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchRecordContent)
QEL_SEARCH_HANDLE_DEFINE(QelSearchRecord)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchRecord)

namespace {

template <class Text>
FieldAttributesHandle* BuildFieldAttributes(FieldAttributesHandle* attributes, Text name, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordFieldAttributes)::Create(
      attributes, allocator, [=](FieldAttributes* body) { return BuildString(&body->name, name, allocator); });
}

template <class Text>
QelSharedPtr_QelSearchRecordField* BuildField(QelSharedPtr_QelSearchRecordField* field, Text name,
                                              QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordField)::Create(field, allocator, [=](QelSearchRecordField* body) {
    return BuildFieldAttributes(&body->attributes, name, allocator) != nullptr;
  });
}

// Kind `kind` with the member that `build` constructs.
template <class Build>
QelSharedPtr_QelSearchResultItems* BuildItems(QelSharedPtr_QelSearchResultItems* items, QelInt kind,
                                              QelAllocator* allocator, Build&& build) {
  return QEL_SEARCH_HANDLES_(QelSearchResultItems)::Create(items, allocator, [&](QelSearchResultItems* body) {
    body->kind = kind;
    return build(body);
  });
}

// The new member is copied before the old one goes, so that a member passed
// in from the same body stays readable and a failed copy loses nothing.
template <class Member, class Union, class Copy>
Member* ReplaceItems(QelSharedPtr_QelSearchResultItems* items, QelInt kind, Member Union::*slot, Copy copy) {
  return WriteOwn(items, [=](QelSearchResultItems* body) -> Member* {
    Union fresh;
    if (!copy(&(fresh.*slot))) return nullptr;
    DestroyItemsMember(body);
    body->member = fresh;
    body->kind = kind;
    return &(body->member.*slot);
  });
}

FieldAttributesHandle* OwnFieldAttributes(QelSharedPtr_QelSearchRecordField* field) {
  return OwnMember(field, &QelSearchRecordField::attributes);
}

}  // namespace

// ---------------------------------------------------------------- attributes

FieldAttributesHandle* QelSearchRecordFieldAttributesConstruct(FieldAttributesHandle* attributes, const char* name,
                                                               QelAllocator* allocator) {
  return BuildFieldAttributes(attributes, name, allocator);
}

FieldAttributesHandle* QelSearchRecordFieldAttributesConstructString(FieldAttributesHandle* attributes,
                                                                     const QelString* name, QelAllocator* allocator) {
  return BuildFieldAttributes(attributes, name, allocator);
}

QelString* QelSearchRecordFieldAttributesSetName(FieldAttributesHandle* attributes, const char* name) {
  return WriteOwn(attributes, [=](FieldAttributes* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchRecordFieldAttributesSetNameString(FieldAttributesHandle* attributes, const QelString* name) {
  return WriteOwn(attributes, [=](FieldAttributes* body) { return StoreString(&body->name, name); });
}

QelInt* QelSearchRecordFieldAttributesSetCount(FieldAttributesHandle* attributes, QelInt value) {
  return WriteOwn(attributes, [=](FieldAttributes* body) {
    body->present |= kHasCount;
    body->count = value;
    return &body->count;
  });
}

FieldAttributesHandle* QelSearchRecordFieldAttributesClone(FieldAttributesHandle* destination,
                                                           const FieldAttributesHandle* source) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordFieldAttributes)::Clone(destination, source);
}

QelAllocator* QelSearchRecordFieldAttributesGetAllocator(const FieldAttributesHandle* attributes) {
  return attributes->object->allocator;
}

const QelString* QelSearchRecordFieldAttributesGetName(const FieldAttributesHandle* attributes) {
  return &attributes->object->name;
}

const QelInt* QelSearchRecordFieldAttributesGetCount(const FieldAttributesHandle* attributes) {
  const FieldAttributes* body = attributes->object;
  return (body->present & kHasCount) ? &body->count : nullptr;
}

// -------------------------------------------------------------- result items

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstruct(QelSharedPtr_QelSearchResultItems* items,
                                                                 QelAllocator* allocator) {
  return BuildItems(items, QEL_SEARCHRESULTITEMS_None, allocator, [](QelSearchResultItems*) { return true; });
}

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructSimple(QelSharedPtr_QelSearchResultItems* items,
                                                                       const QelVector_QelString* strings,
                                                                       QelAllocator* allocator) {
  return BuildItems(items, QEL_SEARCHRESULTITEMS_Simple, allocator, [=](QelSearchResultItems* body) {
    return QelVector_QelStringConstructCopy(&body->member.simple, strings) != nullptr;
  });
}

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructSimpleString(QelSharedPtr_QelSearchResultItems* items,
                                                                             const QelString* value,
                                                                             QelAllocator* allocator) {
  QelString text;
  if (!BuildString(&text, value, allocator)) {
    QEL_SEARCH_HANDLES_(QelSearchResultItems)::Clear(items);
    return nullptr;
  }
  QelVector_QelString strings;
  QelVector_QelStringConstructDefault(&strings, allocator);
  QelSharedPtr_QelSearchResultItems* built = QelVector_QelStringPushBack(&strings, &text)
                                                 ? QelSearchResultItemsConstructSimple(items, &strings, allocator)
                                                 : nullptr;
  if (built == nullptr) QEL_SEARCH_HANDLES_(QelSearchResultItems)::Clear(items);
  QelVector_QelStringDestruct(&strings);
  QelStringDestruct(&text);
  return built;
}

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructRecords(QelSharedPtr_QelSearchResultItems* items,
                                                                        const Records* records,
                                                                        QelAllocator* allocator) {
  return BuildItems(items, QEL_SEARCHRESULTITEMS_Records, allocator, [=](QelSearchResultItems* body) {
    return QelVector_QelSharedPtr_QelSearchRecordConstructCopy(&body->member.records, records) != nullptr;
  });
}

QelInt QelSearchResultItemsGetKind(const QelSharedPtr_QelSearchResultItems* items) { return items->object->kind; }

QelVector_QelString* QelSearchResultItemsSetSimple(QelSharedPtr_QelSearchResultItems* items,
                                                   const QelVector_QelString* strings) {
  using Member = decltype(QelSearchResultItems::member);
  return ReplaceItems(items, QEL_SEARCHRESULTITEMS_Simple, &Member::simple, [=](QelVector_QelString* fresh) {
    return QelVector_QelStringConstructCopy(fresh, strings) != nullptr;
  });
}

Records* QelSearchResultItemsSetRecords(QelSharedPtr_QelSearchResultItems* items, const Records* records) {
  using Member = decltype(QelSearchResultItems::member);
  return ReplaceItems(items, QEL_SEARCHRESULTITEMS_Records, &Member::records, [=](Records* fresh) {
    return QelVector_QelSharedPtr_QelSearchRecordConstructCopy(fresh, records) != nullptr;
  });
}

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsClone(QelSharedPtr_QelSearchResultItems* destination,
                                                             const QelSharedPtr_QelSearchResultItems* source) {
  return QEL_SEARCH_HANDLES_(QelSearchResultItems)::Clone(destination, source);
}

QelAllocator* QelSearchResultItemsGetAllocator(const QelSharedPtr_QelSearchResultItems* items) {
  return items->object->allocator;
}

const char* QelSearchResultItemsGetKindName(QelInt kind) {
  if (kind == QEL_SEARCHRESULTITEMS_Simple) return "simple";
  if (kind == QEL_SEARCHRESULTITEMS_Records) return "records";
  return "Unknown enum";
}

const QelVector_QelString* QelSearchResultItemsGetSimple(const QelSharedPtr_QelSearchResultItems* items) {
  const QelSearchResultItems* body = items->object;
  return body->kind == QEL_SEARCHRESULTITEMS_Simple ? &body->member.simple : nullptr;
}

const Records* QelSearchResultItemsGetRecords(const QelSharedPtr_QelSearchResultItems* items) {
  const QelSearchResultItems* body = items->object;
  return body->kind == QEL_SEARCHRESULTITEMS_Records ? &body->member.records : nullptr;
}

// ------------------------------------------------------------- record fields

QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldConstruct(QelSharedPtr_QelSearchRecordField* field,
                                                                 const char* name, QelAllocator* allocator) {
  return BuildField(field, name, allocator);
}

QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldConstructString(QelSharedPtr_QelSearchRecordField* field,
                                                                       const QelString* name, QelAllocator* allocator) {
  return BuildField(field, name, allocator);
}

QelSharedPtr_QelSearchResultItems* QelSearchRecordFieldSetValue(QelSharedPtr_QelSearchRecordField* field,
                                                                const QelSharedPtr_QelSearchResultItems* items) {
  return WriteOwn(field, [=](QelSearchRecordField* body) {
    if (body->present & kHasValue) return QelSharedPtr_QelSearchResultItemsAssign(&body->value, items);
    body->present |= kHasValue;
    return QelSharedPtr_QelSearchResultItemsConstructCopy(&body->value, items);
  });
}

FieldAttributesHandle* QelSearchRecordFieldSetAttributes(QelSharedPtr_QelSearchRecordField* field,
                                                         const FieldAttributesHandle* attributes) {
  return SetMemberHandle(field, &QelSearchRecordField::attributes, attributes);
}

QelString* QelSearchRecordFieldSetName(QelSharedPtr_QelSearchRecordField* field, const char* name) {
  FieldAttributesHandle* attributes = OwnFieldAttributes(field);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelString* QelSearchRecordFieldSetNameString(QelSharedPtr_QelSearchRecordField* field, const QelString* name) {
  FieldAttributesHandle* attributes = OwnFieldAttributes(field);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelInt* QelSearchRecordFieldSetCount(QelSharedPtr_QelSearchRecordField* field, QelInt value) {
  FieldAttributesHandle* attributes = OwnFieldAttributes(field);
  return attributes == nullptr ? nullptr : QelSearchRecordFieldAttributesSetCount(attributes, value);
}

QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldClone(QelSharedPtr_QelSearchRecordField* destination,
                                                             const QelSharedPtr_QelSearchRecordField* source) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordField)::Clone(destination, source);
}

QelAllocator* QelSearchRecordFieldGetAllocator(const QelSharedPtr_QelSearchRecordField* field) {
  return field->object->allocator;
}

const QelSharedPtr_QelSearchResultItems* QelSearchRecordFieldGetValue(const QelSharedPtr_QelSearchRecordField* field) {
  const QelSearchRecordField* body = field->object;
  return (body->present & kHasValue) ? &body->value : nullptr;
}

const FieldAttributesHandle* QelSearchRecordFieldGetAttributes(const QelSharedPtr_QelSearchRecordField* field) {
  return &field->object->attributes;
}

// ------------------------------------------------------------------- records

QelSharedPtr_QelSearchRecordContent* QelSearchRecordContentConstruct(QelSharedPtr_QelSearchRecordContent* content,
                                                                     const Fields* fields, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordContent)::Create(content, allocator, [=](QelSearchRecordContent* body) {
    return QelVector_QelSharedPtr_QelSearchRecordFieldConstructCopy(&body->fields, fields) != nullptr;
  });
}

Fields* QelSearchRecordContentSetFields(QelSharedPtr_QelSearchRecordContent* content, const Fields* fields) {
  return WriteOwn(content, [=](QelSearchRecordContent* body) {
    return QelVector_QelSharedPtr_QelSearchRecordFieldAssign(&body->fields, fields);
  });
}

QelSharedPtr_QelSearchRecordContent* QelSearchRecordContentClone(QelSharedPtr_QelSearchRecordContent* destination,
                                                                 const QelSharedPtr_QelSearchRecordContent* source) {
  return QEL_SEARCH_HANDLES_(QelSearchRecordContent)::Clone(destination, source);
}

QelAllocator* QelSearchRecordContentGetAllocator(const QelSharedPtr_QelSearchRecordContent* content) {
  return content->object->allocator;
}

const Fields* QelSearchRecordContentGetFields(const QelSharedPtr_QelSearchRecordContent* content) {
  return &content->object->fields;
}

QelSharedPtr_QelSearchRecord* QelSearchRecordConstruct(QelSharedPtr_QelSearchRecord* record, const Fields* fields,
                                                       QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchRecord)::Create(record, allocator, [=](QelSearchRecord* body) {
    return QelSearchRecordContentConstruct(&body->content, fields, allocator) != nullptr;
  });
}

QelSharedPtr_QelSearchRecordContent* QelSearchRecordSetContent(QelSharedPtr_QelSearchRecord* record,
                                                               const QelSharedPtr_QelSearchRecordContent* content) {
  return SetMemberHandle(record, &QelSearchRecord::content, content);
}

Fields* QelSearchRecordSetFields(QelSharedPtr_QelSearchRecord* record, const Fields* fields) {
  QelSharedPtr_QelSearchRecordContent* content = OwnMember(record, &QelSearchRecord::content);
  return content == nullptr ? nullptr
                            : QelVector_QelSharedPtr_QelSearchRecordFieldAssign(&content->object->fields, fields);
}

QelSharedPtr_QelSearchRecord* QelSearchRecordClone(QelSharedPtr_QelSearchRecord* destination,
                                                   const QelSharedPtr_QelSearchRecord* source) {
  return QEL_SEARCH_HANDLES_(QelSearchRecord)::Clone(destination, source);
}

QelAllocator* QelSearchRecordGetAllocator(const QelSharedPtr_QelSearchRecord* record) {
  return record->object->allocator;
}

const QelSharedPtr_QelSearchRecordContent* QelSearchRecordGetContent(const QelSharedPtr_QelSearchRecord* record) {
  return &record->object->content;
}
