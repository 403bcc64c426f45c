#include "Turn/QelTurnChannelData.h"

QelTurnChannelDataStatus QelTurnChannelDataParse(const void* packet, QelSizeT length, QelTurnChannelDataView* view) {
  if (length < QEL_TURN_CHANNEL_DATA_HEADER_SIZE) return QEL_TURNCHANNELDATASTATUS_TooShort;
  const QelUint8* bytes = static_cast<const QelUint8*>(packet);
  view->number = static_cast<QelUint16>(bytes[0] << 8 | bytes[1]);
  view->declaredLength = static_cast<QelUint16>(bytes[2] << 8 | bytes[3]);
  view->data = bytes + QEL_TURN_CHANNEL_DATA_HEADER_SIZE;
  if (view->declaredLength > length - QEL_TURN_CHANNEL_DATA_HEADER_SIZE) return QEL_TURNCHANNELDATASTATUS_LengthExceeds;
  return QEL_TURNCHANNELDATASTATUS_Ok;
}

void QelTurnChannelDataWriteHeader(QelUint8* header, QelUint16 number, QelUint16 length) {
  header[0] = static_cast<QelUint8>(number >> 8);
  header[1] = static_cast<QelUint8>(number);
  header[2] = static_cast<QelUint8>(length >> 8);
  header[3] = static_cast<QelUint8>(length);
}
