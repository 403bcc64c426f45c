#include "Api/ZoketRoomMaps.h"

#include "Os/QelListDefine.h"
#include "Os/QelUnorderedDefine.h"

QEL_UNORDERED_DEFINE(QelString, ZoketRoom)
QEL_UNORDERED_DEFINE(QelString, ZoketRoomWeakRef)
