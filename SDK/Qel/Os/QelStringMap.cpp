#include "Os/QelStringMap.h"

#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelString, QelVoidPtr)
QEL_UNORDERED_DEFINE(QelString, QelString)
