// QelJson: the one JSON value type. Replies to page script, event records,
// statistics texts and the arguments that pages pass as JSON are built,
// written and read with it.
//
// A value is an object, an array, a string, a number (kept as its text, never
// converted on storage), true, false or null. It owns its payload and,
// recursively, everything under it; setters and appenders store deep copies,
// their Take forms move the value in instead.
// An object's members live in a hash map whose node list is the written
// order, so members come out in the order the map's placement rules give,
// not in the order they were set.
//
// The writer produces compact text without white space; the parser accepts
// an object or an array at the top level, nested at most
// QEL_JSON_MAX_DEPTH deep. A value has no lock: one thread at a time.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelUnordered.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

#include <cstdarg>

typedef QelInt QelJsonType;
enum : QelJsonType {
  QEL_JSONTYPE_Object = 0,  // payload: QelUnordered_QelString__QelJson
  QEL_JSONTYPE_Array = 1,   // payload: QelVector_QelJson
  QEL_JSONTYPE_String = 2,  // payload: QelString with the decoded bytes
  QEL_JSONTYPE_Number = 3,  // payload: QelString with the number's text
  QEL_JSONTYPE_True = 4,    // no payload
  QEL_JSONTYPE_False = 5,
  QEL_JSONTYPE_Null = 6,
};

// Deeper objects and arrays fail to parse: the parser recurses once per level.
constexpr QelSizeT QEL_JSON_MAX_DEPTH = 512;

struct QelJson {
  QelAllocator* allocator;  // of the payload and everything under it
  QelJsonType type;
  QelVoidPtr payload;
};

QEL_PAIR_DECLARE(QelString, QelJson)
QEL_LIST_DECLARE(QelPair_QelString__QelJson)
QEL_UNORDERED_DECLARE(QelString, QelJson)
QEL_VECTOR_DECLARE(QelJson)

// Use-counted: registers the log category "QelJson" under which failed
// parses are logged.
QelBool QelJsonInitialize(void);
void QelJsonUninitialize(void);

// Construction. Each returns the value, or null when memory runs out (or the
// text does not parse); a failed construction leaves the value null, so that
// it may still be read and destroyed.
QelJson* QelJsonConstruct(QelJson* value, const char* text, QelAllocator* allocator);
QelJson* QelJsonConstructFormat(QelJson* value, QelAllocator* allocator, const char* format, ...)
    QEL_PRINTF_FORMAT(3, 4);
QelJson* QelJsonConstructObject(QelJson* value, QelAllocator* allocator);
QelJson* QelJsonConstructArray(QelJson* value, QelAllocator* allocator);
QelJson* QelJsonConstructString(QelJson* value, const QelString* string, QelAllocator* allocator);
// The text is taken as it is; the writer writes a text that is not a JSON
// number (such as "inf") as null.
QelJson* QelJsonConstructNumber(QelJson* value, const QelString* text, QelAllocator* allocator);
QelJson* QelJsonConstructTrue(QelJson* value, QelAllocator* allocator);
QelJson* QelJsonConstructFalse(QelJson* value, QelAllocator* allocator);
QelJson* QelJsonConstructNull(QelJson* value, QelAllocator* allocator);
// A copy of an object keeps the source's member order and bucket count.
QelJson* QelJsonConstructCopy(QelJson* value, const QelJson* source);
// Null, with the value unchanged, when the copy cannot be made.
QelJson* QelJsonAssign(QelJson* value, const QelJson* source);
void QelJsonDestruct(QelJson* value);

// Access.
QelJsonType QelJsonGetType(const QelJson* value);
QelAllocator* QelJsonGetAllocator(const QelJson* value);
QelBool QelJsonIsObject(const QelJson* value);
QelBool QelJsonIsArray(const QelJson* value);
QelBool QelJsonIsString(const QelJson* value);
QelBool QelJsonIsNumber(const QelJson* value);
QelBool QelJsonIsNull(const QelJson* value);
QelBool QelJsonIsBool(const QelJson* value);
// True only for the value true.
QelBool QelJsonGetBool(const QelJson* value);
// The string value's own payload (not a copy); null for other kinds. It is
// read-only: its bytes share one block with the record and cannot grow.
const QelString* QelJsonGetString(const QelJson* value);
// The number's text as a base-10 integer: an optional sign, then digits up
// to the first other character; out of range saturates (the unsigned form
// negates modulo 2^64 for a minus). 0 for other kinds.
QelInt64 QelJsonGetInt64(const QelJson* value);
QelUint64 QelJsonGetUint64(const QelJson* value);
// The number's text as a double, whatever the process locale; 0.0 for other
// kinds and for a text that is not a number.
QelFloat64 QelJsonGetFloat64(const QelJson* value);

// Objects. The setters store a deep copy (or a value made with the object's
// allocator) under the name, replacing an existing member's value in its
// place; false, with the members unchanged, when the target is not an
// object or memory runs out. Names are NUL-terminated.
QelBool QelJsonObjectSet(QelJson* object, const char* name, const QelJson* member);
// Moves the member into the object under the name (same placement as
// QelJsonObjectSet) without copying it, and leaves `member` null (it may
// still be destroyed); answers the placed value, valid until the object
// changes. Null, with the object and `member` unchanged, when the target is
// not an object or memory runs out.
QelJson* QelJsonObjectSetTake(QelJson* object, const char* name, QelJson* member);
QelBool QelJsonObjectSetString(QelJson* object, const char* name, const char* text);
QelBool QelJsonObjectSetFormat(QelJson* object, const char* name, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);
QelBool QelJsonObjectSetVFormat(QelJson* object, const char* name, const char* format, va_list arguments)
    QEL_PRINTF_FORMAT(3, 0);
QelBool QelJsonObjectSetInt64(QelJson* object, const char* name, QelInt64 number);
QelBool QelJsonObjectSetUint64(QelJson* object, const char* name, QelUint64 number);
// Six digits after the point, as "%f" writes them in the C locale.
QelBool QelJsonObjectSetFloat64(QelJson* object, const char* name, QelFloat64 number);
QelBool QelJsonObjectSetBool(QelJson* object, const char* name, QelBool flag);
QelBool QelJsonObjectSetNull(QelJson* object, const char* name);
// The member's value, or null when there is none or the target is not an
// object. Valid until the object changes.
QelJson* QelJsonObjectGet(const QelJson* object, const char* name);
QelJson* QelJsonObjectGetByKey(const QelJson* object, const QelString* name);
// Calls back for each member in written order; answers false as soon as the
// callback does, true otherwise (also for a target that is not an object).
typedef QelBool (*QelJsonObjectForEachCallback)(const QelString* name, const QelJson* value, QelVoidPtr userData);
QelBool QelJsonObjectForEach(const QelJson* object, QelJsonObjectForEachCallback callback, QelVoidPtr userData);

// Arrays.
QelBool QelJsonArrayAppend(QelJson* array, const QelJson* item);
// Moves the item to the end without copying it and leaves `item` null;
// answers the placed item, valid until the array changes. Null, with the
// array and `item` unchanged, when the target is not an array or memory
// runs out.
QelJson* QelJsonArrayAppendTake(QelJson* array, QelJson* item);
QelBool QelJsonArrayAppendString(QelJson* array, const char* text);
// 0 for other kinds.
QelSizeT QelJsonArrayGetSize(const QelJson* value);
// Null for other kinds and for an index at or beyond the size.
QelJson* QelJsonArrayGetAt(const QelJson* value, QelSizeT index);

// Appends the compact text of the value to the output (which is not cleared).
// False, with the output as it was, when the output cannot grow.
QelBool QelJsonSerialize(const QelJson* value, QelString* output);
// Appends `length` bytes as a JSON string, quoted and escaped as the writer
// writes strings; for writers that produce a known document without a tree.
QelBool QelJsonSerializeString(const char* text, QelSizeT length, QelString* output);
