// The callbacks generated descriptor tables give the reader. Values that
// hold no record of their own (element holders, strings, vectors, cells)
// share one set of functions per kind; those that make or fill a record are
// instantiated per record from the templates below, the only code a binding
// compiles for reading.
#pragma once

#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdGen.h"

// An element or part holder: an empty handle that set makes share the value.
void* QelXsdGenHandleCreate(QelAllocator* allocator);
void QelXsdGenHandleDestroy(void* value, QelAllocator* allocator);
QelBool QelXsdGenHandleSet(void* holder, void* value);
// A repeated element or group: a vector of handles that set appends to.
void* QelXsdGenVectorCreate(QelAllocator* allocator);
void QelXsdGenVectorDestroy(void* value, QelAllocator* allocator);
QelBool QelXsdGenVectorSet(void* holder, void* value);
// A string: set takes the value's text.
void* QelXsdGenStringCreate(QelAllocator* allocator);
void QelXsdGenStringDestroy(void* value, QelAllocator* allocator);
QelBool QelXsdGenStringSet(void* holder, void* value);
// Repeated strings and kept children: set appends a copy.
void* QelXsdGenStringsCreate(QelAllocator* allocator);
void QelXsdGenStringsDestroy(void* value, QelAllocator* allocator);
QelBool QelXsdGenStringsSet(void* holder, void* value);
// Repeated unsigned numbers: set appends the value.
void* QelXsdGenUintsCreate(QelAllocator* allocator);
void QelXsdGenUintsDestroy(void* value, QelAllocator* allocator);
QelBool QelXsdGenUintsSet(void* holder, void* value);
// A plain value of 1, 2, 4 or 8 bytes, starting at 0: set copies.
void* QelXsdGenCellCreate1(QelAllocator* allocator);
void* QelXsdGenCellCreate2(QelAllocator* allocator);
void* QelXsdGenCellCreate4(QelAllocator* allocator);
void* QelXsdGenCellCreate8(QelAllocator* allocator);
void QelXsdGenCellDestroy1(void* value, QelAllocator* allocator);
void QelXsdGenCellDestroy2(void* value, QelAllocator* allocator);
void QelXsdGenCellDestroy4(void* value, QelAllocator* allocator);
void QelXsdGenCellDestroy8(void* value, QelAllocator* allocator);
QelBool QelXsdGenCellSet1(void* holder, void* value);
QelBool QelXsdGenCellSet2(void* holder, void* value);
QelBool QelXsdGenCellSet4(void* holder, void* value);
QelBool QelXsdGenCellSet8(void* holder, void* value);

// An integer member's value, of type T, within [Low, High]: handed to the
// kind's own set; outside, refused (logged), which fails the document.
QelBool QelXsdGenRefuseOutOfRange(QelInt64 value, QelInt64 low, QelInt64 high);
template <class T, QelInt64 Low, QelInt64 High, QelBool (*Set)(void*, void*)>
QelBool QelXsdGenRangedSet(void* holder, void* value) {
  const QelInt64 number = static_cast<QelInt64>(*static_cast<const T*>(value));
  if (number < Low || number > High) return QelXsdGenRefuseOutOfRange(number, Low, High);
  return Set(holder, value);
}

// The string that character data inside a mixed element is appended to:
// the text member, first in the type record.
QelString* QelXsdGenMixedText(void* typeValue);
// Enumerations accept every text; the conversion recognises the names.
QelBool QelXsdGenEnumValidate(const void* context, const QelString* text);

// A new handle holding a default record as reading makes it: the required
// records nested in it hold their attribute defaults. An attribute record
// itself holds its defaults only when made by the second (the attribute
// set's create): every attribute that has a default present and holding it.
void* QelXsdGenCreateRecordHandle(const QelXsdGenRecord* model, QelAllocator* allocator);
void* QelXsdGenCreateAttributeHandle(const QelXsdGenRecord* model, QelAllocator* allocator);
// Stores a finished value into the member the reader delivers through
// `source` (a particle or an attribute use), after making the record
// unique; false for a source that is none of the record's.
QelBool QelXsdGenStoreFrom(void* handle, const QelXsdGenRecord* model, const void* source, void* value);

// A record's deleter.
template <const QelXsdGenRecord* M>
void QelXsdGenDeleteFor(void* record, QelAllocator* allocator) {
  QelXsdGenDeleteRecord(M, record, allocator);
}
template <const QelXsdGenRecord* M>
void* QelXsdGenCreateFor(QelAllocator* allocator) {
  return QelXsdGenCreateRecordHandle(M, allocator);
}
template <const QelXsdGenRecord* M>
void* QelXsdGenCreateAttributesFor(QelAllocator* allocator) {
  return QelXsdGenCreateAttributeHandle(M, allocator);
}
// A type's setMember and a group's set.
template <const QelXsdGenRecord* M>
QelBool QelXsdGenSetMemberFor(void* handle, void* value, const QelXsdParticle* particle) {
  return QelXsdGenStoreFrom(handle, M, particle, value);
}
template <const QelXsdGenRecord* M>
QelBool QelXsdGenSetAttributeFor(void* handle, void* value, const QelXsdAttributeUse* use) {
  return QelXsdGenStoreFrom(handle, M, use, value);
}
template <const QelXsdGenEnum* E>
void* QelXsdGenEnumCreateFor(QelAllocator* allocator) {
  return QelXsdGenEnumCreate(E, allocator);
}
template <const QelXsdGenEnum* E>
QelBool QelXsdGenEnumConvertFor(void* value, const QelString* text) {
  return QelXsdGenEnumFromString(E, static_cast<QelUint*>(value), text);
}
