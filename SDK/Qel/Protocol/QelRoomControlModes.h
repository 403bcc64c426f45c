// The six source control modes of a room or of one of its users, one per
// source type.
#pragma once

#include "Protocol/QelAdminComponentRecords.h"
#include "Utils/QelSourceType.h"

// Indexed by QelSourceType: interactive audio, non-interactive audio,
// interactive video, non-interactive video, interactive other,
// non-interactive other.
struct QelRoomControlModes {
  QelSourceControlMode modes[QEL_SOURCETYPE_NoninteractiveOther + 1];
};

// All six Default; cannot fail.
QelRoomControlModes* QelRoomControlModesConstructDefault(QelRoomControlModes* modes);
// Copies all six; cannot fail.
QelRoomControlModes* QelRoomControlModesAssign(QelRoomControlModes* destination, const QelRoomControlModes* source);
