// Vectors of strings, with the operations only they have.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

QEL_VECTOR_DECLARE(QelString)
QEL_VECTOR_DECLARE_EQUAL(QelString)
QEL_VECTOR_DECLARE_LESS(QelString)

// Appends a copy (bound to the string's own allocator); with `unique`, an
// equal string already present counts as success and nothing is appended.
QelBool QelVector_QelStringAppend(QelVector_QelString* x, const QelString* string, QelBool unique);
// As Append, with a string built from the text with the vector's allocator.
QelBool QelVector_QelStringAppendCStr(QelVector_QelString* x, const char* text, QelBool unique);
// Removes the first equal string; false when there is none.
QelBool QelVector_QelStringRemove(QelVector_QelString* x, const QelString* string);
QelBool QelVector_QelStringRemoveCStr(QelVector_QelString* x, const char* text);
QelBool QelVector_QelStringContains(const QelVector_QelString* x, const QelString* string);
QelBool QelVector_QelStringContainsCStr(const QelVector_QelString* x, const char* text);
