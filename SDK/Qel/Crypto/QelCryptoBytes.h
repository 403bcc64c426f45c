// Byte-order loads and stores and memory wiping shared by the crypto routines.
#pragma once

#include "Types/QelTypes.h"

#include <string.h>
#include <cstring>

namespace qel::crypto {

inline QelUint LoadBigEndian32(const QelUint8* bytes) {
  QelUint value;
  std::memcpy(&value, bytes, sizeof value);
  return __builtin_bswap32(value);
}

inline void StoreBigEndian32(QelUint8* bytes, QelUint value) {
  value = __builtin_bswap32(value);
  std::memcpy(bytes, &value, sizeof value);
}

inline QelUint64 LoadBigEndian64(const QelUint8* bytes) {
  QelUint64 value;
  std::memcpy(&value, bytes, sizeof value);
  return __builtin_bswap64(value);
}

inline void StoreBigEndian64(QelUint8* bytes, QelUint64 value) {
  value = __builtin_bswap64(value);
  std::memcpy(bytes, &value, sizeof value);
}

inline QelUint LoadLittleEndian32(const QelUint8* bytes) {
  QelUint value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void StoreLittleEndian32(QelUint8* bytes, QelUint value) { std::memcpy(bytes, &value, sizeof value); }

inline void StoreLittleEndian64(QelUint8* bytes, QelUint64 value) { std::memcpy(bytes, &value, sizeof value); }

// Adds one to a 16-byte block read as a big-endian integer, modulo 2^128.
inline void IncrementBlock128(QelUint8* block) {
  for (int i = 15; i >= 0; --i)
    if (++block[i] != 0) return;
}

// Overwrites secrets in a way the compiler may not drop as a dead store.
inline void Wipe(void* memory, QelSizeT size) { explicit_bzero(memory, size); }

template <class Record>
inline void WipeRecord(Record* record) {
  Wipe(record, sizeof *record);
}

template <class Record>
inline bool IsAllZero(const Record& record) {
  const auto* bytes = reinterpret_cast<const QelUint8*>(&record);
  QelUint8 any = 0;
  for (QelSizeT i = 0; i < sizeof record; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace qel::crypto
