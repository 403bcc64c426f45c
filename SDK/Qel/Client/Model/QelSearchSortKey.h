// Field references (a field name with an optional nested reference to a
// sub-field, so that a path of names can be expressed) and the sort keys
// that order the results of a room search by a field, with an optional
// direction.
//
// Records are search-model handles (Model/QelSearchHandle.h). Constructors
// and clones return null, the destination empty, when memory runs out;
// setters return null (false) and leave the record unchanged. C strings given
// as null read as "".
#pragma once

#include "Model/QelSearchEnums.h"
#include "Model/QelSearchHandle.h"
#include "Os/QelString.h"

struct QelSearchFieldRefAttributes {
  QelString name;
  QelAllocator* allocator;
};

struct QelSearchFieldRefContent {
  QelSharedPtr_QelSearchFieldRef subField;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchFieldRef {
  QelSharedPtr_QelSearchFieldRefContent content;
  QelSharedPtr_QelSearchFieldRefAttributes attributes;
  QelAllocator* allocator;
};

struct QelSearchSortKeyContent {
  QelSharedPtr_QelSearchFieldRef field;
  QelAllocator* allocator;
};

struct QelSearchSortKeyAttributes {
  QelSearchSortDirection direction;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchSortKey {
  QelSharedPtr_QelSearchSortKeyContent content;
  QelSharedPtr_QelSearchSortKeyAttributes attributes;
  QelAllocator* allocator;
};

// ------------------------------------------------------ field-ref attributes

QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesConstruct(
    QelSharedPtr_QelSearchFieldRefAttributes* attributes, const char* name, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesConstructString(
    QelSharedPtr_QelSearchFieldRefAttributes* attributes, const QelString* name, QelAllocator* allocator);
QelString* QelSearchFieldRefAttributesSetName(QelSharedPtr_QelSearchFieldRefAttributes* attributes, const char* name);
QelString* QelSearchFieldRefAttributesSetNameString(QelSharedPtr_QelSearchFieldRefAttributes* attributes,
                                                    const QelString* name);
QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefAttributesClone(
    QelSharedPtr_QelSearchFieldRefAttributes* destination, const QelSharedPtr_QelSearchFieldRefAttributes* source);
QelAllocator* QelSearchFieldRefAttributesGetAllocator(const QelSharedPtr_QelSearchFieldRefAttributes* attributes);
const QelString* QelSearchFieldRefAttributesGetName(const QelSharedPtr_QelSearchFieldRefAttributes* attributes);

// --------------------------------------------------------- field-ref content

QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefContentConstruct(QelSharedPtr_QelSearchFieldRefContent* content,
                                                                         QelAllocator* allocator);
QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefContentSetSubField(QelSharedPtr_QelSearchFieldRefContent* content,
                                                                    const QelSharedPtr_QelSearchFieldRef* fieldRef);
QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefContentClone(
    QelSharedPtr_QelSearchFieldRefContent* destination, const QelSharedPtr_QelSearchFieldRefContent* source);
QelAllocator* QelSearchFieldRefContentGetAllocator(const QelSharedPtr_QelSearchFieldRefContent* content);
// Null while no sub-field was set.
const QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefContentGetSubField(
    const QelSharedPtr_QelSearchFieldRefContent* content);

// ---------------------------------------------------------- field references

QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefConstruct(QelSharedPtr_QelSearchFieldRef* fieldRef, const char* name,
                                                           QelAllocator* allocator);
QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefConstructString(QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                                 const QelString* name, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefSetContent(
    QelSharedPtr_QelSearchFieldRef* fieldRef, const QelSharedPtr_QelSearchFieldRefContent* content);
QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefSetAttributes(
    QelSharedPtr_QelSearchFieldRef* fieldRef, const QelSharedPtr_QelSearchFieldRefAttributes* attributes);
QelBool QelSearchFieldRefSetSubField(QelSharedPtr_QelSearchFieldRef* fieldRef,
                                     const QelSharedPtr_QelSearchFieldRef* subField);
QelString* QelSearchFieldRefSetName(QelSharedPtr_QelSearchFieldRef* fieldRef, const char* name);
QelString* QelSearchFieldRefSetNameString(QelSharedPtr_QelSearchFieldRef* fieldRef, const QelString* name);
QelSharedPtr_QelSearchFieldRef* QelSearchFieldRefClone(QelSharedPtr_QelSearchFieldRef* destination,
                                                       const QelSharedPtr_QelSearchFieldRef* source);
QelAllocator* QelSearchFieldRefGetAllocator(const QelSharedPtr_QelSearchFieldRef* fieldRef);
const QelSharedPtr_QelSearchFieldRefContent* QelSearchFieldRefGetContent(
    const QelSharedPtr_QelSearchFieldRef* fieldRef);
const QelSharedPtr_QelSearchFieldRefAttributes* QelSearchFieldRefGetAttributes(
    const QelSharedPtr_QelSearchFieldRef* fieldRef);

// ---------------------------------------------------------- sort-key content

QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyContentConstruct(QelSharedPtr_QelSearchSortKeyContent* content,
                                                                       const QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                                       QelAllocator* allocator);
QelSharedPtr_QelSearchFieldRef* QelSearchSortKeyContentSetField(QelSharedPtr_QelSearchSortKeyContent* content,
                                                                const QelSharedPtr_QelSearchFieldRef* fieldRef);
QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyContentClone(QelSharedPtr_QelSearchSortKeyContent* destination,
                                                                   const QelSharedPtr_QelSearchSortKeyContent* source);
QelAllocator* QelSearchSortKeyContentGetAllocator(const QelSharedPtr_QelSearchSortKeyContent* content);
const QelSharedPtr_QelSearchFieldRef* QelSearchSortKeyContentGetField(
    const QelSharedPtr_QelSearchSortKeyContent* content);

// ------------------------------------------------------- sort-key attributes

QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyAttributesConstruct(
    QelSharedPtr_QelSearchSortKeyAttributes* attributes, QelAllocator* allocator);
QelSearchSortDirection* QelSearchSortKeyAttributesSetDirection(QelSharedPtr_QelSearchSortKeyAttributes* attributes,
                                                               QelSearchSortDirection direction);
QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyAttributesClone(
    QelSharedPtr_QelSearchSortKeyAttributes* destination, const QelSharedPtr_QelSearchSortKeyAttributes* source);
QelAllocator* QelSearchSortKeyAttributesGetAllocator(const QelSharedPtr_QelSearchSortKeyAttributes* attributes);
// Null while no direction was set: readers treat the direction as absent.
const QelSearchSortDirection* QelSearchSortKeyAttributesGetDirection(
    const QelSharedPtr_QelSearchSortKeyAttributes* attributes);

// ----------------------------------------------------------------- sort keys

QelSharedPtr_QelSearchSortKey* QelSearchSortKeyConstruct(QelSharedPtr_QelSearchSortKey* sortKey,
                                                         const QelSharedPtr_QelSearchFieldRef* fieldRef,
                                                         QelAllocator* allocator);
QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeySetContent(QelSharedPtr_QelSearchSortKey* sortKey,
                                                                 const QelSharedPtr_QelSearchSortKeyContent* content);
QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeySetAttributes(
    QelSharedPtr_QelSearchSortKey* sortKey, const QelSharedPtr_QelSearchSortKeyAttributes* attributes);
QelBool QelSearchSortKeySetField(QelSharedPtr_QelSearchSortKey* sortKey,
                                 const QelSharedPtr_QelSearchFieldRef* fieldRef);
QelSearchSortDirection* QelSearchSortKeySetDirection(QelSharedPtr_QelSearchSortKey* sortKey,
                                                     QelSearchSortDirection direction);
QelSharedPtr_QelSearchSortKey* QelSearchSortKeyClone(QelSharedPtr_QelSearchSortKey* destination,
                                                     const QelSharedPtr_QelSearchSortKey* source);
QelAllocator* QelSearchSortKeyGetAllocator(const QelSharedPtr_QelSearchSortKey* sortKey);
const QelSharedPtr_QelSearchSortKeyContent* QelSearchSortKeyGetContent(const QelSharedPtr_QelSearchSortKey* sortKey);
const QelSharedPtr_QelSearchSortKeyAttributes* QelSearchSortKeyGetAttributes(
    const QelSharedPtr_QelSearchSortKey* sortKey);
