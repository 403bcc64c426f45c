// ALLOCATE and REFRESH: composing them, their answers, and the refresh timer.
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

using namespace qel::turn;

constexpr QelInt64 kDefaultLifetimeSeconds = 600;
constexpr QelInt64 kShortLifetimeSeconds = 120;
constexpr QelInt64 kRefreshMarginSeconds = 60;

QelBool HasRequestedLifetime(const QelTurnAllocationImpl* allocation) {
  return allocation->requestedLifetime > 0 && allocation->requestedLifetime != QEL_TIME_INFINITE;
}

QelBool AddLifetime(QelStunMessage* message, QelTime lifetime, QelAllocator* allocator, const char* addFailure) {
  QelStunAttribute attribute;
  if (QelStunAttributeConstructLifetime(&attribute, lifetime, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN LIFETIME attribute");
    return false;
  }
  return AddAttribute(message, &attribute, addFailure);
}

// EVEN-PORT for the first member of a pair, the first member's
// RESERVATION-TOKEN for the second.
QelBool AddPairAttribute(QelTurnAllocationImpl* allocation, QelStunMessage* message) {
  QelAllocator* allocator = allocation->allocator;
  QelStunAttribute attribute;
  if (allocation->evenPort) {
    if (QelStunAttributeConstructEvenPort(&attribute, true, allocator) == nullptr) {
      QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN EVEN-PORT attribute");
      return false;
    }
    return AddAttribute(message, &attribute, "Could not add TURN EVEN-PORT attribute to ALLOCATE request");
  }
  QelTurnAllocation other;
  if (QelSharedPtr_QelTurnAllocationImplConstructFromWeakPtr(&other, &allocation->otherAllocation) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error,
                 "Could not get handle to other allocation for reservation token for ALLOCATE request");
    return false;
  }
  QelMutexLock(&other.object->mutex);
  const QelUint64 token = other.object->reservationToken;
  QelMutexUnlock(&other.object->mutex);
  QelSharedPtr_QelTurnAllocationImplDestruct(&other);
  if (QelStunAttributeConstructReservationToken(&attribute, token, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN RESERVATION-TOKEN attribute");
    return false;
  }
  return AddAttribute(message, &attribute, "Could not add TURN RESERVATION-TOKEN attribute to ALLOCATE request");
}

// Re-arms the refresh timer from the granted lifetime: half of it up to two
// minutes, else a minute before it ends.
void ArmRefreshTimer(QelTurnAllocationImpl* allocation, QelInt64 lifetimeSeconds) {
  const QelInt64 delay =
      lifetimeSeconds <= kShortLifetimeSeconds ? lifetimeSeconds / 2 : lifetimeSeconds - kRefreshMarginSeconds;
  allocation->lifetime = QelTimeFromSeconds(lifetimeSeconds);
  QelTimerStart(&allocation->refreshTimer, QelTimeFromSeconds(delay > 0 ? delay : 1));
}

const char* AddressText(QelBool set, const QelSocketAddress* address, char* text, QelSizeT size) {
  if (!set) return "missing";
  return QelSocketAddressToString(address, text, size);
}

const char* BaseTransportName(const QelTurnAllocationImpl* allocation) {
  QelTurnClientImpl* client = allocation->client.object;
  return client != nullptr ? QelTransportGetPlugInName(client->baseTransport) : "";
}

// What an answer decided, reported after the mutex is released.
struct Outcome {
  enum class Kind { None, Completed, Closed, CredentialsRequired } kind = Kind::None;
  QelBool success = false;
  QelUint16 reason = 0;
  QelString realm{};
  QelBool hasRealm = false;
};

// The success of ALLOCATE; false ends the allocation.
QelBool HandleAllocationSuccess(QelTurnAllocationImpl* allocation, const QelStunMessage* response) {
  QelBool hasLifetime = false;
  QelInt64 lifetimeSeconds = kDefaultLifetimeSeconds;
  for (const QelStunAttribute* attribute = response->attributes.begin; attribute != response->attributes.end;
       ++attribute) {
    switch (attribute->type) {
      case QEL_STUN_ATTRIBUTE_LIFETIME:
        hasLifetime = true;
        lifetimeSeconds = *QelStunAttributeGetUint32(attribute);
        break;
      case QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS:
        allocation->relayedAddress = *QelStunAttributeGetAddress(attribute);
        allocation->relayedAddressSet = true;
        break;
      case QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS:
        allocation->mappedAddress = *QelStunAttributeGetAddress(attribute);
        allocation->mappedAddressSet = true;
        break;
      case QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN:
        allocation->reservationToken = *QelStunAttributeGetUint64(attribute);
        break;
      default:
        if (QelStunAttributeIsUnknownComprehensionRequired(attribute->type)) {
          QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                       "Received allocation response included unsupported non-optional attribute 0x%04x",
                       attribute->type);
          return false;
        }
    }
  }
  if (!hasLifetime) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received ALLOCATE Success response did not include LIFETIME attribute; assuming 10 minutes.");
  }
  ArmRefreshTimer(allocation, lifetimeSeconds);
  char relayed[kAddressTextSize];
  char mapped[kAddressTextSize];
  QEL_TURN_LOG(QEL_LOGLEVEL_Info,
               "Successful TURN Allocation for %s socket, connected over %s: relayed address %s, mapped address %s, "
               "lifetime %lld s",
               TransportName(allocation->transport), BaseTransportName(allocation),
               AddressText(allocation->relayedAddressSet, &allocation->relayedAddress, relayed, sizeof relayed),
               AddressText(allocation->mappedAddressSet, &allocation->mappedAddress, mapped, sizeof mapped),
               static_cast<long long>(lifetimeSeconds));
  allocation->state = QEL_TURNALLOCATIONSTATE_Allocated;
  allocation->closureOwed = true;
  return true;
}

void HandleAllocationFailure(QelTurnAllocationImpl* allocation, const QelStunMessage* response, Outcome* outcome) {
  ErrorResponse error;
  outcome->kind = Outcome::Kind::Completed;
  if (!ReadErrorResponse(response, "allocation", "ALLOCATE", &error)) {
    allocation->state = QEL_TURNALLOCATIONSTATE_Stopped;
    return;
  }
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received error response to ALLOCATE: %d %.*s", error.code,
               static_cast<int>(error.error->reason.length), reinterpret_cast<const char*>(error.error->reason.data));
  outcome->reason = error.code;
  switch (HandleGenericResponseErrors(allocation, &allocation->allocateRequest, &error, &outcome->realm,
                                      &outcome->hasRealm)) {
    case ErrorDecision::Retry:
      if (SendAllocateRequest(allocation)) {
        outcome->kind = Outcome::Kind::None;
        return;
      }
      break;
    case ErrorDecision::CredentialsRequired:
      allocation->state = QEL_TURNALLOCATIONSTATE_WaitingForCredentials;
      outcome->kind = Outcome::Kind::CredentialsRequired;
      return;
    case ErrorDecision::Failed: break;
  }
  allocation->state = QEL_TURNALLOCATIONSTATE_Stopped;
}

void ReportOutcome(QelTurnAllocation* allocation, Outcome* outcome) {
  switch (outcome->kind) {
    case Outcome::Kind::None: break;
    case Outcome::Kind::Completed:
      ReleaseAllocationResources(allocation);
      ReportAllocateCompleted(allocation, outcome->success, outcome->reason);
      AfterAllocateOutcome(allocation, outcome->success, outcome->reason);
      break;
    case Outcome::Kind::Closed:
      ReleaseAllocationResources(allocation);
      ReportAllocationClosed(allocation, outcome->reason);
      break;
    case Outcome::Kind::CredentialsRequired:
      ReportCredentialsRequired(allocation, &outcome->realm, outcome->hasRealm);
      break;
  }
  QelStringDestruct(&outcome->realm);
}

// The success of REFRESH; false ends the allocation.
QelBool HandleRefreshSuccess(QelTurnAllocationImpl* allocation, const QelStunMessage* response, QelBool deallocation) {
  QelBool hasLifetime = false;
  QelInt64 lifetimeSeconds = kDefaultLifetimeSeconds;
  for (const QelStunAttribute* attribute = response->attributes.begin; attribute != response->attributes.end;
       ++attribute) {
    if (attribute->type == QEL_STUN_ATTRIBUTE_LIFETIME) {
      hasLifetime = true;
      lifetimeSeconds = *QelStunAttributeGetUint32(attribute);
    } else if (QelStunAttributeIsUnknownComprehensionRequired(attribute->type)) {
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received refresh response included unsupported non-optional attribute 0x%04x",
                   attribute->type);
      return false;
    }
  }
  if (deallocation) return false;
  if (!hasLifetime) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Received REFRESH Success response did not include LIFETIME attribute; assuming 10 minutes.");
  }
  ArmRefreshTimer(allocation, lifetimeSeconds);
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Successful TURN Refresh for %s socket, connected over %s: lifetime %lld s",
               TransportName(allocation->transport), BaseTransportName(allocation),
               static_cast<long long>(lifetimeSeconds));
  return true;
}

void HandleRefreshFailure(QelTurnAllocationImpl* allocation, const QelStunMessage* response,
                          const QelTurnRequestRecord* record, Outcome* outcome) {
  ErrorResponse error;
  outcome->kind = Outcome::Kind::Closed;
  if (!ReadErrorResponse(response, "REFRESH", "refresh", &error)) {
    allocation->state = QEL_TURNALLOCATIONSTATE_Stopped;
    return;
  }
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received error response to REFRESH: %d %.*s", error.code,
               static_cast<int>(error.error->reason.length), reinterpret_cast<const char*>(error.error->reason.data));
  outcome->reason = error.code;
  switch (HandleGenericResponseErrors(allocation, record, &error, &outcome->realm, &outcome->hasRealm)) {
    case ErrorDecision::Retry:
      if (SendRefreshRequest(allocation, allocation->state == QEL_TURNALLOCATIONSTATE_Stopping)) {
        outcome->kind = Outcome::Kind::None;
        return;
      }
      break;
    case ErrorDecision::CredentialsRequired: outcome->kind = Outcome::Kind::CredentialsRequired; return;
    case ErrorDecision::Failed: break;
  }
  allocation->state = QEL_TURNALLOCATIONSTATE_Stopped;
}

}  // namespace

namespace qel::turn {

QelBool SendAllocateRequest(QelTurnAllocationImpl* allocation) {
  QelAllocator* allocator = allocation->allocator;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_ALLOCATE, QEL_STUN_CLASS_REQUEST, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN allocate request");
    return false;
  }
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  QelStunAttribute transport;
  QelBool built = QelStunAttributeConstructRequestedTransport(&transport, allocation->transport, allocator) != nullptr;
  if (!built) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN REQUESTED-TRANSPORT attribute");
  built = built &&
          AddAttribute(&message, &transport, "Could not add TURN REQUESTED-TRANSPORT attribute to ALLOCATE request");
  if (built && HasRequestedLifetime(allocation))
    built = AddLifetime(&message, allocation->requestedLifetime, allocator,
                        "Could not add TURN LIFETIME attribute to ALLOCATE request");
  if (built && allocation->portPair) built = AddPairAttribute(allocation, &message);
  built = built && AddCredentialsAndSoftware(allocation, &message, &allocation->allocateRequest, &key);
  const QelBool sent =
      built && SendRequest(allocation, &message, &allocation->allocateRequest, QEL_STUN_METHOD_ALLOCATE, &key,
                           RequestKind::Allocate, nullptr, "ALLOCATE", "ALLOCATE");
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

QelBool SendRefreshRequest(QelTurnAllocationImpl* allocation, QelBool deallocation) {
  QelAllocator* allocator = allocation->allocator;
  QelTurnRequestRecord* record = deallocation ? &allocation->deallocateRequest : &allocation->refreshRequest;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_REFRESH, QEL_STUN_CLASS_REQUEST, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN refresh ALLOCATE request");
    return false;
  }
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  QelBool built = true;
  if (deallocation || HasRequestedLifetime(allocation)) {
    // LIFETIME 0 ends the allocation.
    built = AddLifetime(&message, deallocation ? 0 : allocation->requestedLifetime, allocator,
                        "Could not add TURN LIFETIME attribute to refresh ALLOCATE request");
  }
  record->deallocation = deallocation;
  built = built && AddCredentialsAndSoftware(allocation, &message, record, &key);
  const QelBool sent = built && SendRequest(allocation, &message, record, QEL_STUN_METHOD_REFRESH, &key,
                                            deallocation ? RequestKind::Deallocate : RequestKind::Refresh, nullptr,
                                            "refresh ALLOCATE", "ALLOCATE");
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

}  // namespace qel::turn

namespace qel::turn {

void AllocateResponseReceived(QelTurnAllocation* allocation, const QelStunMessage* response) {
  QelTurnAllocationImpl* impl = allocation->object;
  Outcome outcome;
  QelStringConstructDefault(&outcome.realm, impl->allocator);
  QelMutexLock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_Allocating || !RequestRecordAccept(&impl->allocateRequest, response)) {
    QelMutexUnlock(&impl->mutex);
    QelStringDestruct(&outcome.realm);
    return;
  }
  if (!CheckResponseType(response, QEL_STUN_METHOD_ALLOCATE, "an allocate response")) {
    impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
    outcome.kind = Outcome::Kind::Completed;
  } else if (IsSuccess(response)) {
    outcome.kind = Outcome::Kind::Completed;
    outcome.success = HandleAllocationSuccess(impl, response);
    if (!outcome.success) impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
  } else {
    HandleAllocationFailure(impl, response, &outcome);
  }
  QelMutexUnlock(&impl->mutex);
  ReportOutcome(allocation, &outcome);
}

void AllocateResponseFailed(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Allocation request failed");
  QelMutexLock(&impl->mutex);
  const QelBool outstanding = impl->state == QEL_TURNALLOCATIONSTATE_Allocating && impl->allocateRequest.method != -1;
  if (outstanding) impl->allocateRequest.method = -1;
  QelMutexUnlock(&impl->mutex);
  if (outstanding) FailAllocation(allocation, kReasonTimedOut);
}

void RefreshResponseReceived(QelTurnAllocation* allocation, QelTurnRequestRecord* record,
                             const QelStunMessage* response) {
  QelTurnAllocationImpl* impl = allocation->object;
  Outcome outcome;
  QelStringConstructDefault(&outcome.realm, impl->allocator);
  QelMutexLock(&impl->mutex);
  const QelBool live =
      impl->state == QEL_TURNALLOCATIONSTATE_Allocated || impl->state == QEL_TURNALLOCATIONSTATE_Stopping;
  if (!live || !RequestRecordAccept(record, response)) {
    QelMutexUnlock(&impl->mutex);
    QelStringDestruct(&outcome.realm);
    return;
  }
  if (!CheckResponseType(response, QEL_STUN_METHOD_REFRESH, "a refresh response")) {
    impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
    outcome.kind = Outcome::Kind::Closed;
  } else if (IsSuccess(response)) {
    if (!HandleRefreshSuccess(impl, response, record->deallocation)) {
      impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
      outcome.kind = Outcome::Kind::Closed;
    }
  } else {
    HandleRefreshFailure(impl, response, record, &outcome);
  }
  QelMutexUnlock(&impl->mutex);
  ReportOutcome(allocation, &outcome);
}

void RefreshResponseFailed(QelTurnAllocation* allocation, QelTurnRequestRecord* record) {
  QelTurnAllocationImpl* impl = allocation->object;
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Refresh request failed");
  QelMutexLock(&impl->mutex);
  const QelBool outstanding =
      (impl->state == QEL_TURNALLOCATIONSTATE_Allocated || impl->state == QEL_TURNALLOCATIONSTATE_Stopping) &&
      record->method != -1;
  if (outstanding) {
    record->method = -1;
    impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
  }
  QelMutexUnlock(&impl->mutex);
  if (!outstanding) return;
  ReleaseAllocationResources(allocation);
  ReportAllocationClosed(allocation, kReasonTimedOut);
}

void RefreshTimerExpired(QelTimer*, void* data) {
  QelTurnAllocationImpl* impl = static_cast<QelTurnAllocationImpl*>(data);
  QelTurnAllocation allocation;
  if (!LockAllocation(impl, &allocation)) return;
  if (QelCallbackGuardEnter(&impl->guard)) {
    QelMutexLock(&impl->mutex);
    const QelBool failed = impl->state == QEL_TURNALLOCATIONSTATE_Allocated && !SendRefreshRequest(impl, false);
    if (failed) impl->state = QEL_TURNALLOCATIONSTATE_Stopped;
    QelMutexUnlock(&impl->mutex);
    if (failed) {
      ReleaseAllocationResources(&allocation);
      ReportAllocationClosed(&allocation, kReasonMiscellaneous);
    }
    QelCallbackGuardLeave(&impl->guard);
  }
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

}  // namespace qel::turn
