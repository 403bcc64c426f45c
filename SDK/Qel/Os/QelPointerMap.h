// Hash maps from untyped pointers to untyped pointers, keyed by identity.
// Neither keys nor values are owned. The hash function given at construction
// receives a pointer to the key; most users hash the key's address itself.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelUnordered.h"

QEL_PAIR_DECLARE(QelVoidPtr, QelVoidPtr)
QEL_LIST_DECLARE(QelPair_QelVoidPtr__QelVoidPtr)
QEL_UNORDERED_DECLARE(QelVoidPtr, QelVoidPtr)

// The element operations of the pair and the bucket as functions of their own.
QEL_BASIC_ELEMENT_DECLARE(QelPair_QelVoidPtr__QelVoidPtr)
QEL_BASIC_ELEMENT_DECLARE(QelUnorderedBucket_QelVoidPtr__QelVoidPtr)
