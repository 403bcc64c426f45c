#include "Os/QelStringPair.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"

QEL_PAIR_ELEMENT(QelString, QelString)

void QelPair_QelString__QelStringDestruct(QelPair_QelString__QelString* pair) {
  qel::ElementTraits<QelPair_QelString__QelString>::Destruct(pair);
}

QEL_VECTOR_DEFINE(QelPair_QelString__QelString)
QEL_VECTOR_DEFINE_EQUAL(QelPair_QelString__QelString)
QEL_VECTOR_DEFINE_LESS(QelPair_QelString__QelString)
