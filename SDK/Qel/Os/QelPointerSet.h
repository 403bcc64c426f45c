// Ordered sets of untyped pointers, in address order. The pointers are stored
// by value and not owned; two keys are equal when they are the same address.
#pragma once

#include "Os/QelOrdered.h"

QEL_ORDERED_SET_DECLARE(QelVoidPtr)
