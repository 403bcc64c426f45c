#include "Os/QelPointerSet.h"

#include "Os/QelOrderedDefine.h"

QEL_ORDERED_SET_DEFINE(QelVoidPtr)
