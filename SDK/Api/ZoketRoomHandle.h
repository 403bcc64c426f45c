// The handle of a room, for those who only keep or pass rooms on (the user's
// room map, the events that carry a room).
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Os/QelVector.h"

ZOKET_API_HANDLE_DECLARE(ZoketRoom)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketRoom)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketRoom)

// Defined with the user, which lists its rooms in one.
QEL_VECTOR_DECLARE(ZoketRoom)
