// The item vector of JSON values. The member map's type is the foundation's
// hash map, but its functions are not instantiated: member nodes share a
// block with their names, so only QelJsonMembers.cpp makes, changes and
// frees member tables, and a generic call on one fails to link.
#include "Json/QelJsonTraits.h"
#include "Json/QelJsonValue.h"
#include "Os/QelVectorDefine.h"

QEL_VECTOR_DEFINE(QelJson)
