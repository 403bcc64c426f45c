#include "QelStringMap.h"

#include "QelStringTraits.h"
#include "QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelString, QelVoidPtr)
QEL_UNORDERED_DEFINE(QelString, QelString)
