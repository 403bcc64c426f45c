#include "Ice/Private/QelIceCheckRequest.h"

#include "Ice/Private/QelIceLog.h"

#include <cstring>

namespace qel::ice {
namespace {

#define QEL_ICE_REQUEST_PREFIX \
  "IceMediaStream %p, instance %zu, IceCandidate %p: message from %s with transaction ID %s"
#define QEL_ICE_REQUEST_ARGS(c) \
  (c)->stream, (c)->instanceNumber, (c)->localCandidate, (c)->sourceText, (c)->transactionIdText

// The attributes as read, before any rule is applied.
struct Gathered {
  const QelStunAttribute* username = nullptr;
  bool integrity = false;
  bool hasPriority = false;
  QelUint priority = 0;
  bool useCandidate = false;
  bool roleClaimed = false;
  bool claimsControlling = false;
  QelUint64 tieBreaker = 0;
  bool unsupported = false;
};

CheckRequestVerdict Refuse(CheckRequestRefusal* refusal, QelUint16 code, const char* reason) {
  refusal->code = code;
  refusal->reason = reason;
  return CheckRequestVerdict::Refused;
}

bool SameBytes(const QelUint8* bytes, QelSizeT length, const QelString* text) {
  return length == QelStringLength(text) && (length == 0 || std::memcmp(bytes, QelStringCStr(text), length) == 0);
}

// False when an unknown type could not be kept.
bool GatherAttributes(const CheckRequestContext* context, const QelStunMessage* message, Gathered* gathered,
                      QelVector_QelUint16* unknownTypes) {
  for (const QelStunAttribute* attribute = message->attributes.begin; attribute != message->attributes.end;
       ++attribute) {
    switch (attribute->type) {
      case QEL_STUN_ATTRIBUTE_USERNAME: gathered->username = attribute; break;
      case QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY: gathered->integrity = true; break;
      case QEL_STUN_ATTRIBUTE_PRIORITY:
        if (gathered->hasPriority) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Info, QEL_ICE_REQUEST_PREFIX " has multiple PRIORITY attributes.",
                      QEL_ICE_REQUEST_ARGS(context));
        }
        gathered->hasPriority = true;
        gathered->priority = *QelStunAttributeGetUint32(attribute);
        break;
      case QEL_STUN_ATTRIBUTE_USE_CANDIDATE:
        if (gathered->useCandidate) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Info, QEL_ICE_REQUEST_PREFIX " has multiple USE-CANDIDATE attributes.",
                      QEL_ICE_REQUEST_ARGS(context));
        }
        gathered->useCandidate = true;
        break;
      case QEL_STUN_ATTRIBUTE_ICE_CONTROLLED:
      case QEL_STUN_ATTRIBUTE_ICE_CONTROLLING:
        if (gathered->roleClaimed) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Info, QEL_ICE_REQUEST_PREFIX " has multiple ICE role attributes.",
                      QEL_ICE_REQUEST_ARGS(context));
        }
        gathered->roleClaimed = true;
        gathered->claimsControlling = attribute->type == QEL_STUN_ATTRIBUTE_ICE_CONTROLLING;
        gathered->tieBreaker = *QelStunAttributeGetUint64(attribute);
        break;
      default:
        if (!QelVector_QelUint16PushBack(unknownTypes, &attribute->type)) return false;
        if (attribute->type < 0x8000) {
          QEL_ICE_LOG(QEL_LOGLEVEL_Info, QEL_ICE_REQUEST_PREFIX " has unknown attribute %04x.",
                      QEL_ICE_REQUEST_ARGS(context), attribute->type);
          gathered->unsupported = true;
        }
        break;
    }
  }
  return true;
}

}  // namespace

CheckRequestVerdict ValidateCheckRequest(const CheckRequestContext* context, const QelStunMessage* message,
                                         const QelDataBuffer* packet, CheckRequest* request,
                                         CheckRequestRefusal* refusal, QelAllocator* allocator) {
  QelVector_QelUint16ConstructDefault(&refusal->unknownTypes, allocator);
  refusal->code = 0;
  refusal->reason = nullptr;
  if ((message->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_REQUEST) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Info, QEL_ICE_REQUEST_PREFIX " is a %s, not a request: ignoring.",
                QEL_ICE_REQUEST_ARGS(context), QelStunMessageClassName(message->type));
    return CheckRequestVerdict::Ignored;
  }
  if ((message->type & QEL_STUN_METHOD_MASK) != QEL_STUN_METHOD_BINDING) {
    return Refuse(refusal, 400, "Unsupported request method");
  }
  Gathered gathered;
  if (!GatherAttributes(context, message, &gathered, &refusal->unknownTypes)) return Refuse(refusal, 500, nullptr);
  if (gathered.unsupported) return Refuse(refusal, 420, "Unsupported attributes");

  const QelDataBuffer* username = gathered.username != nullptr ? &gathered.username->value : nullptr;
  if (username == nullptr || username->length == 0) return Refuse(refusal, 401, "USERNAME required");
  const auto* colon = static_cast<const QelUint8*>(std::memchr(username->data, ':', username->length));
  if (colon == nullptr) return Refuse(refusal, 436, "USERNAME missing colon (not a ufrag pair)");
  const QelSizeT localLength = static_cast<QelSizeT>(colon - username->data);
  if (!SameBytes(username->data, localLength, context->localUfrag)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, QEL_ICE_REQUEST_PREFIX " has incorrect local ufrag %.*s -- expected %s",
                QEL_ICE_REQUEST_ARGS(context), static_cast<int>(localLength),
                reinterpret_cast<const char*>(username->data), QelStringCStr(context->localUfrag));
    return Refuse(refusal, 436, "Incorrect local ufrag");
  }
  const QelSizeT remoteLength = username->length - localLength - 1;
  if (QelDataBufferConstructSlice(&request->remoteUfrag, username, localLength + 1, remoteLength) == nullptr) {
    return Refuse(refusal, 500, nullptr);
  }
  if (context->remoteUfrag != nullptr && !SameBytes(colon + 1, remoteLength, context->remoteUfrag)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, QEL_ICE_REQUEST_PREFIX " has incorrect remote ufrag %.*s -- expected %s",
                QEL_ICE_REQUEST_ARGS(context), static_cast<int>(remoteLength), reinterpret_cast<const char*>(colon + 1),
                QelStringCStr(context->remoteUfrag));
    QelDataBufferDestruct(&request->remoteUfrag);
    return Refuse(refusal, 436, "Incorrect remote ufrag");
  }

  CheckRequestVerdict verdict = CheckRequestVerdict::Accepted;
  if (!gathered.integrity) {
    verdict = Refuse(refusal, 401, "MESSAGE-INTEGRITY required");
  } else if (!QelStunMessageCheckMessageIntegrity(
                 message, packet, reinterpret_cast<const QelUint8*>(QelStringCStr(context->localPassword)),
                 QelStringLength(context->localPassword), false)) {
    verdict = Refuse(refusal, 431, nullptr);
  } else if (!gathered.hasPriority) {
    verdict = Refuse(refusal, 400, "Missing PRIORITY attribute");
  }
  if (verdict != CheckRequestVerdict::Accepted) {
    QelDataBufferDestruct(&request->remoteUfrag);
    return verdict;
  }
  request->priority = gathered.priority;
  request->useCandidate = gathered.useCandidate;
  request->roleClaimed = gathered.roleClaimed;
  request->claimsControlling = gathered.claimsControlling;
  request->tieBreaker = gathered.tieBreaker;
  return CheckRequestVerdict::Accepted;
}

}  // namespace qel::ice
