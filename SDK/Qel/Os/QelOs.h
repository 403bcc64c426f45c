// The foundation runtime: allocators, strings, formatted output, text
// encodings and the container families.
#pragma once

#include "QelAllocator.h"
#include "QelAssert.h"
#include "QelRandom.h"
#include "QelRandomDraws.h"
#include "QelRandomGenerator.h"
#include "QelTypes.h"
