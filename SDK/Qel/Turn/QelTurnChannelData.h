// The ChannelData message: channel number (0x4000 to 0x7FFF) and data length,
// both big-endian 16 bits, then the data. Over datagrams nothing follows the
// data; over streams the framer pads it to a multiple of four bytes.
#pragma once

#include "Types/QelTypes.h"

constexpr QelSizeT QEL_TURN_CHANNEL_DATA_HEADER_SIZE = 4;

enum QelTurnChannelDataStatus : QelInt {
  QEL_TURNCHANNELDATASTATUS_Ok = 0,
  QEL_TURNCHANNELDATASTATUS_TooShort = 1,       // no whole header
  QEL_TURNCHANNELDATASTATUS_LengthExceeds = 2,  // the length field runs past the packet
};

struct QelTurnChannelDataView {
  QelUint16 number;
  QelUint16 declaredLength;
  const QelUint8* data;  // into the packet; bytes beyond the declared length are ignored
};

QelTurnChannelDataStatus QelTurnChannelDataParse(const void* packet, QelSizeT length, QelTurnChannelDataView* view);
void QelTurnChannelDataWriteHeader(QelUint8* header, QelUint16 number, QelUint16 length);
