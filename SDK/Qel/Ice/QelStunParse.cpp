// Parsing received STUN packets. Every length is checked against what is
// left of the message before a byte of the value is read; values are slices
// of the packet. A malformed request becomes the error response answering it.
#include "Ice/Private/QelStunAttributeKind.h"
#include "Ice/Private/QelStunLog.h"
#include "Ice/QelStunMessage.h"

#include <cstring>

using qel::stun::AttributeKind;
using qel::stun::Load16;

namespace {

// Why parsing stopped: an error code and the reason text (null for the
// code's standard phrase).
struct ParseFailure {
  QelUint16 code;
  const char* text;
};

constexpr ParseFailure kNoFailure = {0, nullptr};
constexpr ParseFailure kOutOfMemory = {500, nullptr};

ParseFailure Refuse(const char* text) { return {400, text}; }

ParseFailure ParseAddress(QelStunAttribute* attribute, const QelDataBuffer* transactionBuffer, bool xored) {
  const QelUint8* value = attribute->value.data;
  const QelSizeT length = attribute->value.length;
  if (length < 4) return Refuse("Address attribute too short");
  QelSizeT addressLength;
  switch (value[1]) {
    case 1:
      if (length != 8) return Refuse("Wrong length for IPv4 address");
      addressLength = 4;
      break;
    case 2:
      if (length != 20) return Refuse("Wrong length for IPv6 address");
      addressLength = 16;
      break;
    default: return Refuse("Unknown address family");
  }
  QelUint16 port = Load16(value + 2);
  QelUint8 bytes[16];
  std::memcpy(bytes, value + 4, addressLength);
  if (xored) {
    port ^= static_cast<QelUint16>(QEL_STUN_MAGIC_COOKIE >> 16);
    for (QelSizeT i = 0; i < addressLength; ++i) bytes[i] ^= transactionBuffer->data[i];
  }
  QelStunSocketAddressFromBytes(&attribute->parsed.address, bytes, addressLength, port);
  return kNoFailure;
}

ParseFailure ParseErrorCode(QelStunAttribute* attribute) {
  const QelUint8* value = attribute->value.data;
  if (attribute->value.length < 4) return Refuse("Error-code attribute too short");
  const QelUint errorClass = value[2] & 0x07;
  const QelUint number = value[3];
  if (errorClass < 3 || errorClass > 6) return Refuse("Error code class out of range");
  if (number >= 100) return Refuse("Error code number out of range");
  QelDataBuffer reason;
  if (QelDataBufferConstructSlice(&reason, &attribute->value, 4, attribute->value.length - 4) == nullptr)
    return kOutOfMemory;
  QelStunErrorCodeConstruct(&attribute->parsed.errorCode, static_cast<QelUint16>(errorClass * 100 + number), &reason);
  QelDataBufferDestruct(&reason);
  return kNoFailure;
}

ParseFailure ParseTypeList(QelStunAttribute* attribute, QelAllocator* allocator) {
  const QelSizeT length = attribute->value.length;
  if (length % 2 != 0) return Refuse("Bad attribute type list");
  QelVector_QelUint16* types = &attribute->parsed.types;
  QelVector_QelUint16ConstructDefault(types, allocator);
  if (!QelVector_QelUint16Reserve(types, length / 2)) return kOutOfMemory;
  for (QelSizeT i = 0; i < length; i += 2) {
    const QelUint16 type = Load16(attribute->value.data + i);
    QelVector_QelUint16PushBack(types, &type);
  }
  return kNoFailure;
}

ParseFailure ParseValue(QelStunAttribute* attribute, const QelDataBuffer* transactionBuffer, QelAllocator* allocator) {
  const QelUint8* value = attribute->value.data;
  const QelSizeT length = attribute->value.length;
  switch (qel::stun::KindOf(attribute->type)) {
    case AttributeKind::Raw: return kNoFailure;
    case AttributeKind::Address: return ParseAddress(attribute, transactionBuffer, false);
    case AttributeKind::XorAddress: return ParseAddress(attribute, transactionBuffer, true);
    case AttributeKind::ErrorCode: return ParseErrorCode(attribute);
    case AttributeKind::TypeList: return ParseTypeList(attribute, allocator);
    case AttributeKind::Flag:
      if (length != 1) return Refuse("Boolean attribute has wrong length");
      attribute->parsed.flag = (value[0] & 0x80) != 0;
      return kNoFailure;
    case AttributeKind::Uint8:
      if (length != 4) return Refuse("Unsigned 8-bit integer attribute has wrong length");
      attribute->parsed.uint8 = value[0];
      return kNoFailure;
    case AttributeKind::Uint16:
      if (length != 4) return Refuse("Unsigned 16-bit integer attribute has wrong length");
      attribute->parsed.uint16 = Load16(value);
      return kNoFailure;
    case AttributeKind::Uint32:
      if (length != 4) return Refuse("Unsigned 32-bit integer attribute has wrong length");
      attribute->parsed.uint32 = qel::stun::Load32(value);
      return kNoFailure;
    case AttributeKind::Uint64:
      if (length != 8) return Refuse("Unsigned 64-bit integer attribute has wrong length");
      attribute->parsed.uint64 = qel::stun::Load64(value);
      return kNoFailure;
    case AttributeKind::Empty:
      if (length != 0) return Refuse("Contentless attribute has content");
      return kNoFailure;
  }
  return kNoFailure;
}

// The number of attribute headers in the body, counted up to the first that
// does not fit: the attribute vector is then allocated once.
QelSizeT CountAttributes(const QelDataBuffer* body) {
  QelSizeT count = 0;
  for (QelSizeT position = 0; body->length - position >= 4; ++count) {
    const QelSizeT padded = qel::stun::PaddedLength(Load16(body->data + position + 2));
    if (body->length - position - 4 < padded) return count + 1;
    position += 4 + padded;
  }
  return count;
}

// Reads the attributes of `body` (the bytes after the header) into the message.
ParseFailure ParseAttributes(QelStunMessage* message, const QelDataBuffer* body, QelAllocator* allocator) {
  QelSizeT position = 0;
  const QelSizeT end = body->length;
  if (!QelVector_QelStunAttributeReserve(&message->attributes, CountAttributes(body))) return kOutOfMemory;
  while (position < end) {
    if (end - position < 4) return Refuse("Packet too short");
    const QelUint16 type = Load16(body->data + position);
    const QelSizeT length = Load16(body->data + position + 2);
    position += 4;
    if (end - position < length) return Refuse("Packet too short for message length");
    QelStunAttribute attribute;
    attribute.type = type;
    std::memset(&attribute.parsed, 0, sizeof attribute.parsed);
    QelDataBufferConstructSlice(&attribute.value, body, position, length);
    // The last attribute may come without its padding.
    const QelSizeT padded = qel::stun::PaddedLength(length);
    position = end - position < padded ? end : position + padded;
    const ParseFailure failure = ParseValue(&attribute, &message->transactionBuffer, allocator);
    if (failure.code != 0) {
      QelDataBufferDestruct(&attribute.value);
      return failure;
    }
    const QelBool appended = QelVector_QelStunAttributePushBack(&message->attributes, &attribute);
    QelStunAttributeDestruct(&attribute);
    if (!appended) return kOutOfMemory;
  }
  return kNoFailure;
}

// Turns the malformed request into its error response; false when the
// response cannot be built.
QelBool BecomeErrorResponse(QelStunMessage* message, ParseFailure failure, QelAllocator* allocator) {
  QelVector_QelStunAttributeClear(&message->attributes);
  QelStunAttribute error;
  if (QelStunAttributeConstructErrorCode(&error, failure.code, failure.text, -1, allocator) == nullptr) return false;
  const QelBool appended = QelVector_QelStunAttributePushBack(&message->attributes, &error);
  QelStunAttributeDestruct(&error);
  message->type = static_cast<QelUint16>((message->type & QEL_STUN_METHOD_MASK) | QEL_STUN_CLASS_ERROR_RESPONSE);
  return appended;
}

}  // namespace

QelStunMessage* QelStunMessageConstructFromBuffer(QelStunMessage* message, const QelDataBuffer* packet,
                                                  QelBool requireCookie, QelBool* sendErrorResponse,
                                                  QelAllocator* allocator) {
  *sendErrorResponse = false;
  if (packet->length < QEL_STUN_HEADER_SIZE || packet->data[0] > 63) return nullptr;
  const QelSizeT length = Load16(packet->data + 2);
  if (packet->length < QEL_STUN_HEADER_SIZE + length) return nullptr;
  if (packet->length > QEL_STUN_HEADER_SIZE + length)
    QEL_STUN_LOG(QEL_LOGLEVEL_Warning, "Ignoring %lu bytes of trailing junk at end of STUN message.",
                 static_cast<unsigned long>(packet->length - QEL_STUN_HEADER_SIZE - length));
  message->type = Load16(packet->data);
  QelDataBufferConstructSlice(&message->transactionBuffer, packet, 4, QEL_STUN_TRANSACTION_BUFFER_SIZE);
  QelVector_QelStunAttributeConstructDefault(&message->attributes, allocator);
  if (requireCookie && !QelStunMessageHasMagicCookie(message)) {
    QelStunMessageDestruct(message);
    return nullptr;
  }
  QelDataBuffer body;
  QelDataBufferConstructSlice(&body, packet, QEL_STUN_HEADER_SIZE, length);
  const ParseFailure failure = ParseAttributes(message, &body, allocator);
  QelDataBufferDestruct(&body);
  if (failure.code == 0) return message;

  const bool request = (message->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_REQUEST;
  QEL_STUN_LOG(QEL_LOGLEVEL_Debug, "Error parsing STUN message: %d%s%s.  %s error response.", failure.code,
               failure.text != nullptr ? " " : "", failure.text != nullptr ? failure.text : "",
               request ? "Constructing" : "Not constructing");
  if (request && BecomeErrorResponse(message, failure, allocator)) {
    *sendErrorResponse = true;
    return message;
  }
  QelStunMessageDestruct(message);
  return nullptr;
}
