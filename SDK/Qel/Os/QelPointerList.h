// Lists of untyped pointers: stable node handles for registries whose members
// come and go. The pointers are not owned.
#pragma once

#include "Os/QelList.h"

QEL_LIST_DECLARE(QelVoidPtr)
