#include "QelPointerSet.h"

#include "QelOrderedDefine.h"

QEL_ORDERED_SET_DEFINE(QelVoidPtr)
