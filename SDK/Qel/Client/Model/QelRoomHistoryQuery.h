// What a room's message history is asked for: the page around an apex (a
// message id or a moment), so many messages before and after it. The room
// hands it to its signalling technology, and the hosted-room service hands
// the same record to its listener.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

enum QelRoomHistoryApex : QelInt {
  QEL_ROOMHISTORYAPEX_MessageId = 0,
  QEL_ROOMHISTORYAPEX_Timestamp = 1,
};

struct QelRoomHistoryQuery {
  QelRoomHistoryApex apexKind;
  QelInt64 apex;   // a message id, or a QelTime (nanoseconds since 1970-01-01 UTC)
  QelUint before;  // 0 when not asked
  QelUint after;   // 0 when not asked
};
