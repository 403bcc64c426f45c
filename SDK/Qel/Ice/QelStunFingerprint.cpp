// FINGERPRINT: standard ICE agents drop connectivity checks and responses
// without it, and it tells STUN apart from media on a shared port. A received
// message is checked only when it carries one, so peers that never send it
// still work.
#include "Ice/Private/QelStunFingerprint.h"
#include "Ice/Private/QelStunAttributeKind.h"
#include "Ice/QelStunMessage.h"

namespace {

constexpr QelUint kFingerprintXor = 0x5354554e;
// The attribute on the wire: its header and the 32-bit value.
constexpr QelSizeT kFingerprintAttributeSize = 8;

// The CRC-32 of ISO 3309 and ITU-T V.42 (reflected polynomial 0xEDB88320),
// one table step per byte.
struct Crc32Table {
  QelUint entries[256];
  constexpr Crc32Table() : entries() {
    for (QelUint byte = 0; byte < 256; ++byte) {
      QelUint crc = byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      entries[byte] = crc;
    }
  }
};
constexpr Crc32Table kCrc32Table;

}  // namespace

namespace qel::stun {

QelUint FingerprintOf(const QelUint8* bytes, QelSizeT length) {
  QelUint crc = 0xFFFFFFFFu;
  for (QelSizeT i = 0; i < length; ++i) crc = kCrc32Table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return (crc ^ 0xFFFFFFFFu) ^ kFingerprintXor;
}

}  // namespace qel::stun

QelBool QelStunMessageCheckFingerprint(const QelStunMessage* message, const QelDataBuffer* packet) {
  const QelStunAttribute* fingerprint = nullptr;
  for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
    if (a->type == QEL_STUN_ATTRIBUTE_FINGERPRINT) fingerprint = a;
  }
  if (fingerprint == nullptr) return true;
  // It covers everything before it, so anywhere but last it cannot hold.
  if (fingerprint != message->attributes.end - 1 || fingerprint->value.length != 4) return false;
  if (packet->length < QEL_STUN_HEADER_SIZE) return false;
  const QelSizeT end = QEL_STUN_HEADER_SIZE + qel::stun::Load16(packet->data + 2);
  if (end < QEL_STUN_HEADER_SIZE + kFingerprintAttributeSize || packet->length < end) return false;
  return qel::stun::FingerprintOf(packet->data, end - kFingerprintAttributeSize) ==
         qel::stun::Load32(fingerprint->value.data);
}
