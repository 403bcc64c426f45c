// Network byte order at a byte cursor: each reader and writer handles one
// 8-, 16- or 32-bit value and moves the cursor past it. The callers check
// bounds before they read or write.
#pragma once

#include "Types/QelTypes.h"

inline QelUint16 QelRtpHostToNetwork16(QelUint16 value) { return __builtin_bswap16(value); }
inline QelUint QelRtpHostToNetwork32(QelUint value) { return __builtin_bswap32(value); }
inline QelUint16 QelRtpNetworkToHost16(QelUint16 value) { return __builtin_bswap16(value); }
inline QelUint QelRtpNetworkToHost32(QelUint value) { return __builtin_bswap32(value); }

inline QelUint8 QelRtpCursorRead8(const QelUint8** cursor) { return *(*cursor)++; }
inline QelUint16 QelRtpCursorRead16(const QelUint8** cursor) {
  const QelUint8* p = *cursor;
  *cursor += 2;
  return static_cast<QelUint16>((p[0] << 8) | p[1]);
}
inline QelUint QelRtpCursorRead32(const QelUint8** cursor) {
  const QelUint8* p = *cursor;
  *cursor += 4;
  return (QelUint{p[0]} << 24) | (QelUint{p[1]} << 16) | (QelUint{p[2]} << 8) | QelUint{p[3]};
}

inline void QelRtpCursorWrite8(QelUint8** cursor, QelUint8 value) { *(*cursor)++ = value; }
inline void QelRtpCursorWrite16(QelUint8** cursor, QelUint16 value) {
  QelUint8* p = *cursor;
  p[0] = static_cast<QelUint8>(value >> 8);
  p[1] = static_cast<QelUint8>(value);
  *cursor += 2;
}
inline void QelRtpCursorWrite32(QelUint8** cursor, QelUint value) {
  QelUint8* p = *cursor;
  p[0] = static_cast<QelUint8>(value >> 24);
  p[1] = static_cast<QelUint8>(value >> 16);
  p[2] = static_cast<QelUint8>(value >> 8);
  p[3] = static_cast<QelUint8>(value);
  *cursor += 4;
}
