// Hash maps from thread ids to unsigned counts: the guards' per-thread
// bookkeeping. Keys hash to themselves (QelThreadIdHash).
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelThreadId.h"
#include "Os/QelUnordered.h"

QEL_PAIR_DECLARE(QelThreadId, QelUint)
QEL_LIST_DECLARE(QelPair_QelThreadId__QelUint)
QEL_UNORDERED_DECLARE(QelThreadId, QelUint)

// The entry of a thread, or null (where Find gives the end).
inline QelListNode_QelPair_QelThreadId__QelUint* QelThreadIdMapFind_(QelUnordered_QelThreadId__QelUint* map,
                                                                     QelThreadId id) {
  auto* node = QelUnordered_QelThreadId__QelUintFind(map, &id);
  return node != QelUnordered_QelThreadId__QelUintEnd(map) ? node : nullptr;
}
