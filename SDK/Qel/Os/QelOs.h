// The foundation runtime: allocators, strings, formatted output, text
// encodings and the container families.
#pragma once

#include "QelAllocator.h"
#include "QelAssert.h"
#include "QelCStr.h"
#include "QelTypes.h"
#include "QelUtf.h"
