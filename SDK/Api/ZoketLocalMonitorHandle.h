// The handle of a local monitor, for those who only pass it on.
#pragma once

#include "Api/ZoketApiHandle.h"

ZOKET_API_HANDLE_DECLARE(ZoketLocalMonitor)
