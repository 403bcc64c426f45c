// The rules every request kind applies to an error response: 401 learns the
// realm, the credential type and the nonce, and retries when the credentials
// changed since the request was built; 438 retries with the new nonce.
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace qel::turn {

namespace {

constexpr QelUint16 kUnauthorized = 401;
constexpr QelUint16 kStaleNonce = 438;

QelBool StoreNonce(QelTurnAllocationImpl* allocation, const QelStunAttribute* nonce) {
  if (nonce == nullptr) {
    QelDataBufferDestruct(&allocation->nonce);
    QelDataBufferConstruct(&allocation->nonce, 0, allocation->allocator);
    allocation->nonceSet = false;
    return true;
  }
  QelDataBuffer copy;
  if (QelDataBufferConstruct(&copy, nonce->value.length, allocation->allocator) == nullptr) return false;
  if (!QelDataBufferWriteBytes(&copy, nonce->value.data, nonce->value.length)) {
    QelDataBufferDestruct(&copy);
    return false;
  }
  QelDataBufferDestruct(&allocation->nonce);
  allocation->nonce = copy;
  allocation->nonceSet = true;
  return true;
}

QelBool RealmEquals(const QelTurnDestinationImpl* destination, const QelStunAttribute* realm) {
  return destination->realmSet && QelStringLength(&destination->realm) == realm->value.length &&
         (realm->value.length == 0 ||
          __builtin_memcmp(QelStringCStr(&destination->realm), realm->value.data, realm->value.length) == 0);
}

ErrorDecision HandleUnauthorized(QelTurnAllocationImpl* allocation, QelTurnDestinationImpl* destination,
                                 const QelTurnRequestRecord* record, const ErrorResponse* error, QelString* realm,
                                 QelBool* hasRealm) {
  QelBool changed = false;
  if (error->realm != nullptr) {
    if (!RealmEquals(destination, error->realm)) {
      if (QelStringAssignCStrLen(&destination->realm, reinterpret_cast<const char*>(error->realm->value.data),
                                 error->realm->value.length) == nullptr)
        return ErrorDecision::Failed;
      destination->realmSet = true;
      changed = true;
    }
  } else if (destination->realmSet) {
    QelStringClear(&destination->realm);
    destination->realmSet = false;
    changed = true;
  }
  const QelTurnCredentialType wanted =
      error->realm != nullptr ? QEL_TURNCREDENTIALTYPE_LongTerm : QEL_TURNCREDENTIALTYPE_ShortTerm;
  if (destination->credentialType != wanted) {
    destination->credentialType = wanted;
    changed = true;
  }
  if (changed && destination->credentialsSet) {
    ++destination->credentialGeneration;
    if (!DestinationUpdateCredentialsKey(destination)) return ErrorDecision::Failed;
  }
  if (!StoreNonce(allocation, error->nonce)) return ErrorDecision::Failed;
  if (destination->credentialsSet && record->credentialGeneration < destination->credentialGeneration)
    return ErrorDecision::Retry;
  *hasRealm = destination->realmSet;
  if (destination->realmSet && QelStringAssign(realm, &destination->realm) == nullptr) return ErrorDecision::Failed;
  return ErrorDecision::CredentialsRequired;
}

}  // namespace

QelBool ReadErrorResponse(const QelStunMessage* response, const char* responseName, const char* requestName,
                          ErrorResponse* out) {
  *out = ErrorResponse{0, nullptr, nullptr, nullptr};
  for (const QelStunAttribute* attribute = response->attributes.begin; attribute != response->attributes.end;
       ++attribute) {
    switch (attribute->type) {
      case QEL_STUN_ATTRIBUTE_ERROR_CODE: out->error = QelStunAttributeGetErrorCode(attribute); break;
      case QEL_STUN_ATTRIBUTE_REALM: out->realm = attribute; break;
      case QEL_STUN_ATTRIBUTE_NONCE: out->nonce = attribute; break;
      default:
        if (QelStunAttributeIsUnknownComprehensionRequired(attribute->type)) {
          QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received %s response included unsupported non-optional attribute 0x%04x",
                       responseName, attribute->type);
          return false;
        }
    }
  }
  if (out->error == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received STUN %s error response with no error code attribute", requestName);
    return false;
  }
  out->code = out->error->code;
  return true;
}

ErrorDecision HandleGenericResponseErrors(QelTurnAllocationImpl* allocation, const QelTurnRequestRecord* record,
                                          const ErrorResponse* error, QelString* realm, QelBool* hasRealm) {
  *hasRealm = false;
  QelTurnDestinationImpl* destination = allocation->destination.object;
  if (destination == nullptr) return ErrorDecision::Failed;
  ErrorDecision decision = ErrorDecision::Failed;
  QelMutexLock(&destination->mutex);
  if (error->code == kUnauthorized) {
    decision = HandleUnauthorized(allocation, destination, record, error, realm, hasRealm);
  } else if (error->code == kStaleNonce) {
    if (error->nonce == nullptr) {
      QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Stale Nonce error response did not contain new nonce to use");
    } else if (StoreNonce(allocation, error->nonce) && destination->credentialsSet && destination->realmSet) {
      decision = ErrorDecision::Retry;
    }
  }
  QelMutexUnlock(&destination->mutex);
  return decision;
}

}  // namespace qel::turn
