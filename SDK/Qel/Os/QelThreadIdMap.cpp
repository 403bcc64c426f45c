#include "Os/QelThreadIdMap.h"

#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelThreadId, QelUint)
