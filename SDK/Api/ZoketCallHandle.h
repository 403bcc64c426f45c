// The handle of a one-to-one call, for those who only keep or pass calls on
// (the user's call map, the events that carry a call).
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Os/QelVector.h"

ZOKET_API_HANDLE_DECLARE(ZoketCall)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketCall)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketCall)

// Defined with the user, which lists its calls in one.
QEL_VECTOR_DECLARE(ZoketCall)
