// Which comprehension-required attributes the TURN client understands: an
// answer may carry any of them, read or not, and only one outside the set
// makes it unusable.
#pragma once

#include "Types/QelTypes.h"

namespace qel::turn {

// True for a comprehension-required type (below 0x8000) that is none of the
// STUN, TURN (UDP, TCP and IPv6 relaying) or ICE attributes.
QelBool IsUnknownComprehensionRequired(QelUint16 type);

}  // namespace qel::turn
