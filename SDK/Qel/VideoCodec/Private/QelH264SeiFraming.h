// Pieces that every SEI payload reader and writer shares: the alignment bits
// after a payload's last field and the 0xFF-extended size in front of it.
#pragma once

#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"

namespace qel::sei {

// Consumes the alignment after a payload of `consumed` bits (one bit, then
// bits up to the byte boundary, not checked); returns consumed plus those.
QelUint ReadAlignment(QelBitstream* cursor, QelUint consumed);
// The alignment a writer puts after a payload that ends off a byte boundary.
QelUint WriteAlignment(QelBitstream* cursor);
// A payload size of `bytes` as 0xFF bytes and a last byte below 255; bits written.
QelUint WriteFramedSize(QelBitstream* cursor, QelUint bytes);
// A reader's answer: the bits consumed, or 0 once the cursor has passed the
// end of the RBSP (a payload cut short is invalid).
QelUint Consumed(const QelBitstream* cursor, QelUint start);

}  // namespace qel::sei
