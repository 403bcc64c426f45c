// What kind of parsed value each attribute type carries, and big-endian
// access to wire bytes, shared by the attribute constructors and the parser.
#pragma once

#include "Types/QelTypes.h"

namespace qel::stun {

enum class AttributeKind {
  Raw,         // value bytes only
  Address,     // plain socket address
  XorAddress,  // socket address XOR-ed with the transaction buffer
  ErrorCode,
  TypeList,  // UNKNOWN-ATTRIBUTES
  Flag,      // one byte, bit 7
  Uint8,     // first byte of a 4-byte value
  Uint16,    // first two bytes of a 4-byte value
  Uint32,
  Uint64,
  Empty,
};

AttributeKind KindOf(QelUint16 type);

inline QelUint16 Load16(const QelUint8* bytes) { return static_cast<QelUint16>(bytes[0] << 8 | bytes[1]); }
inline QelUint Load32(const QelUint8* bytes) {
  return static_cast<QelUint>(bytes[0]) << 24 | static_cast<QelUint>(bytes[1]) << 16 |
         static_cast<QelUint>(bytes[2]) << 8 | bytes[3];
}
inline QelUint64 Load64(const QelUint8* bytes) {
  return static_cast<QelUint64>(Load32(bytes)) << 32 | Load32(bytes + 4);
}
inline void Store16(QelUint8* bytes, QelUint16 value) {
  bytes[0] = static_cast<QelUint8>(value >> 8);
  bytes[1] = static_cast<QelUint8>(value);
}
inline void Store32(QelUint8* bytes, QelUint value) {
  Store16(bytes, static_cast<QelUint16>(value >> 16));
  Store16(bytes + 2, static_cast<QelUint16>(value));
}
inline void Store64(QelUint8* bytes, QelUint64 value) {
  Store32(bytes, static_cast<QelUint>(value >> 32));
  Store32(bytes + 4, static_cast<QelUint>(value));
}

// Value bytes of an attribute with its padding: a multiple of 4.
inline QelSizeT PaddedLength(QelSizeT length) { return (length + 3) & ~static_cast<QelSizeT>(3); }

}  // namespace qel::stun
