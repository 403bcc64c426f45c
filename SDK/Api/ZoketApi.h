// The public client API: the library's start and stop (the API objects join
// as their subsystems arrive).
#pragma once

#include "Api/ZoketClient.h"
