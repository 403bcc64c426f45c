// The handle of the process's transport, for those who only pass it on.
#pragma once

#include "Api/ZoketApiHandle.h"

ZOKET_API_HANDLE_DECLARE(ZoketTransport)
