// STUN messages: construction, serialization and MESSAGE-INTEGRITY.
#include "Ice/QelStunMessage.h"

#include "Crypto/QelHmacSha1.h"
#include "Ice/Private/QelStunAttributeKind.h"
#include "Ice/Private/QelStunFingerprint.h"
#include "Os/QelRandom.h"

#include <cstdio>
#include <cstring>

using qel::stun::PaddedLength;

namespace {

// The MESSAGE-INTEGRITY attribute's size on the wire: header and 20-byte MAC.
constexpr QelSizeT kIntegrityAttributeSize = 4 + QEL_STUN_MESSAGE_INTEGRITY_SIZE;
// The FINGERPRINT attribute's size on the wire: header and 32-bit value.
constexpr QelSizeT kStunMessageFingerprintAttributeSize = 8;

QelSizeT EncodedSize(const QelStunAttribute* attribute) { return 4 + PaddedLength(attribute->value.length); }

QelSizeT EncodedSizeOfRange(const QelStunAttribute* first, const QelStunAttribute* last) {
  QelSizeT sum = 0;
  for (const QelStunAttribute* attribute = first; attribute != last; ++attribute) sum += EncodedSize(attribute);
  return sum;
}

// Serializes with the length field counting `extra` bytes beyond the attributes.
QelBool SerializeWithExtraLength(const QelStunMessage* message, QelSizeT extra, QelDataBuffer* out,
                                 QelAllocator* allocator) {
  const QelSizeT sum = EncodedSizeOfRange(message->attributes.begin, message->attributes.end);
  if (sum + extra > 0xFFFF || message->transactionBuffer.length != QEL_STUN_TRANSACTION_BUFFER_SIZE) return false;
  const QelSizeT total = QEL_STUN_HEADER_SIZE + sum;
  if (!QelDataBufferReserveEmpty(out, total, allocator)) return false;
  QelUint8* bytes = out->data;
  qel::stun::Store16(bytes, message->type & 0x3FFF);
  qel::stun::Store16(bytes + 2, static_cast<QelUint16>(sum + extra));
  std::memcpy(bytes + 4, message->transactionBuffer.data, QEL_STUN_TRANSACTION_BUFFER_SIZE);
  QelUint8* position = bytes + QEL_STUN_HEADER_SIZE;
  for (const QelStunAttribute* attribute = message->attributes.begin; attribute != message->attributes.end;
       ++attribute) {
    const QelSizeT length = attribute->value.length;
    qel::stun::Store16(position, attribute->type);
    qel::stun::Store16(position + 2, static_cast<QelUint16>(length));
    if (length != 0) std::memcpy(position + 4, attribute->value.data, length);
    std::memset(position + 4 + length, 0, PaddedLength(length) - length);
    position += 4 + PaddedLength(length);
  }
  out->length = static_cast<QelUint>(total);
  out->bitPosition = static_cast<QelUint>(total * 8);
  return true;
}

// Compares without an early exit, so the time taken tells nothing of where
// a forged MAC first differs.
QelBool EqualInConstantTime(const QelUint8* a, const QelUint8* b, QelSizeT length) {
  QelUint8 difference = 0;
  for (QelSizeT i = 0; i < length; ++i) difference |= static_cast<QelUint8>(a[i] ^ b[i]);
  return difference == 0;
}

QelBool Hmac(const QelUint8* key, QelSizeT keyLength, const QelUint8* const* pieces, const QelSizeT* lengths,
             QelSizeT count, QelUint8* mac) {
  QelHmacSha1 state;
  if (QelHmacSha1Construct(&state, key, keyLength) == nullptr) return false;
  QelBool ok = true;
  for (QelSizeT i = 0; i < count && ok; ++i) ok = QelHmacSha1Update(&state, pieces[i], lengths[i]);
  ok = ok && QelHmacSha1Final(&state, mac, QEL_STUN_MESSAGE_INTEGRITY_SIZE);
  QelHmacSha1Destruct(&state);
  return ok;
}

const QelStunAttribute* FindLastIntegrity(const QelStunMessage* message) {
  for (const QelStunAttribute* attribute = message->attributes.end; attribute != message->attributes.begin;) {
    --attribute;
    if (attribute->type == QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY) return attribute;
  }
  return nullptr;
}

QelStunMessage* ConstructWithTransactionBuffer(QelStunMessage* message, QelUint16 type,
                                               const QelDataBuffer* transactionBuffer, QelAllocator* allocator) {
  message->type = type;
  QelDataBufferConstructCopy(&message->transactionBuffer, transactionBuffer);
  QelVector_QelStunAttributeConstructDefault(&message->attributes, allocator);
  return message;
}

}  // namespace

QelStunMessage* QelStunMessageConstruct(QelStunMessage* message, QelUint16 method, QelUint16 messageClass,
                                        QelAllocator* allocator) {
  if ((method & 0xC110) != 0 || (messageClass & 0xFEEF) != 0) return nullptr;
  QelDataBuffer transactionBuffer;
  if (QelDataBufferConstruct(&transactionBuffer, QEL_STUN_TRANSACTION_BUFFER_SIZE, allocator) == nullptr)
    return nullptr;
  qel::stun::Store32(transactionBuffer.data, QEL_STUN_MAGIC_COOKIE);
  if (!QelRandomGetBytes(transactionBuffer.data + 4, QEL_STUN_TRANSACTION_BUFFER_SIZE - 4)) {
    QelDataBufferDestruct(&transactionBuffer);
    return nullptr;
  }
  transactionBuffer.length = QEL_STUN_TRANSACTION_BUFFER_SIZE;
  transactionBuffer.bitPosition = QEL_STUN_TRANSACTION_BUFFER_SIZE * 8;
  ConstructWithTransactionBuffer(message, method | messageClass, &transactionBuffer, allocator);
  QelDataBufferDestruct(&transactionBuffer);
  return message;
}

QelStunMessage* QelStunMessageConstructResponse(QelStunMessage* response, QelUint16 messageClass,
                                                const QelStunMessage* request, QelAllocator* allocator) {
  if (messageClass != QEL_STUN_CLASS_SUCCESS_RESPONSE && messageClass != QEL_STUN_CLASS_ERROR_RESPONSE) return nullptr;
  if ((request->type & QEL_STUN_CLASS_MASK) != QEL_STUN_CLASS_REQUEST) return nullptr;
  return ConstructWithTransactionBuffer(response, messageClass | (request->type & QEL_STUN_METHOD_MASK),
                                        &request->transactionBuffer, allocator);
}

void QelStunMessageDestruct(QelStunMessage* message) {
  QelVector_QelStunAttributeDestruct(&message->attributes);
  QelDataBufferDestruct(&message->transactionBuffer);
}

QelBool QelStunMessageSerialize(const QelStunMessage* message, QelDataBuffer* out, QelAllocator* allocator) {
  return SerializeWithExtraLength(message, 0, out, allocator);
}

QelBool QelStunMessageAddMessageIntegrity(QelStunMessage* message, const QelUint8* key, QelSizeT keyLength,
                                          QelAllocator* allocator) {
  QelDataBuffer work;
  QelDataBufferConstruct(&work, 0, allocator);
  QelUint8 mac[QEL_STUN_MESSAGE_INTEGRITY_SIZE];
  const QelUint8* pieces[] = {nullptr};
  QelSizeT lengths[] = {0};
  QelBool ok = SerializeWithExtraLength(message, kIntegrityAttributeSize, &work, allocator);
  if (ok) {
    pieces[0] = work.data;
    lengths[0] = work.length;
    ok = Hmac(key, keyLength, pieces, lengths, 1, mac);
  }
  QelDataBufferDestruct(&work);
  QelStunAttribute attribute;
  if (!ok || QelStunAttributeConstructMessageIntegrity(&attribute, mac, sizeof mac, allocator) == nullptr) return false;
  ok = QelVector_QelStunAttributePushBack(&message->attributes, &attribute);
  QelStunAttributeDestruct(&attribute);
  return ok;
}

QelBool QelStunMessageAddFingerprint(QelStunMessage* message, QelAllocator* allocator) {
  QelDataBuffer work;
  QelDataBufferConstruct(&work, 0, allocator);
  QelUint8 value[4];
  const QelBool serialized = SerializeWithExtraLength(message, kStunMessageFingerprintAttributeSize, &work, allocator);
  if (serialized) qel::stun::Store32(value, qel::stun::FingerprintOf(work.data, work.length));
  QelDataBufferDestruct(&work);
  QelStunAttribute attribute;
  if (!serialized || QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_FINGERPRINT, value, sizeof value,
                                               allocator) == nullptr) {
    return false;
  }
  const QelBool added = QelVector_QelStunAttributePushBack(&message->attributes, &attribute);
  QelStunAttributeDestruct(&attribute);
  return added;
}

QelBool QelStunMessageCheckMessageIntegrity(const QelStunMessage* message, const QelDataBuffer* packet,
                                            const QelUint8* key, QelSizeT keyLength,
                                            QelBool allowErrorResponseWithoutIntegrity) {
  const QelStunAttribute* integrity = FindLastIntegrity(message);
  if (integrity == nullptr)
    return allowErrorResponseWithoutIntegrity && (message->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_ERROR_RESPONSE;
  const QelSizeT before = EncodedSizeOfRange(message->attributes.begin, integrity);
  if (before + kIntegrityAttributeSize > 0xFFFF) return false;
  if (integrity->value.length != QEL_STUN_MESSAGE_INTEGRITY_SIZE) return false;
  if (packet->length < before + QEL_STUN_HEADER_SIZE || packet->length < 28) return false;
  QelUint8 length[2];
  qel::stun::Store16(length, static_cast<QelUint16>(before + kIntegrityAttributeSize));
  const QelUint8* pieces[] = {packet->data, length, packet->data + 4};
  const QelSizeT lengths[] = {2, 2, QEL_STUN_TRANSACTION_BUFFER_SIZE + before};
  QelUint8 mac[QEL_STUN_MESSAGE_INTEGRITY_SIZE];
  if (!Hmac(key, keyLength, pieces, lengths, 3, mac)) return false;
  return EqualInConstantTime(mac, integrity->value.data, sizeof mac);
}

void QelStunMessageRemoveAttributesAfterIntegrity(QelStunMessage* message) {
  const QelStunAttribute* integrity = FindLastIntegrity(message);
  if (integrity == nullptr) return;
  QelStunAttribute* position = message->attributes.begin + (integrity - message->attributes.begin);
  while (position != message->attributes.end) {
    if (position->type == QEL_STUN_ATTRIBUTE_FINGERPRINT)
      ++position;
    else
      position = QelVector_QelStunAttributeErase(&message->attributes, position);
  }
}

const QelStunAttribute* QelStunMessageFindMessageIntegrity(const QelStunMessage* message) {
  return FindLastIntegrity(message);
}

QelBool QelStunMessageHasMagicCookie(const QelStunMessage* message) {
  return message->transactionBuffer.length >= 4 &&
         qel::stun::Load32(message->transactionBuffer.data) == QEL_STUN_MAGIC_COOKIE;
}

const char* QelStunMessageClassName(QelUint16 messageType) {
  switch (messageType & QEL_STUN_CLASS_MASK) {
    case QEL_STUN_CLASS_REQUEST: return "request";
    case QEL_STUN_CLASS_INDICATION: return "indication";
    case QEL_STUN_CLASS_SUCCESS_RESPONSE: return "success response";
    case QEL_STUN_CLASS_ERROR_RESPONSE: return "error response";
    default: return "unknown class";
  }
}

QelSizeT QelStunTransactionIdToString(const QelDataBuffer* transactionBuffer, char* text, QelSizeT size) {
  QelUint words[4] = {};
  for (QelSizeT i = 0; i < 4 && transactionBuffer->length >= 4 * (i + 1); ++i)
    words[i] = qel::stun::Load32(transactionBuffer->data + 4 * i);
  const int length = std::snprintf(text, size, "%08lx-%08lx-%08lx-%08lx", static_cast<unsigned long>(words[0]),
                                   static_cast<unsigned long>(words[1]), static_cast<unsigned long>(words[2]),
                                   static_cast<unsigned long>(words[3]));
  return length < 0 ? 0 : static_cast<QelSizeT>(length);
}
