#include "Os/QelPointerList.h"

#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"

QEL_LIST_DEFINE(QelVoidPtr)
