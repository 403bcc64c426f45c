// Ordered maps keyed by strings, in QelStringCompare order. The map owns its
// keys; values are untyped pointers (registries of named objects).
#pragma once

#include "Os/QelOrdered.h"
#include "Os/QelStringMap.h"

QEL_ORDERED_MAP_DECLARE(QelString, QelVoidPtr)
