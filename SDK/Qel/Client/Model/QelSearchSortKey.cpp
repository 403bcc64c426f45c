// Field references and sort keys.
#include "Model/QelSearchSortKey.h"

#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchMembers.h"
#include "Model/Private/QelSearchRecordT.h"

#include <type_traits>

namespace {

using qel::search::BuildString;
using qel::search::OwnMember;
using qel::search::SetMemberHandle;
using qel::search::StoreString;
using qel::search::WriteOwn;
constexpr QelUint kHasSubField = 1u << 0;
constexpr QelUint kHasDirection = 1u << 0;

}  // namespace

template <>
struct qel::search::SearchBody<QelSearchFieldRefAttributes> {
  static void Destroy(QelSearchFieldRefAttributes* body) { QelStringDestruct(&body->name); }
  static bool Copy(QelSearchFieldRefAttributes* body, const QelSearchFieldRefAttributes* source) {
    return QelStringConstructCopy(&body->name, &source->name) != nullptr;
  }
  static bool Clone(QelSearchFieldRefAttributes* body, const QelSearchFieldRefAttributes* source) {
    return Copy(body, source);
  }
  static bool Default(QelSearchFieldRefAttributes* body) {
    QelStringConstructDefault(&body->name, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchFieldRefContent> {
  static void Destroy(QelSearchFieldRefContent* body) {
    if (body->present & kHasSubField) Release(&body->subField);
  }
  static bool Copy(QelSearchFieldRefContent* body, const QelSearchFieldRefContent* source) {
    if (source->present & kHasSubField) Share(&body->subField, &source->subField);
    body->present = source->present;
    return true;
  }
  static bool Clone(QelSearchFieldRefContent* body, const QelSearchFieldRefContent* source) {
    if ((source->present & kHasSubField) && !DeepCopy(&body->subField, &source->subField)) return false;
    body->present = source->present;
    return true;
  }
  static bool Default(QelSearchFieldRefContent*) { return true; }
};

template <>
struct qel::search::SearchBody<QelSearchFieldRef>
    : qel::search::HandleMembersBody<QelSearchFieldRef, &QelSearchFieldRef::content, &QelSearchFieldRef::attributes> {
  static bool Default(QelSearchFieldRef* body) {
    if (QelSharedPtr_QelSearchFieldRefContentConstructDefault(&body->content, body->allocator) == nullptr) return false;
    if (QelSharedPtr_QelSearchFieldRefAttributesConstructDefault(&body->attributes, body->allocator) != nullptr)
      return true;
    Release(&body->content);
    return false;
  }
};

template <>
struct qel::search::SearchBody<QelSearchSortKeyContent>
    : qel::search::HandleMembersBody<QelSearchSortKeyContent, &QelSearchSortKeyContent::field> {
  static bool Default(QelSearchSortKeyContent* body) {
    return QelSharedPtr_QelSearchFieldRefConstructDefault(&body->field, body->allocator) != nullptr;
  }
};

template <>
struct qel::search::SearchBody<QelSearchSortKeyAttributes> {
  static void Destroy(QelSearchSortKeyAttributes*) {}
  static bool Copy(QelSearchSortKeyAttributes* body, const QelSearchSortKeyAttributes* source) {
    if (source->present & kHasDirection) body->direction = source->direction;
    body->present = source->present;
    return true;
  }
  static bool Clone(QelSearchSortKeyAttributes* body, const QelSearchSortKeyAttributes* source) {
    return Copy(body, source);
  }
  static bool Default(QelSearchSortKeyAttributes*) { return true; }
};

template <>
struct qel::search::SearchBody<QelSearchSortKey>
    : qel::search::HandleMembersBody<QelSearchSortKey, &QelSearchSortKey::content, &QelSearchSortKey::attributes> {
  static bool Default(QelSearchSortKey* body) {
    if (QelSharedPtr_QelSearchSortKeyContentConstructDefault(&body->content, body->allocator) == nullptr) return false;
    if (QelSharedPtr_QelSearchSortKeyAttributesConstructDefault(&body->attributes, body->allocator) != nullptr)
      return true;
    Release(&body->content);
    return false;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldRefAttributes)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldRefAttributes)
QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldRefContent)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldRefContent)
QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldRef)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldRef)
QEL_SEARCH_HANDLE_DEFINE(QelSearchSortKeyContent)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchSortKeyContent)
QEL_SEARCH_HANDLE_DEFINE(QelSearchSortKeyAttributes)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchSortKeyAttributes)
QEL_SEARCH_HANDLE_DEFINE(QelSearchSortKey)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchSortKey)

// ------------------------------------------------------ field-ref attributes

namespace {

template <class Text>
QelSharedPtr_QelSearchFieldRefAttributes* BuildAttributes(QelSharedPtr_QelSearchFieldRefAttributes* attributes,
                                                          Text name, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRefAttributes)::Create(
      attributes, allocator,
      [=](QelSearchFieldRefAttributes* body) { return BuildString(&body->name, name, allocator); });
}

// A new content without sub-field and new attributes holding `name`.
template <class Text>
QelSharedPtr_QelSearchFieldRef* BuildFieldRef(QelSharedPtr_QelSearchFieldRef* fieldRef, Text name,
                                              QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRef)::Create(fieldRef, allocator, [=](QelSearchFieldRef* body) {
    if (QelSearchFieldRefContentConstruct(&body->content, allocator) == nullptr) return false;
    if (BuildAttributes(&body->attributes, name, allocator) != nullptr) return true;
    QelSharedPtr_QelSearchFieldRefContentRelease(&body->content);
    return false;
  });
}

}  // namespace

QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesConstruct(
    QelSharedPtr_QelSearchFieldRefAttributes* attributes, const char* name, QelAllocator* allocator) {
  return BuildAttributes(attributes, name, allocator);
}

QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesConstructString(
    QelSharedPtr_QelSearchFieldRefAttributes* attributes, const QelString* name, QelAllocator* allocator) {
  return BuildAttributes(attributes, name, allocator);
}

QelString* QelSearchFieldRefAttributesSetName(QelSharedPtr_QelSearchFieldRefAttributes* attributes, const char* name) {
  return WriteOwn(attributes, [=](QelSearchFieldRefAttributes* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchFieldRefAttributesSetNameString(QelSharedPtr_QelSearchFieldRefAttributes* attributes,
                                                    const QelString* name) {
  return WriteOwn(attributes, [=](QelSearchFieldRefAttributes* body) { return StoreString(&body->name, name); });
}

QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesClone(
    QelSharedPtr_QelSearchFieldRefAttributes* destination, const QelSharedPtr_QelSearchFieldRefAttributes* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRefAttributes)::Clone(destination, source);
}

QelAllocator* QelSearchFieldRefAttributesGetAllocator(const QelSharedPtr_QelSearchFieldRefAttributes* attributes) {
  return attributes->object->allocator;
}

const QelString* QelSearchFieldRefAttributesGetName(const QelSharedPtr_QelSearchFieldRefAttributes* attributes) {
  return &attributes->object->name;
}

// --------------------------------------------------------- field-ref content

QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefContentConstruct(QelSharedPtr_QelSearchFieldRefContent* content,
                                                                         QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRefContent)::ConstructDefault(content, allocator);
}

QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefContentSetSubField(QelSharedPtr_QelSearchFieldRefContent* content,
                                                                    const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  return WriteOwn(content, [=](QelSearchFieldRefContent* body) {
    if (body->present & kHasSubField) return QelSharedPtr_QelSearchFieldRefAssign(&body->subField, fieldRef);
    body->present |= kHasSubField;
    return QelSharedPtr_QelSearchFieldRefConstructCopy(&body->subField, fieldRef);
  });
}

QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefContentClone(
    QelSharedPtr_QelSearchFieldRefContent* destination, const QelSharedPtr_QelSearchFieldRefContent* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRefContent)::Clone(destination, source);
}

QelAllocator* QelSearchFieldRefContentGetAllocator(const QelSharedPtr_QelSearchFieldRefContent* content) {
  return content->object->allocator;
}

const QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefContentGetSubField(
    const QelSharedPtr_QelSearchFieldRefContent* content) {
  const QelSearchFieldRefContent* body = content->object;
  return (body->present & kHasSubField) ? &body->subField : nullptr;
}

// ---------------------------------------------------------- field references

QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefConstruct(QelSharedPtr_QelSearchFieldRef* fieldRef, const char* name,
                                                           QelAllocator* allocator) {
  return BuildFieldRef(fieldRef, name, allocator);
}

QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefConstructString(QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                                 const QelString* name, QelAllocator* allocator) {
  return BuildFieldRef(fieldRef, name, allocator);
}

QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefSetContent(
    QelSharedPtr_QelSearchFieldRef* fieldRef, const QelSharedPtr_QelSearchFieldRefContent* content) {
  return SetMemberHandle(fieldRef, &QelSearchFieldRef::content, content);
}

QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefSetAttributes(
    QelSharedPtr_QelSearchFieldRef* fieldRef, const QelSharedPtr_QelSearchFieldRefAttributes* attributes) {
  return SetMemberHandle(fieldRef, &QelSearchFieldRef::attributes, attributes);
}

QelBool QelSearchFieldRefSetSubField(QelSharedPtr_QelSearchFieldRef* fieldRef,
                                     const QelSharedPtr_QelSearchFieldRef* subField) {
  QelSharedPtr_QelSearchFieldRefContent* content = OwnMember(fieldRef, &QelSearchFieldRef::content);
  return content != nullptr && QelSearchFieldRefContentSetSubField(content, subField) != nullptr;
}

QelString* QelSearchFieldRefSetName(QelSharedPtr_QelSearchFieldRef* fieldRef, const char* name) {
  QelSharedPtr_QelSearchFieldRefAttributes* attributes = OwnMember(fieldRef, &QelSearchFieldRef::attributes);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelString* QelSearchFieldRefSetNameString(QelSharedPtr_QelSearchFieldRef* fieldRef, const QelString* name) {
  QelSharedPtr_QelSearchFieldRefAttributes* attributes = OwnMember(fieldRef, &QelSearchFieldRef::attributes);
  return attributes == nullptr ? nullptr : StoreString(&attributes->object->name, name);
}

QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefClone(QelSharedPtr_QelSearchFieldRef* destination,
                                                       const QelSharedPtr_QelSearchFieldRef* source) {
  return QEL_SEARCH_HANDLES_(QelSearchFieldRef)::Clone(destination, source);
}

QelAllocator* QelSearchFieldRefGetAllocator(const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  return fieldRef->object->allocator;
}

const QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefGetContent(
    const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  return &fieldRef->object->content;
}

const QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefGetAttributes(
    const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  return &fieldRef->object->attributes;
}

// ---------------------------------------------------------- sort-key content

QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyContentConstruct(QelSharedPtr_QelSearchSortKeyContent* content,
                                                                       const QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                                       QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKeyContent)::Create(content, allocator, [=](QelSearchSortKeyContent* body) {
    QelSharedPtr_QelSearchFieldRefConstructCopy(&body->field, fieldRef);
    return true;
  });
}

QelSharedPtr_QelSearchFieldRef* QelSearchSortKeyContentSetField(QelSharedPtr_QelSearchSortKeyContent* content,
                                                                const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  return SetMemberHandle(content, &QelSearchSortKeyContent::field, fieldRef);
}

QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyContentClone(QelSharedPtr_QelSearchSortKeyContent* destination,
                                                                   const QelSharedPtr_QelSearchSortKeyContent* source) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKeyContent)::Clone(destination, source);
}

QelAllocator* QelSearchSortKeyContentGetAllocator(const QelSharedPtr_QelSearchSortKeyContent* content) {
  return content->object->allocator;
}

const QelSharedPtr_QelSearchFieldRef* QelSearchSortKeyContentGetField(
    const QelSharedPtr_QelSearchSortKeyContent* content) {
  return &content->object->field;
}

// ------------------------------------------------------- sort-key attributes

QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyAttributesConstruct(
    QelSharedPtr_QelSearchSortKeyAttributes* attributes, QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKeyAttributes)::ConstructDefault(attributes, allocator);
}

QelSearchSortDirection* QelSearchSortKeyAttributesSetDirection(QelSharedPtr_QelSearchSortKeyAttributes* attributes,
                                                               QelSearchSortDirection direction) {
  return WriteOwn(attributes, [=](QelSearchSortKeyAttributes* body) {
    body->present |= kHasDirection;
    body->direction = direction;
    return &body->direction;
  });
}

QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyAttributesClone(
    QelSharedPtr_QelSearchSortKeyAttributes* destination, const QelSharedPtr_QelSearchSortKeyAttributes* source) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKeyAttributes)::Clone(destination, source);
}

QelAllocator* QelSearchSortKeyAttributesGetAllocator(const QelSharedPtr_QelSearchSortKeyAttributes* attributes) {
  return attributes->object->allocator;
}

const QelSearchSortDirection* QelSearchSortKeyAttributesGetDirection(
    const QelSharedPtr_QelSearchSortKeyAttributes* attributes) {
  const QelSearchSortKeyAttributes* body = attributes->object;
  return (body->present & kHasDirection) ? &body->direction : nullptr;
}

// ----------------------------------------------------------------- sort keys

QelSharedPtr_QelSearchSortKey* QelSearchSortKeyConstruct(QelSharedPtr_QelSearchSortKey* sortKey,
                                                         const QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                         QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKey)::Create(sortKey, allocator, [=](QelSearchSortKey* body) {
    if (QelSearchSortKeyContentConstruct(&body->content, fieldRef, allocator) == nullptr) return false;
    if (QelSearchSortKeyAttributesConstruct(&body->attributes, allocator) != nullptr) return true;
    QelSharedPtr_QelSearchSortKeyContentRelease(&body->content);
    return false;
  });
}

QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeySetContent(QelSharedPtr_QelSearchSortKey* sortKey,
                                                                 const QelSharedPtr_QelSearchSortKeyContent* content) {
  return SetMemberHandle(sortKey, &QelSearchSortKey::content, content);
}

QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeySetAttributes(
    QelSharedPtr_QelSearchSortKey* sortKey, const QelSharedPtr_QelSearchSortKeyAttributes* attributes) {
  return SetMemberHandle(sortKey, &QelSearchSortKey::attributes, attributes);
}

QelBool QelSearchSortKeySetField(QelSharedPtr_QelSearchSortKey* sortKey,
                                 const QelSharedPtr_QelSearchFieldRef* fieldRef) {
  QelSharedPtr_QelSearchSortKeyContent* content = OwnMember(sortKey, &QelSearchSortKey::content);
  return content != nullptr && QelSharedPtr_QelSearchFieldRefAssign(&content->object->field, fieldRef) != nullptr;
}

QelSearchSortDirection* QelSearchSortKeySetDirection(QelSharedPtr_QelSearchSortKey* sortKey,
                                                     QelSearchSortDirection direction) {
  QelSharedPtr_QelSearchSortKeyAttributes* attributes = OwnMember(sortKey, &QelSearchSortKey::attributes);
  return attributes == nullptr ? nullptr : QelSearchSortKeyAttributesSetDirection(attributes, direction);
}

QelSharedPtr_QelSearchSortKey* QelSearchSortKeyClone(QelSharedPtr_QelSearchSortKey* destination,
                                                     const QelSharedPtr_QelSearchSortKey* source) {
  return QEL_SEARCH_HANDLES_(QelSearchSortKey)::Clone(destination, source);
}

QelAllocator* QelSearchSortKeyGetAllocator(const QelSharedPtr_QelSearchSortKey* sortKey) {
  return sortKey->object->allocator;
}

const QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyGetContent(const QelSharedPtr_QelSearchSortKey* sortKey) {
  return &sortKey->object->content;
}

const QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyGetAttributes(
    const QelSharedPtr_QelSearchSortKey* sortKey) {
  return &sortKey->object->attributes;
}
