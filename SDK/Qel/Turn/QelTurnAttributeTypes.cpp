#include "Turn/Private/QelTurnAttributeTypes.h"

#include "Ice/QelStunMessage.h"

namespace qel::turn {

namespace {

constexpr QelUint16 kComprehensionOptional = 0x8000;

// STUN itself, TURN relaying over UDP and TCP and of IPv6, and the ICE
// checks: a server or peer speaking any of these may echo or add them, and
// an answer stays meaningful when the client ignores those it does not use.
constexpr QelUint16 kKnownComprehensionRequired[] = {
    QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS,
    QEL_STUN_ATTRIBUTE_USERNAME,
    QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY,
    QEL_STUN_ATTRIBUTE_ERROR_CODE,
    QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES,
    QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER,
    QEL_STUN_ATTRIBUTE_LIFETIME,
    QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS,
    QEL_STUN_ATTRIBUTE_DATA,
    QEL_STUN_ATTRIBUTE_REALM,
    QEL_STUN_ATTRIBUTE_NONCE,
    QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS,
    QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY,
    QEL_STUN_ATTRIBUTE_EVEN_PORT,
    QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT,
    QEL_STUN_ATTRIBUTE_DONT_FRAGMENT,
    QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS,
    QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN,
    QEL_STUN_ATTRIBUTE_PRIORITY,
    QEL_STUN_ATTRIBUTE_USE_CANDIDATE,
    QEL_STUN_ATTRIBUTE_CONNECTION_ID,
};

}  // namespace

QelBool IsUnknownComprehensionRequired(QelUint16 type) {
  if (type >= kComprehensionOptional) return false;
  for (QelUint16 known : kKnownComprehensionRequired) {
    if (type == known) return false;
  }
  return true;
}

}  // namespace qel::turn
