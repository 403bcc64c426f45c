// Building, copying and reading STUN attributes.
#include "Ice/Private/QelStunAttributeKind.h"
#include "Ice/QelStunMessage.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

using qel::stun::AttributeKind;
using qel::stun::KindOf;

namespace qel {

template <>
struct ElementTraits<QelStunAttribute> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelStunAttribute* destination, const QelStunAttribute* source) {
    return QelStunAttributeConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelStunAttribute* destination, const QelStunAttribute* source) {
    return QelStunAttributeAssign(destination, source) != nullptr;
  }
  static void Destruct(QelStunAttribute* attribute) { QelStunAttributeDestruct(attribute); }
};

}  // namespace qel

QEL_VECTOR_DEFINE(QelStunAttribute)

namespace qel::stun {

AttributeKind KindOf(QelUint16 type) {
  switch (type) {
    case QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS:
    case QEL_STUN_ATTRIBUTE_ALTERNATE_SERVER: return AttributeKind::Address;
    case QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS:
    case QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS:
    case QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS: return AttributeKind::XorAddress;
    case QEL_STUN_ATTRIBUTE_ERROR_CODE: return AttributeKind::ErrorCode;
    case QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES: return AttributeKind::TypeList;
    case QEL_STUN_ATTRIBUTE_EVEN_PORT: return AttributeKind::Flag;
    case QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY:
    case QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT: return AttributeKind::Uint8;
    case QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER: return AttributeKind::Uint16;
    case QEL_STUN_ATTRIBUTE_LIFETIME:
    case QEL_STUN_ATTRIBUTE_PRIORITY:
    case QEL_STUN_ATTRIBUTE_CONNECTION_ID: return AttributeKind::Uint32;
    case QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN:
    case QEL_STUN_ATTRIBUTE_ICE_CONTROLLED:
    case QEL_STUN_ATTRIBUTE_ICE_CONTROLLING: return AttributeKind::Uint64;
    case QEL_STUN_ATTRIBUTE_DONT_FRAGMENT:
    case QEL_STUN_ATTRIBUTE_USE_CANDIDATE: return AttributeKind::Empty;
    default: return AttributeKind::Raw;
  }
}

}  // namespace qel::stun

QelBool QelStunAttributeIsKnown(QelUint16 type) {
  switch (type) {
    case QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS:
    // RESPONSE-ADDRESS, CHANGE-REQUEST, SOURCE-ADDRESS and CHANGED-ADDRESS of
    // the classic protocol, still sent by older servers.
    case 0x0002:
    case 0x0003:
    case 0x0004:
    case 0x0005:
    case QEL_STUN_ATTRIBUTE_USERNAME:
    case QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY:
    case QEL_STUN_ATTRIBUTE_ERROR_CODE:
    case QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES:
    case QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER:
    case QEL_STUN_ATTRIBUTE_LIFETIME:
    case QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS:
    case QEL_STUN_ATTRIBUTE_DATA:
    case QEL_STUN_ATTRIBUTE_REALM:
    case QEL_STUN_ATTRIBUTE_NONCE:
    case QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS:
    case QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY:
    case QEL_STUN_ATTRIBUTE_EVEN_PORT:
    case QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT:
    case QEL_STUN_ATTRIBUTE_DONT_FRAGMENT:
    case QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS:
    case QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN:
    case QEL_STUN_ATTRIBUTE_PRIORITY:
    case QEL_STUN_ATTRIBUTE_USE_CANDIDATE:
    case QEL_STUN_ATTRIBUTE_CONNECTION_ID:
    case QEL_STUN_ATTRIBUTE_SOFTWARE:
    case QEL_STUN_ATTRIBUTE_ALTERNATE_SERVER:
    case QEL_STUN_ATTRIBUTE_FINGERPRINT:
    case QEL_STUN_ATTRIBUTE_ICE_CONTROLLED:
    case QEL_STUN_ATTRIBUTE_ICE_CONTROLLING: return true;
    default: return false;
  }
}

QelBool QelStunAttributeIsUnknownComprehensionRequired(QelUint16 type) {
  return type < 0x8000 && !QelStunAttributeIsKnown(type);
}

namespace {

// The attribute with a copy of the bytes as its value and a cleared parsed value.
QelStunAttribute* ConstructRaw(QelStunAttribute* attribute, QelUint16 type, const void* bytes, QelSizeT length,
                               QelAllocator* allocator) {
  std::memset(&attribute->parsed, 0, sizeof attribute->parsed);
  attribute->type = type;
  if (length > 0xFFFF || QelDataBufferConstruct(&attribute->value, length, allocator) == nullptr) return nullptr;
  if (length != 0) std::memcpy(attribute->value.data, bytes, length);
  attribute->value.length = static_cast<QelUint>(length);
  attribute->value.bitPosition = static_cast<QelUint>(length * 8);
  return attribute;
}

QelStunAttribute* ConstructUint32(QelStunAttribute* attribute, QelUint16 type, QelUint value, QelAllocator* allocator) {
  QelUint8 bytes[4];
  qel::stun::Store32(bytes, value);
  if (ConstructRaw(attribute, type, bytes, sizeof bytes, allocator) == nullptr) return nullptr;
  attribute->parsed.uint32 = value;
  return attribute;
}

QelStunAttribute* ConstructUint64(QelStunAttribute* attribute, QelUint16 type, QelUint64 value,
                                  QelAllocator* allocator) {
  QelUint8 bytes[8];
  qel::stun::Store64(bytes, value);
  if (ConstructRaw(attribute, type, bytes, sizeof bytes, allocator) == nullptr) return nullptr;
  attribute->parsed.uint64 = value;
  return attribute;
}

// A one-byte value followed by 24 zero bits.
QelStunAttribute* ConstructLeadingByte(QelStunAttribute* attribute, QelUint16 type, QelUint8 value,
                                       QelAllocator* allocator) {
  const QelUint8 bytes[4] = {value, 0, 0, 0};
  if (ConstructRaw(attribute, type, bytes, sizeof bytes, allocator) == nullptr) return nullptr;
  attribute->parsed.uint8 = value;
  return attribute;
}

// Family byte as the wire has it: 1 IPv4, 2 IPv6; 0 for another family.
QelUint8 WireFamily(const QelSocketAddress* address) {
  switch (address->address.family) {
    case QEL_ADDRESSFAMILY_IPv4: return 1;
    case QEL_ADDRESSFAMILY_IPv6: return 2;
    default: return 0;
  }
}

// Plain or XOR-ed address value; `mask` (16 bytes) or null for a plain one.
QelStunAttribute* ConstructAddressValue(QelStunAttribute* attribute, QelUint16 type, const QelSocketAddress* address,
                                        const QelUint8* mask, QelAllocator* allocator) {
  const QelUint8 family = WireFamily(address);
  if (family == 0) return nullptr;
  const QelSizeT addressLength = family == 1 ? 4 : 16;
  QelUint8 bytes[20] = {0, family};
  QelUint16 port = address->port;
  if (mask != nullptr) port ^= static_cast<QelUint16>(QEL_STUN_MAGIC_COOKIE >> 16);
  qel::stun::Store16(bytes + 2, port);
  for (QelSizeT i = 0; i < addressLength; ++i)
    bytes[4 + i] = static_cast<QelUint8>(address->address.address[i] ^ (mask != nullptr ? mask[i] : 0));
  if (ConstructRaw(attribute, type, bytes, 4 + addressLength, allocator) == nullptr) return nullptr;
  QelStunSocketAddressFromBytes(&attribute->parsed.address, address->address.address, addressLength, address->port);
  return attribute;
}

}  // namespace

QelStunAttribute* QelStunAttributeConstruct(QelStunAttribute* attribute, QelUint16 type, const void* bytes,
                                            QelSizeT length, QelAllocator* allocator) {
  return ConstructRaw(attribute, type, bytes, length, allocator);
}

QelStunAttribute* QelStunAttributeConstructAddress(QelStunAttribute* attribute, QelUint16 type,
                                                   const QelSocketAddress* address, QelAllocator* allocator) {
  return ConstructAddressValue(attribute, type, address, nullptr, allocator);
}

QelStunAttribute* QelStunAttributeConstructXorAddress(QelStunAttribute* attribute, QelUint16 type,
                                                      const QelSocketAddress* address,
                                                      const QelDataBuffer* transactionBuffer, QelAllocator* allocator) {
  if (transactionBuffer->length != QEL_STUN_TRANSACTION_BUFFER_SIZE) return nullptr;
  return ConstructAddressValue(attribute, type, address, transactionBuffer->data, allocator);
}

QelStunAttribute* QelStunAttributeConstructErrorCode(QelStunAttribute* attribute, QelUint16 code, const char* reason,
                                                     QelInt reasonLength, QelAllocator* allocator) {
  if (code < 300 || code > 699) return nullptr;
  if (reason == nullptr) {
    reason = QelStunErrorCodeGetReasonPhrase(code);
    reasonLength = -1;
  }
  const QelSizeT length = reasonLength < 0 ? std::strlen(reason) : static_cast<QelSizeT>(reasonLength);
  if (length > 0xFFFF - 4) return nullptr;
  std::memset(&attribute->parsed, 0, sizeof attribute->parsed);
  attribute->type = QEL_STUN_ATTRIBUTE_ERROR_CODE;
  if (QelDataBufferConstruct(&attribute->value, 4 + length, allocator) == nullptr) return nullptr;
  QelUint8* bytes = attribute->value.data;
  qel::stun::Store32(bytes, static_cast<QelUint>(code / 100) << 8 | code % 100);
  if (length != 0) std::memcpy(bytes + 4, reason, length);
  attribute->value.length = static_cast<QelUint>(4 + length);
  attribute->value.bitPosition = attribute->value.length * 8;
  QelDataBuffer phrase;
  QelDataBufferConstructSlice(&phrase, &attribute->value, 4, length);
  QelStunErrorCodeConstruct(&attribute->parsed.errorCode, code, &phrase);
  QelDataBufferDestruct(&phrase);
  return attribute;
}

QelStunAttribute* QelStunAttributeConstructUnknownAttributes(QelStunAttribute* attribute,
                                                             const QelVector_QelUint16* types,
                                                             QelAllocator* allocator) {
  const QelSizeT count = QelVector_QelUint16Size(types);
  if (count > 0xFFFF / 2) return nullptr;
  std::memset(&attribute->parsed, 0, sizeof attribute->parsed);
  attribute->type = QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES;
  if (QelDataBufferConstruct(&attribute->value, count * 2, allocator) == nullptr) return nullptr;
  for (QelSizeT i = 0; i < count; ++i) qel::stun::Store16(attribute->value.data + 2 * i, types->begin[i]);
  attribute->value.length = static_cast<QelUint>(count * 2);
  attribute->value.bitPosition = attribute->value.length * 8;
  if (QelVector_QelUint16ConstructCopy(&attribute->parsed.types, types) == nullptr) {
    QelDataBufferDestruct(&attribute->value);
    return nullptr;
  }
  return attribute;
}

QelStunAttribute* QelStunAttributeConstructPriority(QelStunAttribute* attribute, QelUint value,
                                                    QelAllocator* allocator) {
  return ConstructUint32(attribute, QEL_STUN_ATTRIBUTE_PRIORITY, value, allocator);
}

QelStunAttribute* QelStunAttributeConstructConnectionId(QelStunAttribute* attribute, QelUint value,
                                                        QelAllocator* allocator) {
  return ConstructUint32(attribute, QEL_STUN_ATTRIBUTE_CONNECTION_ID, value, allocator);
}

QelStunAttribute* QelStunAttributeConstructIceControlled(QelStunAttribute* attribute, QelUint64 tieBreaker,
                                                         QelAllocator* allocator) {
  return ConstructUint64(attribute, QEL_STUN_ATTRIBUTE_ICE_CONTROLLED, tieBreaker, allocator);
}

QelStunAttribute* QelStunAttributeConstructIceControlling(QelStunAttribute* attribute, QelUint64 tieBreaker,
                                                          QelAllocator* allocator) {
  return ConstructUint64(attribute, QEL_STUN_ATTRIBUTE_ICE_CONTROLLING, tieBreaker, allocator);
}

QelStunAttribute* QelStunAttributeConstructReservationToken(QelStunAttribute* attribute, QelUint64 token,
                                                            QelAllocator* allocator) {
  return ConstructUint64(attribute, QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN, token, allocator);
}

QelStunAttribute* QelStunAttributeConstructChannelNumber(QelStunAttribute* attribute, QelUint16 channel,
                                                         QelAllocator* allocator) {
  QelUint8 bytes[4] = {};
  qel::stun::Store16(bytes, channel);
  if (ConstructRaw(attribute, QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER, bytes, sizeof bytes, allocator) == nullptr)
    return nullptr;
  attribute->parsed.uint16 = channel;
  return attribute;
}

QelStunAttribute* QelStunAttributeConstructRequestedTransport(QelStunAttribute* attribute, QelUint8 protocol,
                                                              QelAllocator* allocator) {
  return ConstructLeadingByte(attribute, QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT, protocol, allocator);
}

QelStunAttribute* QelStunAttributeConstructRequestedAddressFamily(QelStunAttribute* attribute, QelUint8 family,
                                                                  QelAllocator* allocator) {
  return ConstructLeadingByte(attribute, QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY, family, allocator);
}

QelStunAttribute* QelStunAttributeConstructEvenPort(QelStunAttribute* attribute, QelBool reserveNext,
                                                    QelAllocator* allocator) {
  const QelUint8 byte = reserveNext ? 0x80 : 0x00;
  if (ConstructRaw(attribute, QEL_STUN_ATTRIBUTE_EVEN_PORT, &byte, 1, allocator) == nullptr) return nullptr;
  attribute->parsed.flag = reserveNext;
  return attribute;
}

QelStunAttribute* QelStunAttributeConstructLifetime(QelStunAttribute* attribute, QelTime duration,
                                                    QelAllocator* allocator) {
  constexpr QelTime kSecond = 1000000000;
  if (duration < 0 || duration / kSecond >= (static_cast<QelTime>(1) << 32)) return nullptr;
  const QelTime seconds = duration / kSecond + (duration % kSecond != 0 ? 1 : 0);
  if (seconds >= (static_cast<QelTime>(1) << 32)) return nullptr;
  return ConstructUint32(attribute, QEL_STUN_ATTRIBUTE_LIFETIME, static_cast<QelUint>(seconds), allocator);
}

QelStunAttribute* QelStunAttributeConstructData(QelStunAttribute* attribute, const QelDataBuffer* data, QelAllocator*) {
  if (data->length > 0xFFFF) return nullptr;
  std::memset(&attribute->parsed, 0, sizeof attribute->parsed);
  attribute->type = QEL_STUN_ATTRIBUTE_DATA;
  QelDataBufferConstructCopy(&attribute->value, data);
  return attribute;
}

QelStunAttribute* QelStunAttributeConstructMessageIntegrity(QelStunAttribute* attribute, const QelUint8* mac,
                                                            QelSizeT length, QelAllocator* allocator) {
  if (length != QEL_STUN_MESSAGE_INTEGRITY_SIZE) return nullptr;
  return ConstructRaw(attribute, QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY, mac, length, allocator);
}

QelStunAttribute* QelStunAttributeConstructCopy(QelStunAttribute* attribute, const QelStunAttribute* other) {
  attribute->type = other->type;
  attribute->parsed = other->parsed;
  switch (KindOf(other->type)) {
    case AttributeKind::ErrorCode:
      QelDataBufferConstructCopy(&attribute->parsed.errorCode.reason, &other->parsed.errorCode.reason);
      break;
    case AttributeKind::TypeList:
      if (QelVector_QelUint16ConstructCopy(&attribute->parsed.types, &other->parsed.types) == nullptr) return nullptr;
      break;
    default: break;
  }
  QelDataBufferConstructCopy(&attribute->value, &other->value);
  return attribute;
}

QelStunAttribute* QelStunAttributeAssign(QelStunAttribute* attribute, const QelStunAttribute* other) {
  if (attribute == other) return attribute;
  QelStunAttribute copy;
  if (QelStunAttributeConstructCopy(&copy, other) == nullptr) return nullptr;
  QelStunAttributeDestruct(attribute);
  *attribute = copy;
  return attribute;
}

void QelStunAttributeDestruct(QelStunAttribute* attribute) {
  switch (KindOf(attribute->type)) {
    case AttributeKind::ErrorCode: QelStunErrorCodeDestruct(&attribute->parsed.errorCode); break;
    case AttributeKind::TypeList: QelVector_QelUint16Destruct(&attribute->parsed.types); break;
    default: break;
  }
  QelDataBufferDestruct(&attribute->value);
}

const QelSocketAddress* QelStunAttributeGetAddress(const QelStunAttribute* attribute) {
  const AttributeKind kind = KindOf(attribute->type);
  return kind == AttributeKind::Address || kind == AttributeKind::XorAddress ? &attribute->parsed.address : nullptr;
}

const QelStunErrorCode* QelStunAttributeGetErrorCode(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::ErrorCode ? &attribute->parsed.errorCode : nullptr;
}

const QelVector_QelUint16* QelStunAttributeGetUnknownAttributes(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::TypeList ? &attribute->parsed.types : nullptr;
}

const QelBool* QelStunAttributeGetBool(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::Flag ? &attribute->parsed.flag : nullptr;
}

const QelUint8* QelStunAttributeGetUint8(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::Uint8 ? &attribute->parsed.uint8 : nullptr;
}

const QelUint16* QelStunAttributeGetUint16(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::Uint16 ? &attribute->parsed.uint16 : nullptr;
}

const QelUint* QelStunAttributeGetUint32(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::Uint32 ? &attribute->parsed.uint32 : nullptr;
}

const QelUint64* QelStunAttributeGetUint64(const QelStunAttribute* attribute) {
  return KindOf(attribute->type) == AttributeKind::Uint64 ? &attribute->parsed.uint64 : nullptr;
}

QelBool QelStunSocketAddressFromBytes(QelSocketAddress* address, const QelUint8* bytes, QelSizeT length,
                                      QelUint16 port) {
  std::memset(address, 0, sizeof *address);
  if (length != 4 && length != 16) return false;
  address->address.family = length == 4 ? QEL_ADDRESSFAMILY_IPv4 : QEL_ADDRESSFAMILY_IPv6;
  std::memcpy(address->address.address, bytes, length);
  address->port = port;
  return true;
}

QelSizeT QelStunRoundUp(QelSizeT value, QelSizeT multiple) {
  return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}
