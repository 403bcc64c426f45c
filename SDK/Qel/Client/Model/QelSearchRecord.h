// What a directory search answers with: descriptions of the fields the
// directory knows, and the matching records, each a list of named fields
// whose value is a list of strings ("simple") or of nested records
// ("records").
//
// Records are search-model handles (Model/QelSearchHandle.h). Constructors
// and clones return null, the destination empty, when memory runs out;
// setters return null and leave the record unchanged, except where noted.
// C strings given as null read as "".
#pragma once

#include "Model/QelSearchEnums.h"
#include "Model/QelSearchHandle.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"

struct QelSearchFieldDescriptionAttributes {
  QelString name;
  QelString desc;
  QelSearchFieldDescriptionType type;  // always stored
  QelBool isBool;                      // while bit 0 of present is set
  QelBool multivalue;                  // while bit 1 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchFieldDescriptionContent {
  QelVector_QelSharedPtr_QelSearchFieldDescription children;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchFieldDescription {
  QelSharedPtr_QelSearchFieldDescriptionContent content;
  QelSharedPtr_QelSearchFieldDescriptionAttributes attributes;
  QelAllocator* allocator;
};

struct QelSearchRecordFieldAttributes {
  QelString name;
  QelInt count;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

enum : QelInt {
  QEL_SEARCHRESULTITEMS_None = 0,
  QEL_SEARCHRESULTITEMS_Simple = 1,
  QEL_SEARCHRESULTITEMS_Records = 2,
};

struct QelSearchResultItems {
  QelInt kind;
  union {
    QelVector_QelString simple;
    QelVector_QelSharedPtr_QelSearchRecord records;
  } member;
  QelAllocator* allocator;
};

struct QelSearchRecordField {
  QelSharedPtr_QelSearchResultItems value;  // while bit 0 of present is set
  QelSharedPtr_QelSearchRecordFieldAttributes attributes;
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchRecordContent {
  QelVector_QelSharedPtr_QelSearchRecordField fields;
  QelAllocator* allocator;
};

struct QelSearchRecord {
  QelSharedPtr_QelSearchRecordContent content;
  QelAllocator* allocator;
};

// ------------------------------------------------ field-description attributes

QelSharedPtr_QelSearchFieldDescriptionAttributes* QelSearchFieldDescriptionAttributesConstruct(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes, const char* name, const char* desc,
    QelSearchFieldDescriptionType type, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldDescriptionAttributes* QelSearchFieldDescriptionAttributesConstructString(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes, const QelString* name, const QelString* desc,
    QelSearchFieldDescriptionType type, QelAllocator* allocator);
QelString* QelSearchFieldDescriptionAttributesSetName(QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes,
                                                      const char* name);
QelString* QelSearchFieldDescriptionAttributesSetNameString(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes, const QelString* name);
QelString* QelSearchFieldDescriptionAttributesSetDesc(QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes,
                                                      const char* desc);
QelString* QelSearchFieldDescriptionAttributesSetDescString(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes, const QelString* desc);
QelSearchFieldDescriptionType* QelSearchFieldDescriptionAttributesSetType(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes, QelSearchFieldDescriptionType type);
QelBool* QelSearchFieldDescriptionAttributesSetIsBool(QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes,
                                                      QelBool value);
QelBool* QelSearchFieldDescriptionAttributesSetMultivalue(QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes,
                                                          QelBool value);
QelSharedPtr_QelSearchFieldDescriptionAttributes* QelSearchFieldDescriptionAttributesClone(
    QelSharedPtr_QelSearchFieldDescriptionAttributes* destination,
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* source);
QelAllocator* QelSearchFieldDescriptionAttributesGetAllocator(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
const QelString* QelSearchFieldDescriptionAttributesGetName(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
const QelString* QelSearchFieldDescriptionAttributesGetDesc(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
const QelSearchFieldDescriptionType* QelSearchFieldDescriptionAttributesGetType(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
// Null while absent.
const QelBool* QelSearchFieldDescriptionAttributesGetIsBool(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
const QelBool* QelSearchFieldDescriptionAttributesGetMultivalue(
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);

// --------------------------------------------------- field-description content

QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionContentConstruct(
    QelSharedPtr_QelSearchFieldDescriptionContent* content, QelAllocator* allocator);
// The child handles are shared with `children`.
QelVector_QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionContentSetChildren(
    QelSharedPtr_QelSearchFieldDescriptionContent* content,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* children);
QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionContentClone(
    QelSharedPtr_QelSearchFieldDescriptionContent* destination,
    const QelSharedPtr_QelSearchFieldDescriptionContent* source);
QelAllocator* QelSearchFieldDescriptionContentGetAllocator(
    const QelSharedPtr_QelSearchFieldDescriptionContent* content);
// Null while absent.
const QelVector_QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionContentGetChildren(
    const QelSharedPtr_QelSearchFieldDescriptionContent* content);

// ----------------------------------------------------------- field descriptions

QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionConstruct(
    QelSharedPtr_QelSearchFieldDescription* description, const char* name, const char* desc,
    QelSearchFieldDescriptionType type, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionConstructString(
    QelSharedPtr_QelSearchFieldDescription* description, const QelString* name, const QelString* desc,
    QelSearchFieldDescriptionType type, QelAllocator* allocator);
QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionSetContent(
    QelSharedPtr_QelSearchFieldDescription* description, const QelSharedPtr_QelSearchFieldDescriptionContent* content);
QelSharedPtr_QelSearchFieldDescriptionAttributes* QelSearchFieldDescriptionSetAttributes(
    QelSharedPtr_QelSearchFieldDescription* description,
    const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes);
QelVector_QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionSetChildren(
    QelSharedPtr_QelSearchFieldDescription* description,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* children);
QelString* QelSearchFieldDescriptionSetName(QelSharedPtr_QelSearchFieldDescription* description, const char* name);
QelString* QelSearchFieldDescriptionSetNameString(QelSharedPtr_QelSearchFieldDescription* description,
                                                  const QelString* name);
QelString* QelSearchFieldDescriptionSetDesc(QelSharedPtr_QelSearchFieldDescription* description, const char* desc);
QelString* QelSearchFieldDescriptionSetDescString(QelSharedPtr_QelSearchFieldDescription* description,
                                                  const QelString* desc);
QelSearchFieldDescriptionType* QelSearchFieldDescriptionSetType(QelSharedPtr_QelSearchFieldDescription* description,
                                                                QelSearchFieldDescriptionType type);
QelBool* QelSearchFieldDescriptionSetIsBool(QelSharedPtr_QelSearchFieldDescription* description, QelBool value);
QelBool* QelSearchFieldDescriptionSetMultivalue(QelSharedPtr_QelSearchFieldDescription* description, QelBool value);
QelSharedPtr_QelSearchFieldDescription* QelSearchFieldDescriptionClone(
    QelSharedPtr_QelSearchFieldDescription* destination, const QelSharedPtr_QelSearchFieldDescription* source);
QelAllocator* QelSearchFieldDescriptionGetAllocator(const QelSharedPtr_QelSearchFieldDescription* description);
const QelSharedPtr_QelSearchFieldDescriptionContent* QelSearchFieldDescriptionGetContent(
    const QelSharedPtr_QelSearchFieldDescription* description);
const QelSharedPtr_QelSearchFieldDescriptionAttributes* QelSearchFieldDescriptionGetAttributes(
    const QelSharedPtr_QelSearchFieldDescription* description);

// ------------------------------------------------------ record-field attributes

QelSharedPtr_QelSearchRecordFieldAttributes* QelSearchRecordFieldAttributesConstruct(
    QelSharedPtr_QelSearchRecordFieldAttributes* attributes, const char* name, QelAllocator* allocator);
QelSharedPtr_QelSearchRecordFieldAttributes* QelSearchRecordFieldAttributesConstructString(
    QelSharedPtr_QelSearchRecordFieldAttributes* attributes, const QelString* name, QelAllocator* allocator);
QelString* QelSearchRecordFieldAttributesSetName(QelSharedPtr_QelSearchRecordFieldAttributes* attributes,
                                                 const char* name);
QelString* QelSearchRecordFieldAttributesSetNameString(QelSharedPtr_QelSearchRecordFieldAttributes* attributes,
                                                       const QelString* name);
QelInt* QelSearchRecordFieldAttributesSetCount(QelSharedPtr_QelSearchRecordFieldAttributes* attributes, QelInt value);
QelSharedPtr_QelSearchRecordFieldAttributes* QelSearchRecordFieldAttributesClone(
    QelSharedPtr_QelSearchRecordFieldAttributes* destination,
    const QelSharedPtr_QelSearchRecordFieldAttributes* source);
QelAllocator* QelSearchRecordFieldAttributesGetAllocator(const QelSharedPtr_QelSearchRecordFieldAttributes* attributes);
const QelString* QelSearchRecordFieldAttributesGetName(const QelSharedPtr_QelSearchRecordFieldAttributes* attributes);
// Null while absent.
const QelInt* QelSearchRecordFieldAttributesGetCount(const QelSharedPtr_QelSearchRecordFieldAttributes* attributes);

// ------------------------------------------------------------ result items

QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstruct(QelSharedPtr_QelSearchResultItems* items,
                                                                 QelAllocator* allocator);
QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructSimple(QelSharedPtr_QelSearchResultItems* items,
                                                                       const QelVector_QelString* strings,
                                                                       QelAllocator* allocator);
// One string.
QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructSimpleString(QelSharedPtr_QelSearchResultItems* items,
                                                                             const QelString* value,
                                                                             QelAllocator* allocator);
QelSharedPtr_QelSearchResultItems* QelSearchResultItemsConstructRecords(
    QelSharedPtr_QelSearchResultItems* items, const QelVector_QelSharedPtr_QelSearchRecord* records,
    QelAllocator* allocator);
QelInt QelSearchResultItemsGetKind(const QelSharedPtr_QelSearchResultItems* items);
// The member held goes first; when the copy of the new one fails the result
// is null and the kind 0.
QelVector_QelString* QelSearchResultItemsSetSimple(QelSharedPtr_QelSearchResultItems* items,
                                                   const QelVector_QelString* strings);
QelVector_QelSharedPtr_QelSearchRecord* QelSearchResultItemsSetRecords(
    QelSharedPtr_QelSearchResultItems* items, const QelVector_QelSharedPtr_QelSearchRecord* records);
QelSharedPtr_QelSearchResultItems* QelSearchResultItemsClone(QelSharedPtr_QelSearchResultItems* destination,
                                                             const QelSharedPtr_QelSearchResultItems* source);
QelAllocator* QelSearchResultItemsGetAllocator(const QelSharedPtr_QelSearchResultItems* items);
// "simple", "records"; "Unknown enum" otherwise.
const char* QelSearchResultItemsGetKindName(QelInt kind);
// Null unless the kind is the one asked for.
const QelVector_QelString* QelSearchResultItemsGetSimple(const QelSharedPtr_QelSearchResultItems* items);
const QelVector_QelSharedPtr_QelSearchRecord* QelSearchResultItemsGetRecords(
    const QelSharedPtr_QelSearchResultItems* items);

// ------------------------------------------------------------- record fields

QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldConstruct(QelSharedPtr_QelSearchRecordField* field,
                                                                 const char* name, QelAllocator* allocator);
QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldConstructString(QelSharedPtr_QelSearchRecordField* field,
                                                                       const QelString* name, QelAllocator* allocator);
QelSharedPtr_QelSearchResultItems* QelSearchRecordFieldSetValue(QelSharedPtr_QelSearchRecordField* field,
                                                                const QelSharedPtr_QelSearchResultItems* items);
QelSharedPtr_QelSearchRecordFieldAttributes* QelSearchRecordFieldSetAttributes(
    QelSharedPtr_QelSearchRecordField* field, const QelSharedPtr_QelSearchRecordFieldAttributes* attributes);
QelString* QelSearchRecordFieldSetName(QelSharedPtr_QelSearchRecordField* field, const char* name);
QelString* QelSearchRecordFieldSetNameString(QelSharedPtr_QelSearchRecordField* field, const QelString* name);
QelInt* QelSearchRecordFieldSetCount(QelSharedPtr_QelSearchRecordField* field, QelInt value);
QelSharedPtr_QelSearchRecordField* QelSearchRecordFieldClone(QelSharedPtr_QelSearchRecordField* destination,
                                                             const QelSharedPtr_QelSearchRecordField* source);
QelAllocator* QelSearchRecordFieldGetAllocator(const QelSharedPtr_QelSearchRecordField* field);
// Null while absent.
const QelSharedPtr_QelSearchResultItems* QelSearchRecordFieldGetValue(const QelSharedPtr_QelSearchRecordField* field);
const QelSharedPtr_QelSearchRecordFieldAttributes* QelSearchRecordFieldGetAttributes(
    const QelSharedPtr_QelSearchRecordField* field);

// ------------------------------------------------------------------ records

// The field handles are shared with `fields`.
QelSharedPtr_QelSearchRecordContent* QelSearchRecordContentConstruct(
    QelSharedPtr_QelSearchRecordContent* content, const QelVector_QelSharedPtr_QelSearchRecordField* fields,
    QelAllocator* allocator);
QelVector_QelSharedPtr_QelSearchRecordField* QelSearchRecordContentSetFields(
    QelSharedPtr_QelSearchRecordContent* content, const QelVector_QelSharedPtr_QelSearchRecordField* fields);
QelSharedPtr_QelSearchRecordContent* QelSearchRecordContentClone(QelSharedPtr_QelSearchRecordContent* destination,
                                                                 const QelSharedPtr_QelSearchRecordContent* source);
QelAllocator* QelSearchRecordContentGetAllocator(const QelSharedPtr_QelSearchRecordContent* content);
const QelVector_QelSharedPtr_QelSearchRecordField* QelSearchRecordContentGetFields(
    const QelSharedPtr_QelSearchRecordContent* content);

QelSharedPtr_QelSearchRecord* QelSearchRecordConstruct(QelSharedPtr_QelSearchRecord* record,
                                                       const QelVector_QelSharedPtr_QelSearchRecordField* fields,
                                                       QelAllocator* allocator);
QelSharedPtr_QelSearchRecordContent* QelSearchRecordSetContent(QelSharedPtr_QelSearchRecord* record,
                                                               const QelSharedPtr_QelSearchRecordContent* content);
QelVector_QelSharedPtr_QelSearchRecordField* QelSearchRecordSetFields(
    QelSharedPtr_QelSearchRecord* record, const QelVector_QelSharedPtr_QelSearchRecordField* fields);
QelSharedPtr_QelSearchRecord* QelSearchRecordClone(QelSharedPtr_QelSearchRecord* destination,
                                                   const QelSharedPtr_QelSearchRecord* source);
QelAllocator* QelSearchRecordGetAllocator(const QelSharedPtr_QelSearchRecord* record);
const QelSharedPtr_QelSearchRecordContent* QelSearchRecordGetContent(const QelSharedPtr_QelSearchRecord* record);
