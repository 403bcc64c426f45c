// The member map and the item vector of JSON values.
#include "Json/QelJsonTraits.h"
#include "Json/QelJsonValue.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "Os/QelVectorDefine.h"

QEL_UNORDERED_DEFINE(QelString, QelJson)
QEL_VECTOR_DEFINE(QelJson)
