// The FINGERPRINT value of a serialized message, shared by the builder that
// appends it and the check of received messages.
#pragma once

#include "Types/QelTypes.h"

namespace qel::stun {

// The CRC-32 of `length` bytes XOR-ed with 0x5354554e (RFC 5389 15.5).
QelUint FingerprintOf(const QelUint8* bytes, QelSizeT length);

}  // namespace qel::stun
