// A name/value pair: the identities a session announces and the property
// lists that rooms and calls exchange with their technologies.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelSessionProperty {
  QelString name;
  QelString value;
  QelAllocator* allocator;
};

// Null without memory; null texts are empty.
QelSessionProperty* QelSessionPropertyConstructCStr(QelSessionProperty* pair, const char* name, const char* value,
                                                    QelAllocator* allocator);
QelSessionProperty* QelSessionPropertyConstructDefault(QelSessionProperty* pair, QelAllocator* allocator);
QelSessionProperty* QelSessionPropertyConstruct(QelSessionProperty* pair, const QelString* name, const QelString* value,
                                                QelAllocator* allocator);
QelSessionProperty* QelSessionPropertyConstructCopy(QelSessionProperty* pair, const QelSessionProperty* other);
QelSessionProperty* QelSessionPropertyAssign(QelSessionProperty* pair, const QelSessionProperty* other);
void QelSessionPropertyDestruct(QelSessionProperty* pair);
// By name, then by value.
QelBool QelSessionPropertyLess(const QelSessionProperty* a, const QelSessionProperty* b);
QelBool QelSessionPropertyEqual(const QelSessionProperty* a, const QelSessionProperty* b);
// Null for a null pair.
const char* QelSessionPropertyGetName(const QelSessionProperty* pair);
const char* QelSessionPropertyGetValue(const QelSessionProperty* pair);
// The stored text; null without memory.
const char* QelSessionPropertySetName(QelSessionProperty* pair, const QelString* name);
const char* QelSessionPropertySetNameCStr(QelSessionProperty* pair, const char* name);
const char* QelSessionPropertySetValue(QelSessionProperty* pair, const QelString* value);
const char* QelSessionPropertySetValueCStr(QelSessionProperty* pair, const char* value);

QEL_VECTOR_DECLARE(QelSessionProperty)
// The value of the first pair with that name; null when there is none.
const QelString* QelVector_QelSessionPropertyFind(const QelVector_QelSessionProperty* vector, const QelString* name);
const char* QelVector_QelSessionPropertyFindCStr(const QelVector_QelSessionProperty* vector, const char* name);
// Whether the first pair with that name holds the value (later pairs of the
// same name are not consulted).
QelBool QelVector_QelSessionPropertyHas(const QelVector_QelSessionProperty* vector, const QelString* name,
                                        const QelString* value);
QelBool QelVector_QelSessionPropertyHasCStr(const QelVector_QelSessionProperty* vector, const char* name,
                                            const char* value);
