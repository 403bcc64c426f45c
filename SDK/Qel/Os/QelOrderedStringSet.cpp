#include "Os/QelOrderedStringSet.h"

#include "Os/QelOrderedDefine.h"
#include "Os/QelStringTraits.h"

QEL_ORDERED_SET_DEFINE(QelString)
QEL_ORDERED_MULTISET_DEFINE(QelString)
