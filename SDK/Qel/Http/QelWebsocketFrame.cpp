// Frame headers and masking, as both directions of a connection use them.
#include "Http/QelWebsocketFrame.h"

#include "Crypto/QelSha1.h"
#include "Utils/QelBase64.h"

#include <cstring>

namespace {

constexpr QelUint8 kLength16 = 126;
constexpr QelUint8 kLength64 = 127;
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

QelUint64 ReadBigEndian(const QelUint8* data, QelSizeT count) {
  QelUint64 value = 0;
  for (QelSizeT i = 0; i < count; ++i) value = value << 8 | data[i];
  return value;
}

void WriteBigEndian(QelUint8* out, QelUint64 value, QelSizeT count) {
  for (QelSizeT i = count; i-- > 0; value >>= 8) out[i] = static_cast<QelUint8>(value);
}

}  // namespace

QelInt QelWebsocketFrameHeaderRead(const QelUint8* data, QelSizeT size, QelWebsocketFrameHeader* header,
                                   const char** problem) {
  if (size < 2) return QEL_WEBSOCKETFRAME_READ_NeedMore;
  const QelUint8 lengthField = data[1] & 0x7f;
  const QelSizeT lengthBytes = lengthField == kLength16 ? 2 : lengthField == kLength64 ? 8 : 0;
  const QelUint8 masked = data[1] >> 7;
  const QelSizeT headerLength = 2 + lengthBytes + (masked ? 4 : 0);
  if (size < headerLength) return QEL_WEBSOCKETFRAME_READ_NeedMore;

  header->fin = data[0] >> 7;
  header->reserved = data[0] & 0x70;
  header->opcode = data[0] & 0x0f;
  header->masked = masked;
  header->payloadLength = lengthBytes == 0 ? lengthField : ReadBigEndian(data + 2, lengthBytes);
  header->headerLength = headerLength;
  if (masked) {
    std::memcpy(header->maskKey, data + 2 + lengthBytes, 4);
  } else {
    std::memset(header->maskKey, 0, 4);
  }

  // A length beyond 63 bits cannot be counted down safely, and a control
  // frame is held whole until it ends: neither may be taken on trust.
  if (lengthBytes == 8 && (header->payloadLength >> 63) != 0) {
    *problem = "Payload length with the most significant bit set";
    return QEL_WEBSOCKETFRAME_READ_Invalid;
  }
  if (header->opcode >= QEL_WEBSOCKET_OPCODE_FirstControl) {
    if (header->payloadLength > QEL_WEBSOCKET_MAX_CONTROL_PAYLOAD) {
      *problem = "Control frame longer than 125 bytes";
      return QEL_WEBSOCKETFRAME_READ_Invalid;
    }
    if (!header->fin) {
      *problem = "Fragmented control frame";
      return QEL_WEBSOCKETFRAME_READ_Invalid;
    }
  }
  if (lengthBytes == 2 && header->payloadLength < kLength16) {
    *problem = "Value < 126 encoded in 2 bytes";
    return QEL_WEBSOCKETFRAME_READ_OverlongLength;
  }
  if (lengthBytes == 8 && header->payloadLength <= 0xffff) {
    *problem = "Value <= 0xfff encoded in 8 bytes";
    return QEL_WEBSOCKETFRAME_READ_OverlongLength;
  }
  return QEL_WEBSOCKETFRAME_READ_Complete;
}

QelSizeT QelWebsocketFrameHeaderWrite(QelUint8* out, QelUint8 opcode, QelBool fin, QelUint64 payloadLength,
                                      const QelUint8* maskKey) {
  out[0] = static_cast<QelUint8>((fin ? 0x80 : 0) | (opcode & 0x0f));
  const QelUint8 maskBit = maskKey != nullptr ? 0x80 : 0;
  QelSizeT length = 2;
  if (payloadLength < kLength16) {
    out[1] = static_cast<QelUint8>(maskBit | payloadLength);
  } else if (payloadLength <= 0xffff) {
    out[1] = maskBit | kLength16;
    WriteBigEndian(out + 2, payloadLength, 2);
    length += 2;
  } else {
    out[1] = maskBit | kLength64;
    WriteBigEndian(out + 2, payloadLength, 8);
    length += 8;
  }
  if (maskKey != nullptr) {
    std::memcpy(out + length, maskKey, 4);
    length += 4;
  }
  return length;
}

QelUint8 QelWebsocketMask(QelUint8* data, QelSizeT size, const QelUint8* maskKey, QelUint8 keyIndex) {
  QelSizeT i = 0;
  // Byte by byte up to a key boundary, then a word at a time.
  for (; i < size && (keyIndex & 3) != 0; ++i, ++keyIndex) data[i] ^= maskKey[keyIndex & 3];
  QelUint64 wideKey;
  QelUint8 pattern[8];
  for (int k = 0; k < 8; ++k) pattern[k] = maskKey[k & 3];
  std::memcpy(&wideKey, pattern, 8);
  for (; i + 8 <= size; i += 8) {
    QelUint64 word;
    std::memcpy(&word, data + i, 8);
    word ^= wideKey;
    std::memcpy(data + i, &word, 8);
  }
  for (; i < size; ++i, ++keyIndex) data[i] ^= maskKey[keyIndex & 3];
  return keyIndex & 3;
}

QelBool QelWebsocketComputeAccept(const char* key, QelSizeT keyLength, char* out) {
  QelSha1 context;
  QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
  QelSha1Construct(&context);
  const bool digested = QelSha1Update(&context, key, keyLength) &&
                        QelSha1Update(&context, kAcceptGuid, sizeof kAcceptGuid - 1) && QelSha1Final(&context, digest);
  QelSha1Destruct(&context);
  if (!digested) return false;
  QelBase64Encode(digest, sizeof digest, out, false);
  return true;
}
