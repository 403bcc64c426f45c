// Hash maps keyed by strings. A map owns its keys (each copied with the
// allocator of the key it was given); values are untyped pointers or strings.
// Construct them with QelStringHash as the hash function.
#pragma once

#include "QelList.h"
#include "QelPair.h"
#include "QelString.h"
#include "QelStringPair.h"
#include "QelUnordered.h"

QEL_PAIR_DECLARE(QelString, QelVoidPtr)
QEL_LIST_DECLARE(QelPair_QelString__QelVoidPtr)
QEL_UNORDERED_DECLARE(QelString, QelVoidPtr)

QEL_LIST_DECLARE(QelPair_QelString__QelString)
QEL_UNORDERED_DECLARE(QelString, QelString)
