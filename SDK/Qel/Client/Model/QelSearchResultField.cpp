// Requested result fields.
#include "Model/QelSearchResultField.h"

#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchMembers.h"
#include "Model/Private/QelSearchRecordT.h"

namespace {

using qel::search::BuildString;
using qel::search::OwnMember;
using qel::search::SetMemberHandle;
using qel::search::StoreString;
using qel::search::WriteOwn;
using Vector = QelVector_QelSharedPtr_QelSearchResultField;
constexpr QelUint kHasOffset = 1u << 0;
constexpr QelUint kHasMax = 1u << 1;
constexpr QelUint kHasSubFields = 1u << 0;

}  // namespace

template <>
struct qel::search::SearchBody<QelSearchResultFieldAttributes> {
  static void Destroy(QelSearchResultFieldAttributes* body) { QelStringDestruct(&body->name); }
  static bool Copy(QelSearchResultFieldAttributes* body, const QelSearchResultFieldAttributes* source) {
    if (QelStringConstructCopy(&body->name, &source->name) == nullptr) return false;
    if (source->present & kHasOffset) body->offset = source->offset;
    if (source->present & kHasMax) body->max = source->max;
    body->present = source->present;
    return true;
  }
  static bool Clone(QelSearchResultFieldAttributes* body, const QelSearchResultFieldAttributes* source) {
    return Copy(body, source);
  }
  static bool Default(QelSearchResultFieldAttributes* body) {
    QelStringConstructDefault(&body->name, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchResultFieldContent>
    : qel::search::OptionalVectorBody<QelSearchResultFieldContent, QelVector_QelSharedPtr_QelSearchResultField,
                                      &QelSearchResultFieldContent::subFields, kHasSubFields,
                                      &QelVector_QelSharedPtr_QelSearchResultFieldDestruct,
                                      &QelVector_QelSharedPtr_QelSearchResultFieldConstructCopy,
                                      &QelVector_QelSharedPtr_QelSearchResultFieldConstructClone> {};

template <>
struct qel::search::SearchBody<QelSearchResultField>
    : qel::search::HandleMembersBody<QelSearchResultField, &QelSearchResultField::content,
                                     &QelSearchResultField::attributes> {
  static bool Default(QelSearchResultField* body) {
    if (QelSharedPtr_QelSearchResultFieldContentConstructDefault(&body->content, body->allocator) == nullptr)
      return false;
    if (QelSharedPtr_QelSearchResultFieldAttributesConstructDefault(&body->attributes, body->allocator) != nullptr)
      return true;
    Release(&body->content);
    return false;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchResultFieldAttributes)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchResultFieldAttributes)
QEL_SEARCH_HANDLE_DEFINE(QelSearchResultFieldContent)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchResultFieldContent)
QEL_SEARCH_HANDLE_DEFINE(QelSearchResultField)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchResultField)

namespace {

template <class Text>
QelSharedPtr_QelSearchResultFieldAttributes* BuildAttributes(QelSharedPtr_QelSearchResultFieldAttributes* attributes,
                                                             Text name, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchResultFieldAttributes)::Create(
      attributes, allocator,
      [=](QelSearchResultFieldAttributes* body) { return BuildString(&body->name, name, allocator); });
}

template <class Text>
QelSharedPtr_QelSearchResultField* BuildField(QelSharedPtr_QelSearchResultField* field, Text name,
                                              QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchResultField)::Create(field, allocator, [=](QelSearchResultField* body) {
    if (QelSearchResultFieldContentConstruct(&body->content, allocator) == nullptr) return false;
    if (BuildAttributes(&body->attributes, name, allocator) != nullptr) return true;
    QelSharedPtr_QelSearchResultFieldContentRelease(&body->content);
    return false;
  });
}

QelInt* StoreBit(QelSearchResultFieldAttributes* body, QelInt QelSearchResultFieldAttributes::*member, QelUint bit,
                 QelInt value) {
  body->present |= bit;
  body->*member = value;
  return &(body->*member);
}

}  // namespace

// ---------------------------------------------------------------- attributes

QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesConstruct(
    QelSharedPtr_QelSearchResultFieldAttributes* attributes, const char* name, QelAllocator* allocator) {
  return BuildAttributes(attributes, name, allocator);
}

QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesConstructString(
    QelSharedPtr_QelSearchResultFieldAttributes* attributes, const QelString* name, QelAllocator* allocator) {
  return BuildAttributes(attributes, name, allocator);
}

QelString* QelSearchResultFieldAttributesSetName(QelSharedPtr_QelSearchResultFieldAttributes* attributes,
                                                 const char* name) {
  return WriteOwn(attributes, [=](QelSearchResultFieldAttributes* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchResultFieldAttributesSetNameString(QelSharedPtr_QelSearchResultFieldAttributes* attributes,
                                                       const QelString* name) {
  return WriteOwn(attributes, [=](QelSearchResultFieldAttributes* body) { return StoreString(&body->name, name); });
}

QelInt* QelSearchResultFieldAttributesSetOffset(QelSharedPtr_QelSearchResultFieldAttributes* attributes, QelInt value) {
  return WriteOwn(attributes, [=](QelSearchResultFieldAttributes* body) {
    return StoreBit(body, &QelSearchResultFieldAttributes::offset, kHasOffset, value);
  });
}

QelInt* QelSearchResultFieldAttributesSetMax(QelSharedPtr_QelSearchResultFieldAttributes* attributes, QelInt value) {
  return WriteOwn(attributes, [=](QelSearchResultFieldAttributes* body) {
    return StoreBit(body, &QelSearchResultFieldAttributes::max, kHasMax, value);
  });
}

QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesClone(
    QelSharedPtr_QelSearchResultFieldAttributes* destination,
    const QelSharedPtr_QelSearchResultFieldAttributes* source) {
  return QEL_SEARCH_HANDLES_(QelSearchResultFieldAttributes)::Clone(destination, source);
}

QelAllocator* QelSearchResultFieldAttributesGetAllocator(
    const QelSharedPtr_QelSearchResultFieldAttributes* attributes) {
  return attributes->object->allocator;
}

const QelString* QelSearchResultFieldAttributesGetName(const QelSharedPtr_QelSearchResultFieldAttributes* attributes) {
  return &attributes->object->name;
}

const QelInt* QelSearchResultFieldAttributesGetOffset(const QelSharedPtr_QelSearchResultFieldAttributes* attributes) {
  const QelSearchResultFieldAttributes* body = attributes->object;
  return (body->present & kHasOffset) ? &body->offset : nullptr;
}

const QelInt* QelSearchResultFieldAttributesGetMax(const QelSharedPtr_QelSearchResultFieldAttributes* attributes) {
  const QelSearchResultFieldAttributes* body = attributes->object;
  return (body->present & kHasMax) ? &body->max : nullptr;
}

// ------------------------------------------------------------------- content

QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldContentConstruct(
    QelSharedPtr_QelSearchResultFieldContent* content, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchResultFieldContent)::ConstructDefault(content, allocator);
}

QelVector_QelSharedPtr_QelSearchResultField* QelSearchResultFieldContentSetSubFields(
    QelSharedPtr_QelSearchResultFieldContent* content, const Vector* subFields) {
  return WriteOwn(content, [=](QelSearchResultFieldContent* body) -> Vector* {
    if (body->present & kHasSubFields)
      return QelVector_QelSharedPtr_QelSearchResultFieldAssign(&body->subFields, subFields);
    if (QelVector_QelSharedPtr_QelSearchResultFieldConstructCopy(&body->subFields, subFields) == nullptr)
      return nullptr;
    body->present |= kHasSubFields;
    return &body->subFields;
  });
}

QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldContentClone(
    QelSharedPtr_QelSearchResultFieldContent* destination, const QelSharedPtr_QelSearchResultFieldContent* source) {
  return QEL_SEARCH_HANDLES_(QelSearchResultFieldContent)::Clone(destination, source);
}

QelAllocator* QelSearchResultFieldContentGetAllocator(const QelSharedPtr_QelSearchResultFieldContent* content) {
  return content->object->allocator;
}

const Vector* QelSearchResultFieldContentGetSubFields(const QelSharedPtr_QelSearchResultFieldContent* content) {
  const QelSearchResultFieldContent* body = content->object;
  return (body->present & kHasSubFields) ? &body->subFields : nullptr;
}

// -------------------------------------------------------------------- fields

QelSharedPtr_QelSearchResultField* QelSearchResultFieldConstruct(QelSharedPtr_QelSearchResultField* field,
                                                                 const char* name, QelAllocator* allocator) {
  return BuildField(field, name, allocator);
}

QelSharedPtr_QelSearchResultField* QelSearchResultFieldConstructString(QelSharedPtr_QelSearchResultField* field,
                                                                       const QelString* name, QelAllocator* allocator) {
  return BuildField(field, name, allocator);
}

QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldSetContent(
    QelSharedPtr_QelSearchResultField* field, const QelSharedPtr_QelSearchResultFieldContent* content) {
  return SetMemberHandle(field, &QelSearchResultField::content, content);
}

QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldSetAttributes(
    QelSharedPtr_QelSearchResultField* field, const QelSharedPtr_QelSearchResultFieldAttributes* attributes) {
  return SetMemberHandle(field, &QelSearchResultField::attributes, attributes);
}

Vector* QelSearchResultFieldSetSubFields(QelSharedPtr_QelSearchResultField* field, const Vector* subFields) {
  QelSharedPtr_QelSearchResultFieldContent* content = OwnMember(field, &QelSearchResultField::content);
  return content == nullptr ? nullptr : QelSearchResultFieldContentSetSubFields(content, subFields);
}

QelString* QelSearchResultFieldSetName(QelSharedPtr_QelSearchResultField* field, const char* name) {
  QelSharedPtr_QelSearchResultFieldAttributes* attributes = OwnMember(field, &QelSearchResultField::attributes);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelString* QelSearchResultFieldSetNameString(QelSharedPtr_QelSearchResultField* field, const QelString* name) {
  QelSharedPtr_QelSearchResultFieldAttributes* attributes = OwnMember(field, &QelSearchResultField::attributes);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelInt* QelSearchResultFieldSetOffset(QelSharedPtr_QelSearchResultField* field, QelInt value) {
  QelSharedPtr_QelSearchResultFieldAttributes* attributes = OwnMember(field, &QelSearchResultField::attributes);
  return attributes == nullptr ? nullptr : QelSearchResultFieldAttributesSetOffset(attributes, value);
}

QelInt* QelSearchResultFieldSetMax(QelSharedPtr_QelSearchResultField* field, QelInt value) {
  QelSharedPtr_QelSearchResultFieldAttributes* attributes = OwnMember(field, &QelSearchResultField::attributes);
  return attributes == nullptr ? nullptr : QelSearchResultFieldAttributesSetMax(attributes, value);
}

QelSharedPtr_QelSearchResultField* QelSearchResultFieldClone(QelSharedPtr_QelSearchResultField* destination,
                                                             const QelSharedPtr_QelSearchResultField* source) {
  return QEL_SEARCH_HANDLES_(QelSearchResultField)::Clone(destination, source);
}

QelAllocator* QelSearchResultFieldGetAllocator(const QelSharedPtr_QelSearchResultField* field) {
  return field->object->allocator;
}

const QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldGetContent(
    const QelSharedPtr_QelSearchResultField* field) {
  return &field->object->content;
}

const QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldGetAttributes(
    const QelSharedPtr_QelSearchResultField* field) {
  return &field->object->attributes;
}
