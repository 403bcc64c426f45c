#include "QelOrderedStringMap.h"

#include "QelOrderedDefine.h"
#include "QelStringTraits.h"

QEL_ORDERED_MAP_DEFINE(QelString, QelVoidPtr)
