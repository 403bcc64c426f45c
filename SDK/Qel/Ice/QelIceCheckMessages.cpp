#include "Ice/Private/QelIceCheckMessages.h"

#include "Ice/Private/QelIceLog.h"

namespace qel::ice {

QelBool ParseBindingResponse(const QelStunMessage* message, QelSocketAddress* mapped) {
  if ((message->type & QEL_STUN_METHOD_MASK) != QEL_STUN_METHOD_BINDING) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received response not a binding response");
    return false;
  }
  const QelUint16 messageClass = message->type & QEL_STUN_CLASS_MASK;
  if (messageClass == QEL_STUN_CLASS_ERROR_RESPONSE) {
    const QelStunErrorCode* error = nullptr;
    for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end && error == nullptr; ++a) {
      if (a->type == QEL_STUN_ATTRIBUTE_ERROR_CODE) error = QelStunAttributeGetErrorCode(a);
    }
    if (error == nullptr) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received STUN error response with no error code attribute");
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received STUN error response: %d %.*s.", error->code,
                  static_cast<int>(error->reason.length), reinterpret_cast<const char*>(error->reason.data));
    }
    return false;
  }
  if (messageClass != QEL_STUN_CLASS_SUCCESS_RESPONSE) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
                "Received response's STUN message class 0x%04x not SuccessResponse or ErrorResponse", messageClass);
    return false;
  }
  const QelSocketAddress* plain = nullptr;
  const QelSocketAddress* xored = nullptr;
  for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
    switch (a->type) {
      case QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS:
        if (plain != nullptr) QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received response had multiple mapped addresses");
        plain = QelStunAttributeGetAddress(a);
        break;
      case QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS:
        if (xored != nullptr) QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received response had multiple XOR-mapped addresses");
        xored = QelStunAttributeGetAddress(a);
        break;
      default:
        // Known attributes the check does not use (a USERNAME that the peer
        // echoes, say) are ignored; only an unknown comprehension-required
        // one makes the response unreadable.
        if (QelStunAttributeIsUnknownComprehensionRequired(a->type)) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
                      "Received binding response included unsupported non-optional attribute 0x%04x", a->type);
          return false;
        }
        break;
    }
  }
  const QelSocketAddress* chosen = xored != nullptr ? xored : plain;
  if (chosen == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Received response did not contain a mapped addresses");
    return false;
  }
  *mapped = *chosen;
  return true;
}

QelBool QelIpAddressIsLinkLocal(const QelIpAddress* address) {
  return address->family == QEL_ADDRESSFAMILY_IPv6 && address->address[0] == 0xFE &&
         (address->address[1] & 0xC0) == 0x80;
}

QelBool SameEndpoint(const QelSocketAddress* a, const QelSocketAddress* b) {
  return a->port == b->port && QelIpAddressEqual(&a->address, &b->address);
}

QelBool GetCheckDestination(const QelTransportAddress* local, const QelTransportAddress* remote,
                            const QelNat64Prefix* prefix, QelTransportAddress* destination, QelBool* substituted) {
  *substituted = false;
  if (QelTransportAddressConstructCopy(destination, remote) == nullptr) return false;
  const QelSocketAddress* remoteSocket = QelTransportAddressGetSocketAddress(remote);
  if (remoteSocket == nullptr) return true;
  if (prefix != nullptr && prefix->length != 0) {
    QelSocketAddress synthesised{};
    if (QelIpAddressSynthesizeNat64(&synthesised.address, &remoteSocket->address, prefix) == nullptr) {
      QelTransportAddressDestruct(destination);
      return false;
    }
    synthesised.port = remoteSocket->port;
    synthesised.scopeId = 0;
    QelTransportAddressSetSocketAddress(destination, &synthesised);
    *substituted = true;
    return true;
  }
  const QelSocketAddress* localSocket = QelTransportAddressGetSocketAddress(local);
  if (localSocket != nullptr && QelIpAddressIsLinkLocal(&localSocket->address) && localSocket->scopeId != 0 &&
      QelIpAddressIsLinkLocal(&remoteSocket->address) && remoteSocket->scopeId == 0) {
    QelSocketAddress scoped = *remoteSocket;
    scoped.scopeId = localSocket->scopeId;
    QelTransportAddressSetSocketAddress(destination, &scoped);
    *substituted = true;
  }
  return true;
}

}  // namespace qel::ice
