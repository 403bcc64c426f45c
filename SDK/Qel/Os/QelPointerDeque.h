// Queues of untyped pointers. The pointers are not owned.
#pragma once

#include "Os/QelDeque.h"

QEL_DEQUE_DECLARE(QelVoidPtr)
