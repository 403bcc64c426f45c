// The four STUN messages ICE sends: Binding requests (server bindings,
// keep-alives, checks and nominations), success and error responses to
// incoming checks, and Binding indications that keep selected pairs alive.
// What goes to the peer ends with FINGERPRINT, which standard agents require
// on checks; requests to a STUN server stay without it.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelDataBufferViews.h"

namespace {

// A message that destroys itself.
struct OwnedMessage {
  QelStunMessage message{};
  bool built = false;
  ~OwnedMessage() {
    if (built) QelStunMessageDestruct(&message);
  }
};

// Appends the attribute (which is destroyed in every case); false when either
// step fails, with the matching ERROR record.
QelBool Append(QelStunMessage* message, QelStunAttribute* attribute, QelBool constructed, const char* constructError,
               const char* addError) {
  if (!constructed) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", constructError);
    return false;
  }
  QelBool added = QelVector_QelStunAttributePushBack(&message->attributes, attribute);
  QelStunAttributeDestruct(attribute);
  if (!added) QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", addError);
  return added;
}

const QelUint8* KeyBytes(const QelString* password) {
  return reinterpret_cast<const QelUint8*>(QelStringCStr(password));
}

QelBool HasPassword(const QelString* password) { return password != nullptr && QelStringLength(password) > 0; }

// Checks and nominations go to the peer; server bindings and keep-alives go
// to a STUN server.
QelBool GoesToPeer(QelIceRequestKind kind) {
  return kind == QEL_ICEREQUESTKIND_ConnectivityCheck || kind == QEL_ICEREQUESTKIND_Nomination;
}

}  // namespace

namespace qel::ice {

void ReleaseRequestSlot(QelIceRequestSlot* slot) {
  QelDataBufferDestruct(&slot->transactionId);
  slot->transactionId = QelDataBuffer{};
  slot->kind = QEL_ICEREQUESTKIND_None;
}

QelBool SendBindingRequest(QelIceMediaStream*, QelIceStreamInstance* instance, QelStunEndpoint* endpoint,
                           QelStunConnection* connection, QelIceRequestSlot* slot, QelIceRequestKind kind,
                           QelIceLocalCandidate* candidate, QelIceCandidatePair* pair, const QelString* username,
                           const QelString* password, QelUint priority, QelBool withPriority, QelBool withUseCandidate,
                           QelBool withRole, QelStunTransactionStatus* status) {
  *status = QEL_STUNTRANSACTIONSTATUS_SetupFailed;
  QelAllocator* allocator = instance->allocator;
  OwnedMessage owned;
  QelStunMessage* message = &owned.message;
  if (QelStunMessageConstruct(message, QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST, allocator) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct STUN binding request");
    return false;
  }
  owned.built = true;
  QelStunAttribute attribute;
  if (username != nullptr &&
      !Append(message, &attribute,
              QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USERNAME, QelStringCStr(username),
                                        QelStringLength(username), allocator) != nullptr,
              "Could not construct STUN USERNAME attribute", "Could not add STUN USERNAME attribute to message")) {
    return false;
  }
  if (withPriority &&
      !Append(message, &attribute, QelStunAttributeConstructPriority(&attribute, priority, allocator) != nullptr,
              "Could not construct STUN PRIORITY attribute", "Could not add STUN PRIORITY attribute to message")) {
    return false;
  }
  if (withUseCandidate &&
      !Append(message, &attribute,
              QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USE_CANDIDATE, nullptr, 0, allocator) != nullptr,
              "Could not construct STUN USE-CANDIDATE attribute",
              "Could not add STUN USE-CANDIDATE attribute to message")) {
    return false;
  }
  if (withRole) {
    QelBool built =
        instance->controlling
            ? QelStunAttributeConstructIceControlling(&attribute, instance->tieBreaker, allocator) != nullptr
            : QelStunAttributeConstructIceControlled(&attribute, instance->tieBreaker, allocator) != nullptr;
    if (!Append(message, &attribute, built,
                instance->controlling ? "Could not construct STUN ICE-CONTROLLING attribute"
                                      : "Could not construct STUN ICE-CONTROLLED attribute",
                "Could not add STUN ICE role attribute to message")) {
      return false;
    }
  }
  if (HasPassword(password) &&
      !QelStunMessageAddMessageIntegrity(message, KeyBytes(password), QelStringLength(password), allocator)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add STUN MESSAGE-INTEGRITY attribute to message");
    return false;
  }
  if (GoesToPeer(kind) && !QelStunMessageAddFingerprint(message, allocator)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add STUN FINGERPRINT attribute to message");
    return false;
  }
  QelDataBufferDestruct(&slot->transactionId);
  if (QelDataBufferConstructCopy(&slot->transactionId, &message->transactionBuffer) == nullptr) {
    slot->transactionId = QelDataBuffer{};
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set STUN transaction ID");
    return false;
  }
  slot->kind = kind;
  slot->candidate = candidate;
  slot->pair = pair;
  QelBool sent =
      QelStunEndpointSendRequest(endpoint, message, connection, HasPassword(password) ? KeyBytes(password) : nullptr,
                                 HasPassword(password) ? QelStringLength(password) : 0, false, slot, status);
  if (!sent) ReleaseRequestSlot(slot);
  return sent;
}

void SendErrorResponse(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                       const QelStunMessage* request, QelStunConnection* connection, const char* sourceText,
                       const char* transactionIdText, QelUint16 code, const char* reason, const QelStunAttribute* extra,
                       const QelString* password) {
  QelAllocator* allocator = instance->allocator;
  QelStunAttribute errorCode;
  if (QelStunAttributeConstructErrorCode(&errorCode, code, reason, -1, allocator) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error constructing STUN error code attribute");
    return;
  }
  OwnedMessage owned;
  if (QelStunMessageConstructResponse(&owned.message, QEL_STUN_CLASS_ERROR_RESPONSE, request, allocator) == nullptr) {
    QelStunAttributeDestruct(&errorCode);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error constructing STUN error response");
    return;
  }
  owned.built = true;
  const QelStunErrorCode* encoded = QelStunAttributeGetErrorCode(&errorCode);
  QelUint16 encodedCode = encoded->code;
  QelDataBuffer encodedReason;
  QelDataBufferConstructCopy(&encodedReason, &encoded->reason);
  QelBool added = QelVector_QelStunAttributePushBack(&owned.message.attributes, &errorCode);
  QelStunAttributeDestruct(&errorCode);
  if (!added) {
    QelDataBufferDestruct(&encodedReason);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error adding error code to STUN error response");
    return;
  }
  if (extra != nullptr && !QelVector_QelStunAttributePushBack(&owned.message.attributes, extra)) {
    QelDataBufferDestruct(&encodedReason);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error adding extra response attributes to STUN error response");
    return;
  }
  if (HasPassword(password) &&
      !QelStunMessageAddMessageIntegrity(&owned.message, KeyBytes(password), QelStringLength(password), allocator)) {
    QelDataBufferDestruct(&encodedReason);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error adding MESSAGE-INTEGRITY attribute to STUN error response");
    return;
  }
  if (!QelStunMessageAddFingerprint(&owned.message, allocator)) {
    QelDataBufferDestruct(&encodedReason);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error adding FINGERPRINT attribute to STUN error response");
    return;
  }
  QEL_ICE_LOG(QEL_LOGLEVEL_Info,
              "IceMediaStream %p, instance %zu, IceCandidate %p: rejecting message from %s with transaction ID %s: %d "
              "%.*s.",
              static_cast<void*>(stream), static_cast<QelSizeT>(instance->instanceNumber), static_cast<void*>(local),
              sourceText, transactionIdText, static_cast<int>(encodedCode), static_cast<int>(encodedReason.length),
              reinterpret_cast<const char*>(encodedReason.data));
  QelDataBufferDestruct(&encodedReason);
  if (!QelStunEndpointSendResponse(&local->host.endpoint, &owned.message, connection)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error sending STUN error response");
  }
}

QelBool SendBindingResponse(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                            const QelStunMessage* request, QelStunConnection* connection, const char* sourceText,
                            const char* transactionIdText, const QelSocketAddress* mapped, const QelString* password) {
  QelAllocator* allocator = instance->allocator;
  QelStunAttribute xorMapped;
  OwnedMessage owned;
  QelBool built = QelStunAttributeConstructXorAddress(&xorMapped, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, mapped,
                                                      &request->transactionBuffer, allocator) != nullptr;
  if (built) {
    owned.built =
        QelStunMessageConstructResponse(&owned.message, QEL_STUN_CLASS_SUCCESS_RESPONSE, request, allocator) != nullptr;
    built = owned.built && QelVector_QelStunAttributePushBack(&owned.message.attributes, &xorMapped);
    QelStunAttributeDestruct(&xorMapped);
    if (built && HasPassword(password)) {
      built =
          QelStunMessageAddMessageIntegrity(&owned.message, KeyBytes(password), QelStringLength(password), allocator);
    }
    built = built && QelStunMessageAddFingerprint(&owned.message, allocator);
  }
  if (!built) {
    SendErrorResponse(stream, instance, local, request, connection, sourceText, transactionIdText, 500, nullptr,
                      nullptr, password);
    return false;
  }
  if (!QelStunEndpointSendResponse(&local->host.endpoint, &owned.message, connection)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error sending STUN binding response");
    return false;
  }
  return true;
}

QelBool SendBindingIndication(QelIceMediaStream*, QelIceStreamInstance* instance, QelStunEndpoint* endpoint,
                              QelStunConnection* connection, const QelSocketAddress* address) {
  QelAllocator* allocator = instance->allocator;
  OwnedMessage owned;
  if (QelStunMessageConstruct(&owned.message, QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_INDICATION, allocator) ==
      nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct STUN binding indication");
    return false;
  }
  owned.built = true;
  QelStunAttribute xorMapped;
  if (!Append(&owned.message, &xorMapped,
              QelStunAttributeConstructXorAddress(&xorMapped, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, address,
                                                  &owned.message.transactionBuffer, allocator) != nullptr,
              "Could not construct STUN XOR-MAPPED-ADDRESS attribute",
              "Could not add STUN XOR-MAPPED-ADDRESS attribute to message")) {
    return false;
  }
  if (!QelStunMessageAddFingerprint(&owned.message, allocator)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not add STUN FINGERPRINT attribute to message");
    return false;
  }
  if (!QelStunEndpointSendIndication(endpoint, &owned.message, connection)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error sending STUN binding indication");
    return false;
  }
  return true;
}

}  // namespace qel::ice
