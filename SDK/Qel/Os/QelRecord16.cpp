#include "Os/QelRecord16.h"

#include "Os/QelBasicElementDefine.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelRecord16)
QEL_BASIC_ELEMENT_DEFINE(QelRecord16)
QEL_VECTOR_DEFINE(QelRecord16)
