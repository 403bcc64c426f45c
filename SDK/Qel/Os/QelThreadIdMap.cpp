#include "QelThreadIdMap.h"

#include "QelElementTraits.h"
#include "QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelThreadId, QelUint)
