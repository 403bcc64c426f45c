// The member map and the item vector of JSON values.
#include "QelJsonValue.h"
#include "QelJsonTraits.h"
#include "QelStringTraits.h"
#include "QelUnorderedDefine.h"
#include "QelVectorDefine.h"

QEL_UNORDERED_DEFINE(QelString, QelJson)
QEL_VECTOR_DEFINE(QelJson)
