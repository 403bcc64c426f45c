#include "QelOrderedStringSet.h"

#include "QelOrderedDefine.h"
#include "QelStringTraits.h"

QEL_ORDERED_SET_DEFINE(QelString)
QEL_ORDERED_MULTISET_DEFINE(QelString)
