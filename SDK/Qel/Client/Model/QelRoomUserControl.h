// The media and chat control entry of one user of a room: a mode per source
// type and a chat mode; a mode of Default means "as the room default".
#pragma once

#include "Os/QelString.h"
#include "Protocol/QelRoomControlModes.h"

struct QelRoomUserControl {
  QelString userId;  // equal to the key under which the entry is stored
  QelRoomControlModes modes;
  QelChatControlMode chatMode;
  QelAllocator* allocator;
};

// Null userId means empty.
QelRoomUserControl* QelRoomUserControlConstruct(QelRoomUserControl* entry, const QelString* userId,
                                                const QelRoomControlModes* modes, QelChatControlMode chatMode,
                                                QelAllocator* allocator);
QelRoomUserControl* QelRoomUserControlConstructCopy(QelRoomUserControl* entry, const QelRoomUserControl* other);
QelRoomUserControl* QelRoomUserControlAssign(QelRoomUserControl* entry, const QelRoomUserControl* other);
void QelRoomUserControlDestruct(QelRoomUserControl* entry);
