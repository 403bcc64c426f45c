// The foundation runtime: allocators, strings, formatted output, text
// encodings and the container families.
#pragma once

#include "QelAllocator.h"
#include "QelAssert.h"
#include "QelBasicVectors.h"
#include "QelCStr.h"
#include "QelList.h"
#include "QelPair.h"
#include "QelRandom.h"
#include "QelRandomDraws.h"
#include "QelRandomGenerator.h"
#include "QelString.h"
#include "QelStringMap.h"
#include "QelStringPair.h"
#include "QelStringVector.h"
#include "QelTypes.h"
#include "QelUnordered.h"
#include "QelUtf.h"
#include "QelVector.h"
