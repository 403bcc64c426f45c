#include "Os/QelOrderedStringMap.h"

#include "Os/QelOrderedDefine.h"
#include "Os/QelStringTraits.h"

QEL_ORDERED_MAP_DEFINE(QelString, QelVoidPtr)
