// Descriptions of the fields a directory knows.
#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchMembers.h"
#include "Model/Private/QelSearchRecordT.h"
#include "Model/QelSearchRecord.h"

namespace {

using qel::search::BuildString;
using qel::search::OwnMember;
using qel::search::SetMemberHandle;
using qel::search::StoreString;
using qel::search::WriteOwn;
using Attributes = QelSearchFieldDescriptionAttributes;
using AttributesHandle = QelSharedPtr_QelSearchFieldDescriptionAttributes;
using Description = QelSharedPtr_QelSearchFieldDescription;
using Children = QelVector_QelSharedPtr_QelSearchFieldDescription;
constexpr QelUint kHasIsBool = 1u << 0;
constexpr QelUint kHasMultivalue = 1u << 1;
constexpr QelUint kHasChildren = 1u << 0;

}  // namespace

template <>
struct qel::search::SearchBody<Attributes> {
  static void Destroy(Attributes* body) {
    QelStringDestruct(&body->desc);
    QelStringDestruct(&body->name);
  }
  static bool Copy(Attributes* body, const Attributes* source) {
    if (QelStringConstructCopy(&body->name, &source->name) == nullptr) return false;
    if (QelStringConstructCopy(&body->desc, &source->desc) == nullptr) {
      QelStringDestruct(&body->name);
      return false;
    }
    body->type = source->type;
    if (source->present & kHasIsBool) body->isBool = source->isBool;
    if (source->present & kHasMultivalue) body->multivalue = source->multivalue;
    body->present = source->present;
    return true;
  }
  static bool Clone(Attributes* body, const Attributes* source) { return Copy(body, source); }
  // The type stays as the enumeration's default construction leaves it.
  static bool Default(Attributes* body) {
    QelStringConstructDefault(&body->name, body->allocator);
    QelStringConstructDefault(&body->desc, body->allocator);
    QelSearchFieldDescriptionTypeConstructDefault(&body->type);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchFieldDescriptionContent>
    : qel::search::OptionalVectorBody<QelSearchFieldDescriptionContent,
                                      QelVector_QelSharedPtr_QelSearchFieldDescription,
                                      &QelSearchFieldDescriptionContent::children, kHasChildren,
                                      &QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct,
                                      &QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructCopy,
                                      &QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructClone> {};

template <>
struct qel::search::SearchBody<QelSearchFieldDescription>
    : qel::search::HandleMembersBody<QelSearchFieldDescription, &QelSearchFieldDescription::content,
                                     &QelSearchFieldDescription::attributes> {
  static bool Default(QelSearchFieldDescription* body) {
    if (QelSharedPtr_QelSearchFieldDescriptionContentConstructDefault(&body->content, body->allocator) == nullptr)
      return false;
    if (QelSharedPtr_QelSearchFieldDescriptionAttributesConstructDefault(&body->attributes, body->allocator) != nullptr)
      return true;
    Release(&body->content);
    return false;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldDescriptionAttributes)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldDescriptionAttributes)
QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldDescriptionContent)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldDescriptionContent)
QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldDescription)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldDescription)

namespace {

template <class Text>
AttributesHandle* BuildAttributes(AttributesHandle* attributes, Text name, Text desc,
                                  QelSearchFieldDescriptionType type, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescriptionAttributes)::Create(attributes, allocator, [=](Attributes* body) {
    if (!BuildString(&body->name, name, allocator)) return false;
    if (!BuildString(&body->desc, desc, allocator)) {
      QelStringDestruct(&body->name);
      return false;
    }
    body->type = type;
    return true;
  });
}

template <class Text>
Description* BuildDescription(Description* description, Text name, Text desc, QelSearchFieldDescriptionType type,
                              QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescription)::Create(
      description, allocator, [=](QelSearchFieldDescription* body) {
        if (QelSearchFieldDescriptionContentConstruct(&body->content, allocator) == nullptr) return false;
        if (BuildAttributes(&body->attributes, name, desc, type, allocator) != nullptr) return true;
        QelSharedPtr_QelSearchFieldDescriptionContentRelease(&body->content);
        return false;
      });
}

// Stores an optional flag and sets its presence bit.
QelBool* StoreFlag(Attributes* body, QelBool Attributes::*member, QelUint bit, QelBool value) {
  body->present |= bit;
  body->*member = value;
  return &(body->*member);
}

AttributesHandle* OwnAttributes(Description* description) {
  return OwnMember(description, &QelSearchFieldDescription::attributes);
}

}  // namespace

// ---------------------------------------------------------------- attributes

AttributesHandle* QelSearchFieldDescriptionAttributesConstruct(AttributesHandle* attributes, const char* name,
                                                               const char* desc, QelSearchFieldDescriptionType type,
                                                               QelAllocator* allocator) {
  return BuildAttributes(attributes, name, desc, type, allocator);
}

AttributesHandle* QelSearchFieldDescriptionAttributesConstructString(AttributesHandle* attributes,
                                                                     const QelString* name, const QelString* desc,
                                                                     QelSearchFieldDescriptionType type,
                                                                     QelAllocator* allocator) {
  return BuildAttributes(attributes, name, desc, type, allocator);
}

QelString* QelSearchFieldDescriptionAttributesSetName(AttributesHandle* attributes, const char* name) {
  return WriteOwn(attributes, [=](Attributes* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchFieldDescriptionAttributesSetNameString(AttributesHandle* attributes, const QelString* name) {
  return WriteOwn(attributes, [=](Attributes* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchFieldDescriptionAttributesSetDesc(AttributesHandle* attributes, const char* desc) {
  return WriteOwn(attributes, [=](Attributes* body) { return StoreString(&body->desc, desc); });
}

QelString* QelSearchFieldDescriptionAttributesSetDescString(AttributesHandle* attributes, const QelString* desc) {
  return WriteOwn(attributes, [=](Attributes* body) { return StoreString(&body->desc, desc); });
}

QelSearchFieldDescriptionType* QelSearchFieldDescriptionAttributesSetType(AttributesHandle* attributes,
                                                                          QelSearchFieldDescriptionType type) {
  return WriteOwn(attributes, [=](Attributes* body) {
    body->type = type;
    return &body->type;
  });
}

QelBool* QelSearchFieldDescriptionAttributesSetIsBool(AttributesHandle* attributes, QelBool value) {
  return WriteOwn(attributes,
                  [=](Attributes* body) { return StoreFlag(body, &Attributes::isBool, kHasIsBool, value); });
}

QelBool* QelSearchFieldDescriptionAttributesSetMultivalue(AttributesHandle* attributes, QelBool value) {
  return WriteOwn(attributes,
                  [=](Attributes* body) { return StoreFlag(body, &Attributes::multivalue, kHasMultivalue, value); });
}

AttributesHandle* QelSearchFieldDescriptionAttributesClone(AttributesHandle* destination,
                                                           const AttributesHandle* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescriptionAttributes)::Clone(destination, source);
}

QelAllocator* QelSearchFieldDescriptionAttributesGetAllocator(const AttributesHandle* attributes) {
  return attributes->object->allocator;
}

const QelString* QelSearchFieldDescriptionAttributesGetName(const AttributesHandle* attributes) {
  return &attributes->object->name;
}

const QelString* QelSearchFieldDescriptionAttributesGetDesc(const AttributesHandle* attributes) {
  return &attributes->object->desc;
}

const QelSearchFieldDescriptionType* QelSearchFieldDescriptionAttributesGetType(const AttributesHandle* attributes) {
  return &attributes->object->type;
}

const QelBool* QelSearchFieldDescriptionAttributesGetIsBool(const AttributesHandle* attributes) {
  const Attributes* body = attributes->object;
  return (body->present & kHasIsBool) ? &body->isBool : nullptr;
}

const QelBool* QelSearchFieldDescriptionAttributesGetMultivalue(const AttributesHandle* attributes) {
  const Attributes* body = attributes->object;
  return (body->present & kHasMultivalue) ? &body->multivalue : nullptr;
}

// ------------------------------------------------------------------- content

QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionContentConstruct(
    QelSharedPtr_QelSearchFieldDescriptionContent* content, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescriptionContent)::ConstructDefault(content, allocator);
}

Children* QelSearchFieldDescriptionContentSetChildren(QelSharedPtr_QelSearchFieldDescriptionContent* content,
                                                      const Children* children) {
  return WriteOwn(content, [=](QelSearchFieldDescriptionContent* body) -> Children* {
    if (body->present & kHasChildren)
      return QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&body->children, children);
    if (QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructCopy(&body->children, children) == nullptr)
      return nullptr;
    body->present |= kHasChildren;
    return &body->children;
  });
}

QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionContentClone(
    QelSharedPtr_QelSearchFieldDescriptionContent* destination,
    const QelSharedPtr_QelSearchFieldDescriptionContent* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescriptionContent)::Clone(destination, source);
}

QelAllocator* QelSearchFieldDescriptionContentGetAllocator(
    const QelSharedPtr_QelSearchFieldDescriptionContent* content) {
  return content->object->allocator;
}

const Children* QelSearchFieldDescriptionContentGetChildren(
    const QelSharedPtr_QelSearchFieldDescriptionContent* content) {
  const QelSearchFieldDescriptionContent* body = content->object;
  return (body->present & kHasChildren) ? &body->children : nullptr;
}

// -------------------------------------------------------------- descriptions

Description* QelSearchFieldDescriptionConstruct(Description* description, const char* name, const char* desc,
                                                QelSearchFieldDescriptionType type, QelAllocator* allocator) {
  return BuildDescription(description, name, desc, type, allocator);
}

Description* QelSearchFieldDescriptionConstructString(Description* description, const QelString* name,
                                                      const QelString* desc, QelSearchFieldDescriptionType type,
                                                      QelAllocator* allocator) {
  return BuildDescription(description, name, desc, type, allocator);
}

QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionSetContent(
    Description* description, const QelSharedPtr_QelSearchFieldDescriptionContent* content) {
  return SetMemberHandle(description, &QelSearchFieldDescription::content, content);
}

AttributesHandle* QelSearchFieldDescriptionSetAttributes(Description* description, const AttributesHandle* attributes) {
  return SetMemberHandle(description, &QelSearchFieldDescription::attributes, attributes);
}

Children* QelSearchFieldDescriptionSetChildren(Description* description, const Children* children) {
  QelSharedPtr_QelSearchFieldDescriptionContent* content = OwnMember(description, &QelSearchFieldDescription::content);
  return content == nullptr ? nullptr : QelSearchFieldDescriptionContentSetChildren(content, children);
}

QelString* QelSearchFieldDescriptionSetName(Description* description, const char* name) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelString* QelSearchFieldDescriptionSetNameString(Description* description, const QelString* name) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelString* QelSearchFieldDescriptionSetDesc(Description* description, const char* desc) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->desc, desc);
}

QelString* QelSearchFieldDescriptionSetDescString(Description* description, const QelString* desc) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->desc, desc);
}

QelSearchFieldDescriptionType* QelSearchFieldDescriptionSetType(Description* description,
                                                                QelSearchFieldDescriptionType type) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : QelSearchFieldDescriptionAttributesSetType(attributes, type);
}

QelBool* QelSearchFieldDescriptionSetIsBool(Description* description, QelBool value) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : QelSearchFieldDescriptionAttributesSetIsBool(attributes, value);
}

QelBool* QelSearchFieldDescriptionSetMultivalue(Description* description, QelBool value) {
  AttributesHandle* attributes = OwnAttributes(description);
  return attributes == nullptr ? nullptr : QelSearchFieldDescriptionAttributesSetMultivalue(attributes, value);
}

Description* QelSearchFieldDescriptionClone(Description* destination, const Description* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldDescription)::Clone(destination, source);
}

QelAllocator* QelSearchFieldDescriptionGetAllocator(const Description* description) {
  return description->object->allocator;
}

const QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionGetContent(
    const Description* description) {
  return &description->object->content;
}

const AttributesHandle* QelSearchFieldDescriptionGetAttributes(const Description* description) {
  return &description->object->attributes;
}
