// The fields a room or message search asks each result record to carry: a
// name, an optional offset, an optional maximum count of values and
// optionally requested sub-fields of a structured value.
//
// Records are search-model handles (Model/QelSearchHandle.h). Constructors
// and clones return null, the destination empty, when memory runs out;
// setters return null and leave the record unchanged. C strings given as null
// read as "".
#pragma once

#include "Model/QelSearchHandle.h"
#include "Os/QelString.h"

struct QelSearchResultFieldAttributes {
  QelString name;
  QelInt offset;  // while bit 0 of present is set
  QelInt max;     // while bit 1 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchResultFieldContent {
  QelVector_QelSharedPtr_QelSearchResultField subFields;  // while bit 0 of present is set
  QelAllocator* allocator;
  QelUint present;
};

struct QelSearchResultField {
  QelSharedPtr_QelSearchResultFieldContent content;
  QelSharedPtr_QelSearchResultFieldAttributes attributes;
  QelAllocator* allocator;
};

QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesConstruct(
    QelSharedPtr_QelSearchResultFieldAttributes* attributes, const char* name, QelAllocator* allocator);
QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesConstructString(
    QelSharedPtr_QelSearchResultFieldAttributes* attributes, const QelString* name, QelAllocator* allocator);
QelString* QelSearchResultFieldAttributesSetName(QelSharedPtr_QelSearchResultFieldAttributes* attributes,
                                                 const char* name);
QelString* QelSearchResultFieldAttributesSetNameString(QelSharedPtr_QelSearchResultFieldAttributes* attributes,
                                                       const QelString* name);
QelInt* QelSearchResultFieldAttributesSetOffset(QelSharedPtr_QelSearchResultFieldAttributes* attributes, QelInt value);
QelInt* QelSearchResultFieldAttributesSetMax(QelSharedPtr_QelSearchResultFieldAttributes* attributes, QelInt value);
QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldAttributesClone(
    QelSharedPtr_QelSearchResultFieldAttributes* destination,
    const QelSharedPtr_QelSearchResultFieldAttributes* source);
QelAllocator* QelSearchResultFieldAttributesGetAllocator(const QelSharedPtr_QelSearchResultFieldAttributes* attributes);
const QelString* QelSearchResultFieldAttributesGetName(const QelSharedPtr_QelSearchResultFieldAttributes* attributes);
// Null while absent.
const QelInt* QelSearchResultFieldAttributesGetOffset(const QelSharedPtr_QelSearchResultFieldAttributes* attributes);
const QelInt* QelSearchResultFieldAttributesGetMax(const QelSharedPtr_QelSearchResultFieldAttributes* attributes);

QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldContentConstruct(
    QelSharedPtr_QelSearchResultFieldContent* content, QelAllocator* allocator);
// The sub-field handles are shared with `subFields`.
QelVector_QelSharedPtr_QelSearchResultField* QelSearchResultFieldContentSetSubFields(
    QelSharedPtr_QelSearchResultFieldContent* content, const QelVector_QelSharedPtr_QelSearchResultField* subFields);
QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldContentClone(
    QelSharedPtr_QelSearchResultFieldContent* destination, const QelSharedPtr_QelSearchResultFieldContent* source);
QelAllocator* QelSearchResultFieldContentGetAllocator(const QelSharedPtr_QelSearchResultFieldContent* content);
// Null while absent.
const QelVector_QelSharedPtr_QelSearchResultField* QelSearchResultFieldContentGetSubFields(
    const QelSharedPtr_QelSearchResultFieldContent* content);

QelSharedPtr_QelSearchResultField* QelSearchResultFieldConstruct(QelSharedPtr_QelSearchResultField* field,
                                                                 const char* name, QelAllocator* allocator);
QelSharedPtr_QelSearchResultField* QelSearchResultFieldConstructString(QelSharedPtr_QelSearchResultField* field,
                                                                       const QelString* name, QelAllocator* allocator);
QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldSetContent(
    QelSharedPtr_QelSearchResultField* field, const QelSharedPtr_QelSearchResultFieldContent* content);
QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldSetAttributes(
    QelSharedPtr_QelSearchResultField* field, const QelSharedPtr_QelSearchResultFieldAttributes* attributes);
QelVector_QelSharedPtr_QelSearchResultField* QelSearchResultFieldSetSubFields(
    QelSharedPtr_QelSearchResultField* field, const QelVector_QelSharedPtr_QelSearchResultField* subFields);
QelString* QelSearchResultFieldSetName(QelSharedPtr_QelSearchResultField* field, const char* name);
QelString* QelSearchResultFieldSetNameString(QelSharedPtr_QelSearchResultField* field, const QelString* name);
QelInt* QelSearchResultFieldSetOffset(QelSharedPtr_QelSearchResultField* field, QelInt value);
QelInt* QelSearchResultFieldSetMax(QelSharedPtr_QelSearchResultField* field, QelInt value);
QelSharedPtr_QelSearchResultField* QelSearchResultFieldClone(QelSharedPtr_QelSearchResultField* destination,
                                                             const QelSharedPtr_QelSearchResultField* source);
QelAllocator* QelSearchResultFieldGetAllocator(const QelSharedPtr_QelSearchResultField* field);
const QelSharedPtr_QelSearchResultFieldContent* QelSearchResultFieldGetContent(
    const QelSharedPtr_QelSearchResultField* field);
const QelSharedPtr_QelSearchResultFieldAttributes* QelSearchResultFieldGetAttributes(
    const QelSharedPtr_QelSearchResultField* field);
