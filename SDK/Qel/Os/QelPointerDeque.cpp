#include "QelPointerDeque.h"

#include "QelDequeDefine.h"

QEL_DEQUE_DEFINE(QelVoidPtr)
