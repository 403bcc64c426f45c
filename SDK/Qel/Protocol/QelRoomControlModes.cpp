#include "Protocol/QelRoomControlModes.h"

QelRoomControlModes* QelRoomControlModesConstructDefault(QelRoomControlModes* modes) {
  for (QelSourceControlMode& mode : modes->modes) mode = QEL_SOURCECONTROLMODE_Default;
  return modes;
}

QelRoomControlModes* QelRoomControlModesAssign(QelRoomControlModes* destination, const QelRoomControlModes* source) {
  *destination = *source;
  return destination;
}
