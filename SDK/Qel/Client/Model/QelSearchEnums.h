// The small enumerations of the search model: the comparison operator of a
// field condition, the direction of a sort key and the type of a described
// field. Their texts are wire values of the directory-search protocol.
// Every value helper exists so that generic record code can treat these
// like any other member.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

enum QelSearchOperator : QelInt {
  QEL_SEARCHOPERATOR_E = 0,
  QEL_SEARCHOPERATOR_SE = 1,
  QEL_SEARCHOPERATOR_SSE = 2,
  QEL_SEARCHOPERATOR_NE = 3,
  QEL_SEARCHOPERATOR_SNE = 4,
  QEL_SEARCHOPERATOR_SSNE = 5,
  QEL_SEARCHOPERATOR_LT = 6,
  QEL_SEARCHOPERATOR_GT = 7,
  QEL_SEARCHOPERATOR_LE = 8,
  QEL_SEARCHOPERATOR_GE = 9,
  QEL_SEARCHOPERATOR_WM = 10,
  QEL_SEARCHOPERATOR_IN = 11,
  QEL_SEARCHOPERATOR_NI = 12,
};

enum QelSearchSortDirection : QelInt {
  QEL_SEARCHSORTDIRECTION_Ascending = 0,
  QEL_SEARCHSORTDIRECTION_Descending = 1,
};

enum QelSearchFieldDescriptionType : QelInt {
  QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple = 0,
  QEL_SEARCHFIELDDESCRIPTIONTYPE_Records = 1,
};

// "E" ... "NI"; "ERROR!" out of range.
const char* QelSearchOperatorGetName(QelSearchOperator value);
// Appends the text; out of range appends nothing and answers null.
QelString* QelSearchOperatorAppendToString(QelSearchOperator value, QelString* string);
// "ascending", "descending"; "ERROR!" otherwise.
const char* QelSearchSortDirectionGetName(QelSearchSortDirection value);
// "simple", "records"; "ERROR!" otherwise.
const char* QelSearchFieldDescriptionTypeGetName(QelSearchFieldDescriptionType value);

// Value helpers. A default-constructed value is indeterminate until assigned;
// destruction leaves the memory as it is. Validity accepts every value.
#define QEL_SEARCH_ENUM_HELPERS_(E)                             \
  inline E* E##ConstructDefault(E* value) { return value; }     \
  inline E* E##ConstructCopy(E* destination, const E* source) { \
    *destination = *source;                                     \
    return destination;                                         \
  }                                                             \
  inline E* E##Assign(E* destination, const E* source) {        \
    *destination = *source;                                     \
    return destination;                                         \
  }                                                             \
  inline void E##Destruct(E*) {}                                \
  inline QelBool E##IsValid(const E*) { return true; }

QEL_SEARCH_ENUM_HELPERS_(QelSearchOperator)
QEL_SEARCH_ENUM_HELPERS_(QelSearchSortDirection)
QEL_SEARCH_ENUM_HELPERS_(QelSearchFieldDescriptionType)
