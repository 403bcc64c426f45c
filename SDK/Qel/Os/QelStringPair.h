// Pairs of strings and their vectors: the name/value lists many records carry.
#pragma once

#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

QEL_PAIR_DECLARE(QelString, QelString)
void QelPair_QelString__QelStringDestruct(QelPair_QelString__QelString* pair);

QEL_VECTOR_DECLARE(QelPair_QelString__QelString)
QEL_VECTOR_DECLARE_EQUAL(QelPair_QelString__QelString)
QEL_VECTOR_DECLARE_LESS(QelPair_QelString__QelString)
