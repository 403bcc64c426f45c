// Hash maps keyed by strings. A map owns its keys (each copied with the
// allocator of the key it was given); values are untyped pointers or strings.
// Construct them with QelStringHash as the hash function.
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Os/QelUnordered.h"

QEL_PAIR_DECLARE(QelString, QelVoidPtr)
QEL_LIST_DECLARE(QelPair_QelString__QelVoidPtr)
QEL_UNORDERED_DECLARE(QelString, QelVoidPtr)

QEL_LIST_DECLARE(QelPair_QelString__QelString)
QEL_UNORDERED_DECLARE(QelString, QelString)
