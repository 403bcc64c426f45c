#include "Os/QelPointerDeque.h"

#include "Os/QelDequeDefine.h"

QEL_DEQUE_DEFINE(QelVoidPtr)
