// Composing SEI RBSPs for the tests: each message is its payload type byte
// followed by what a payload writer (size and payload) produces, and the
// RBSP ends with its trailing bits.
#pragma once

#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include <functional>
#include <utility>
#include <vector>

namespace qel::test {

using PayloadWriter = std::function<QelUint(QelBitstream*)>;

inline Bytes ComposeSei(const std::vector<std::pair<QelUint, PayloadWriter>>& messages) {
  Bytes buffer(8192);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, buffer.data(), static_cast<QelUint>(buffer.size()), 0);
  for (const auto& [type, write] : messages) {
    QelUint left = type;
    for (; left >= 255; left -= 255) QelBitstreamWriteBits(&cursor, 0xFF, 8);
    QelBitstreamWriteBits(&cursor, left, 8);
    write(&cursor);
  }
  QelBitstreamWriteTrailingBits(&cursor);
  buffer.resize(cursor.bytePosition);
  return buffer;
}

// A payload of raw bytes with its one-byte size.
inline PayloadWriter RawPayload(Bytes bytes) {
  return [bytes](QelBitstream* cursor) {
    QelUint bits = QelBitstreamWriteBits(cursor, static_cast<QelUint>(bytes.size()), 8);
    for (QelUint8 byte : bytes) bits += QelBitstreamWriteBits(cursor, byte, 8);
    return bits;
  };
}

}  // namespace qel::test
