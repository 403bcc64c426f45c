// Rooms by text key, as a user keeps them: a map of room handles (the rooms
// awaiting creation, which the map keeps alive) and a map of weak room
// references (the registry of the rooms a user knows, which never keeps a
// room alive; its statistics walk it and lock each room for the visit).
// Inserting copies the key and takes a use or a weak count; erasing drops it.
#pragma once

#include "Api/ZoketRoomHandle.h"
#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelString.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnordered.h"

typedef QelWeakPtr_ZoketRoomImpl ZoketRoomWeakRef;
QEL_WEAKPTR_ELEMENT(ZoketRoomImpl)

QEL_PAIR_DECLARE(QelString, ZoketRoom)
QEL_LIST_DECLARE(QelPair_QelString__ZoketRoom)
QEL_UNORDERED_DECLARE(QelString, ZoketRoom)

QEL_PAIR_DECLARE(QelString, ZoketRoomWeakRef)
QEL_LIST_DECLARE(QelPair_QelString__ZoketRoomWeakRef)
QEL_UNORDERED_DECLARE(QelString, ZoketRoomWeakRef)
