// QelPropertyValue: the tagged value stored under each name of a property bag
// (QelProperties.h). It holds one of sixteen kinds, from a boolean to a
// nested bag, a vector of values or a shared pointer, and a writable flag
// that protects it against being assigned over. Values are plain records
// constructed in place, copied deeply, compared per kind and written as JSON.
//
// Shared and weak pointers are kept untyped: callers pass and read back their
// own QelSharedPtr_<T> / QelWeakPtr_<T> records through untyped pointers.
#pragma once

#include "Os/QelSharedPtrVoid.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelProperties;
struct QelPropertyValue;

// The vector kind holds a vector of values.
QEL_VECTOR_DECLARE_STRUCT(QelPropertyValue)

enum QelPropertyValueType : QelInt {
  QEL_PROPERTYVALUETYPE_Bool = 0,
  QEL_PROPERTYVALUETYPE_Int = 1,
  QEL_PROPERTYVALUETYPE_Int16 = 2,
  QEL_PROPERTYVALUETYPE_Int64 = 3,
  QEL_PROPERTYVALUETYPE_Uint = 4,
  QEL_PROPERTYVALUETYPE_Uint16 = 5,
  QEL_PROPERTYVALUETYPE_SizeT = 6,
  QEL_PROPERTYVALUETYPE_Float32 = 7,
  QEL_PROPERTYVALUETYPE_Float64 = 8,
  QEL_PROPERTYVALUETYPE_Time = 9,
  QEL_PROPERTYVALUETYPE_Ptr = 10,         // not owned
  QEL_PROPERTYVALUETYPE_String = 11,      // owned
  QEL_PROPERTYVALUETYPE_Properties = 12,  // owned bag, in a block of the bag's own allocator
  QEL_PROPERTYVALUETYPE_Vector = 13,      // owned
  QEL_PROPERTYVALUETYPE_WeakPtr = 14,     // holds one weak reference
  QEL_PROPERTYVALUETYPE_SharedPtr = 15,   // holds one use reference
};

struct QelPropertyValue {
  QelBool writable;  // false forbids assigning over the value; set at construction only
  QelPropertyValueType type;
  union {
    QelBool boolean;
    QelInt int32;
    QelInt16 int16;
    QelInt64 int64;
    QelUint uint32;
    QelUint16 uint16;
    QelSizeT size;
    QelFloat32 float32;
    QelFloat64 float64;
    QelTime time;
    QelVoidPtr pointer;
    QelString string;
    QelProperties* properties;
    QelVector_QelPropertyValue vector;
    QelWeakPtr_void weakPtr;
    QelSharedPtr_void sharedPtr;
  } value;
};

// Element operations: copy construction, destruction and equality as below.
// Assignment of a vector element takes the whole source element, writable
// flag included: the vector shifts its elements by assignment, and a read-only
// element must move like any other.
QEL_VECTOR_DECLARE_OPERATIONS(QelPropertyValue)

// ---------------------------------------------------------------- construction
// Each returns the value, or null on failure with nothing left allocated.

QelPropertyValue* QelPropertyValueConstructBool(QelPropertyValue* value, QelBool payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructInt(QelPropertyValue* value, QelInt payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructInt16(QelPropertyValue* value, QelInt16 payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructInt64(QelPropertyValue* value, QelInt64 payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructUint(QelPropertyValue* value, QelUint payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructUint16(QelPropertyValue* value, QelUint16 payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructSizeT(QelPropertyValue* value, QelSizeT payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructFloat32(QelPropertyValue* value, QelFloat32 payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructFloat64(QelPropertyValue* value, QelFloat64 payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructTime(QelPropertyValue* value, QelTime payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructPtr(QelPropertyValue* value, QelVoidPtr payload, QelBool writable);
// A copy of the string, bound to the string's allocator.
QelPropertyValue* QelPropertyValueConstructString(QelPropertyValue* value, const QelString* payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructStringCStr(QelPropertyValue* value, const char* payload, QelBool writable,
                                                      QelAllocator* allocator);
// A deep copy of the bag (entries and listeners), allocated from and bound to
// the bag's allocator.
QelPropertyValue* QelPropertyValueConstructProperties(QelPropertyValue* value, const QelProperties* payload,
                                                      QelBool writable);
QelPropertyValue* QelPropertyValueConstructVector(QelPropertyValue* value, const QelVector_QelPropertyValue* payload,
                                                  QelBool writable);
// `payload` is a QelSharedPtr_<T> (one more use reference) or a QelWeakPtr_<T>
// (one more weak reference) of any T.
QelPropertyValue* QelPropertyValueConstructSharedPtr(QelPropertyValue* value, const void* payload, QelBool writable);
QelPropertyValue* QelPropertyValueConstructWeakPtr(QelPropertyValue* value, const void* payload, QelBool writable);

QelPropertyValue* QelPropertyValueConstructCopy(QelPropertyValue* value, const QelPropertyValue* source);
void QelPropertyValueDestruct(QelPropertyValue* value);

// Copies the source's payload and kind into a writable value, which keeps its
// own flag. Null when the value is read-only or the copy fails; either way the
// value is left as it was. Composite payloads of the same kind are assigned
// (the value's string, vector or bag keeps its allocator; a bag keeps its
// identity), others replaced by a copy.
QelPropertyValue* QelPropertyValueAssign(QelPropertyValue* value, const QelPropertyValue* source);

// Same kind and equal payloads: floats by ordered equality (NaN equals
// nothing), strings and vectors by content, shared pointers by object, weak
// pointers by count block. Values holding bags are never equal.
QelBool QelPropertyValueEqual(const QelPropertyValue* value, const QelPropertyValue* other);
QelPropertyValueType QelPropertyValueGetType(const QelPropertyValue* value);
QelBool QelPropertyValueIsWritable(const QelPropertyValue* value);

// Appends the value as one JSON object {"type":...,"value":...}; a nested bag
// is written at depth + 1 and refused 63 levels down. Returns the output, or
// null on failure (text appended before the failure stays).
QelString* QelPropertyValueToJson(const QelPropertyValue* value, QelString* output, QelUint depth);

// --------------------------------------------------------------------- getters
// Every getter checks the kind first and returns null, leaving any output
// untouched, when the value holds another kind. Scalar kinds: Get<Kind>
// copies the payload into `output` and returns it; Get<Kind>Ptr points into
// the value.

QelBool* QelPropertyValueGetBool(const QelPropertyValue* value, QelBool* output);
QelBool* QelPropertyValueGetBoolPtr(QelPropertyValue* value);
QelInt* QelPropertyValueGetInt(const QelPropertyValue* value, QelInt* output);
QelInt* QelPropertyValueGetIntPtr(QelPropertyValue* value);
QelInt16* QelPropertyValueGetInt16(const QelPropertyValue* value, QelInt16* output);
QelInt16* QelPropertyValueGetInt16Ptr(QelPropertyValue* value);
QelInt64* QelPropertyValueGetInt64(const QelPropertyValue* value, QelInt64* output);
QelInt64* QelPropertyValueGetInt64Ptr(QelPropertyValue* value);
QelUint* QelPropertyValueGetUint(const QelPropertyValue* value, QelUint* output);
QelUint* QelPropertyValueGetUintPtr(QelPropertyValue* value);
QelUint16* QelPropertyValueGetUint16(const QelPropertyValue* value, QelUint16* output);
QelUint16* QelPropertyValueGetUint16Ptr(QelPropertyValue* value);
QelSizeT* QelPropertyValueGetSizeT(const QelPropertyValue* value, QelSizeT* output);
QelSizeT* QelPropertyValueGetSizeTPtr(QelPropertyValue* value);
QelFloat32* QelPropertyValueGetFloat32(const QelPropertyValue* value, QelFloat32* output);
QelFloat32* QelPropertyValueGetFloat32Ptr(QelPropertyValue* value);
QelFloat64* QelPropertyValueGetFloat64(const QelPropertyValue* value, QelFloat64* output);
QelFloat64* QelPropertyValueGetFloat64Ptr(QelPropertyValue* value);
QelTime* QelPropertyValueGetTime(const QelPropertyValue* value, QelTime* output);
QelTime* QelPropertyValueGetTimePtr(QelPropertyValue* value);
QelVoidPtr* QelPropertyValueGetPtr(const QelPropertyValue* value, QelVoidPtr* output);
QelVoidPtr* QelPropertyValueGetPtrPtr(QelPropertyValue* value);

// Composite kinds: Get<Kind> points into the value; Copy<Kind> assigns the
// payload to the caller's object and returns it (null also when that
// assignment fails).
QelString* QelPropertyValueGetString(QelPropertyValue* value);
QelString* QelPropertyValueCopyString(const QelPropertyValue* value, QelString* output);
// The held bag itself.
QelProperties* QelPropertyValueGetProperties(QelPropertyValue* value);
// Replaces the entries and listeners of the caller's bag, under its lock, by
// copies of the held bag's (read without its lock).
QelProperties* QelPropertyValueCopyProperties(const QelPropertyValue* value, QelProperties* output);
QelVector_QelPropertyValue* QelPropertyValueGetVector(QelPropertyValue* value);
QelVector_QelPropertyValue* QelPropertyValueCopyVector(const QelPropertyValue* value,
                                                       QelVector_QelPropertyValue* output);
// The stored QelSharedPtr_<T>; Copy assigns it to the caller's record (one
// more use reference; the record's old reference is dropped).
void* QelPropertyValueGetSharedPtr(QelPropertyValue* value);
void* QelPropertyValueCopySharedPtr(const QelPropertyValue* value, void* output);
void* QelPropertyValueGetWeakPtr(QelPropertyValue* value);
void* QelPropertyValueCopyWeakPtr(const QelPropertyValue* value, void* output);
