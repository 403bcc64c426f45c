// Ordered sets of strings: each key once, or (multiset) equal keys kept in
// insertion order. Keys are ordered by QelStringCompare (bytes as unsigned
// values, then the shorter first) and copied into the nodes with the
// allocator of the string given.
#pragma once

#include "Os/QelOrdered.h"
#include "Os/QelString.h"

QEL_ORDERED_SET_DECLARE(QelString)
QEL_ORDERED_MULTISET_DECLARE(QelString)
