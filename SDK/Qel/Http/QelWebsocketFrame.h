// WebSocket frames on the wire: the header of a frame (final flag, opcode,
// mask key and payload length, lengths big-endian), the masking of payload
// bytes, and the accept value a server derives from a client's key.
#pragma once

#include "Types/QelTypes.h"

enum QelWebsocketOpcode : QelUint8 {
  QEL_WEBSOCKET_OPCODE_Continuation = 0,
  QEL_WEBSOCKET_OPCODE_Text = 1,
  QEL_WEBSOCKET_OPCODE_Binary = 2,
  QEL_WEBSOCKET_OPCODE_Close = 8,
  QEL_WEBSOCKET_OPCODE_Ping = 9,
  QEL_WEBSOCKET_OPCODE_Pong = 10,
};

// Opcodes from here on are control frames.
constexpr QelUint8 QEL_WEBSOCKET_OPCODE_FirstControl = 8;
// Longest control-frame payload: its length must fit the 7-bit field.
constexpr QelUint64 QEL_WEBSOCKET_MAX_CONTROL_PAYLOAD = 125;
// Longest header: 2 bytes, a 64-bit length and a mask key.
constexpr QelSizeT QEL_WEBSOCKET_MAX_HEADER_SIZE = 14;
// Text of an accept value (Base64 of a SHA-1 digest), without terminator.
constexpr QelSizeT QEL_WEBSOCKET_ACCEPT_LENGTH = 28;

struct QelWebsocketFrameHeader {
  QelUint8 fin;
  QelUint8 reserved;  // the three RSV bits, as they stand in byte 0
  QelUint8 opcode;
  QelUint8 masked;
  QelUint8 maskKey[4];
  QelUint64 payloadLength;
  QelSizeT headerLength;
};

enum QelWebsocketFrameReadResult : QelInt {
  QEL_WEBSOCKETFRAME_READ_NeedMore = 0,
  QEL_WEBSOCKETFRAME_READ_Complete = 1,
  // The length is written in a longer form than it needs: the header is
  // still whole and its length usable; `problem` says which form.
  QEL_WEBSOCKETFRAME_READ_OverlongLength = 2,
  // No frame can follow safely: a 64-bit length with its top bit set, or a
  // control frame that is fragmented or longer than its 125 bytes.
  QEL_WEBSOCKETFRAME_READ_Invalid = 3,
};

// Reads a header from the front of `data`. NeedMore reads nothing; the other
// results fill `header`, and those but Complete set `problem` to the text
// the connection fails with.
QelInt QelWebsocketFrameHeaderRead(const QelUint8* data, QelSizeT size, QelWebsocketFrameHeader* header,
                                   const char** problem);
// Writes the header in its shortest form into `out` (room for
// QEL_WEBSOCKET_MAX_HEADER_SIZE bytes), the mask key when `maskKey` is given;
// returns its length.
QelSizeT QelWebsocketFrameHeaderWrite(QelUint8* out, QelUint8 opcode, QelBool fin, QelUint64 payloadLength,
                                      const QelUint8* maskKey);
// XORs `size` bytes with the key, starting at key byte `keyIndex`; returns
// the key index after the last byte.
QelUint8 QelWebsocketMask(QelUint8* data, QelSizeT size, const QelUint8* maskKey, QelUint8 keyIndex);
// Writes the 28-character accept value of a key text and a terminator into
// `out`. False when the digest cannot be taken.
QelBool QelWebsocketComputeAccept(const char* key, QelSizeT keyLength, char* out);
