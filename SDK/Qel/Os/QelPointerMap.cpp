#include "Os/QelPointerMap.h"

#include "Os/QelBasicElementDefine.h"
#include "Os/QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelVoidPtr, QelVoidPtr)
QEL_BASIC_ELEMENT_DEFINE(QelPair_QelVoidPtr__QelVoidPtr)
QEL_BASIC_ELEMENT_DEFINE(QelUnorderedBucket_QelVoidPtr__QelVoidPtr)
