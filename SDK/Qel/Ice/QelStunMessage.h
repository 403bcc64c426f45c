// STUN messages: the codec of the header and the attributes that the system
// builds and reads, MESSAGE-INTEGRITY signing and checking, FINGERPRINT
// building and checking, and the error response that answers a malformed
// request. Parsed messages share the received packet's storage: values are
// slices of it, never copies.
// A message or attribute belongs to one caller at a time.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

constexpr QelUint16 QEL_STUN_CLASS_REQUEST = 0x0000;
constexpr QelUint16 QEL_STUN_CLASS_INDICATION = 0x0010;
constexpr QelUint16 QEL_STUN_CLASS_SUCCESS_RESPONSE = 0x0100;
constexpr QelUint16 QEL_STUN_CLASS_ERROR_RESPONSE = 0x0110;
constexpr QelUint16 QEL_STUN_CLASS_MASK = 0x0110;
constexpr QelUint16 QEL_STUN_METHOD_MASK = 0x3EEF;

constexpr QelUint16 QEL_STUN_METHOD_BINDING = 0x001;
constexpr QelUint16 QEL_STUN_METHOD_ALLOCATE = 0x003;
constexpr QelUint16 QEL_STUN_METHOD_REFRESH = 0x004;
constexpr QelUint16 QEL_STUN_METHOD_SEND = 0x006;
constexpr QelUint16 QEL_STUN_METHOD_DATA = 0x007;
constexpr QelUint16 QEL_STUN_METHOD_CREATE_PERMISSION = 0x008;
constexpr QelUint16 QEL_STUN_METHOD_CHANNEL_BIND = 0x009;
constexpr QelUint16 QEL_STUN_METHOD_CONNECT = 0x00A;
constexpr QelUint16 QEL_STUN_METHOD_CONNECTION_BIND = 0x00B;
constexpr QelUint16 QEL_STUN_METHOD_CONNECTION_ATTEMPT = 0x00C;

constexpr QelUint QEL_STUN_MAGIC_COOKIE = 0x2112A442;
constexpr QelSizeT QEL_STUN_HEADER_SIZE = 20;
constexpr QelSizeT QEL_STUN_TRANSACTION_BUFFER_SIZE = 16;
constexpr QelSizeT QEL_STUN_MESSAGE_INTEGRITY_SIZE = 20;
// "xxxxxxxx-xxxxxxxx-xxxxxxxx-xxxxxxxx" and its terminator.
constexpr QelSizeT QEL_STUN_TRANSACTION_ID_STRING_SIZE = 36;

constexpr QelUint16 QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS = 0x0001;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_USERNAME = 0x0006;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY = 0x0008;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_ERROR_CODE = 0x0009;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES = 0x000A;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_CHANNEL_NUMBER = 0x000C;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_LIFETIME = 0x000D;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS = 0x0012;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_DATA = 0x0013;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_REALM = 0x0014;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_NONCE = 0x0015;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS = 0x0016;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY = 0x0017;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_EVEN_PORT = 0x0018;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_REQUESTED_TRANSPORT = 0x0019;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_DONT_FRAGMENT = 0x001A;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS = 0x0020;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_RESERVATION_TOKEN = 0x0022;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_PRIORITY = 0x0024;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_USE_CANDIDATE = 0x0025;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_CONNECTION_ID = 0x002A;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_SOFTWARE = 0x8022;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_ALTERNATE_SERVER = 0x8023;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_FINGERPRINT = 0x8028;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_ICE_CONTROLLED = 0x8029;
constexpr QelUint16 QEL_STUN_ATTRIBUTE_ICE_CONTROLLING = 0x802A;

struct QelStunErrorCode {
  QelUint16 code;        // 300..699
  QelDataBuffer reason;  // shared, not NUL-terminated
};

// Shares the reason; null for codes outside 300..699.
QelStunErrorCode* QelStunErrorCodeConstruct(QelStunErrorCode* error, QelUint16 code, const QelDataBuffer* reason);
void QelStunErrorCodeDestruct(QelStunErrorCode* error);
// The standard phrase of the code, or of the x00 code of its class.
const char* QelStunErrorCodeGetReasonPhrase(QelUint16 code);
// 300, 400 or 600 by the hundreds digit; 500 for any other.
QelUint16 QelStunErrorCodeGetClassCode(QelUint16 code);

// The parsed value is the union member that the type selects; types without
// one keep only their raw value.
struct QelStunAttribute {
  QelUint16 type;
  QelDataBuffer value;  // without padding
  union {
    QelSocketAddress address;
    QelStunErrorCode errorCode;
    QelVector_QelUint16 types;
    QelBool flag;
    QelUint8 uint8;
    QelUint16 uint16;
    QelUint uint32;
    QelUint64 uint64;
  } parsed;
};

QEL_VECTOR_DECLARE(QelStunAttribute)

struct QelStunMessage {
  QelUint16 type;                   // method bits | class bits
  QelDataBuffer transactionBuffer;  // the cookie, then the 12 transaction-ID bytes
  QelVector_QelStunAttribute attributes;
};

// Attributes.
QelStunAttribute* QelStunAttributeConstruct(QelStunAttribute* attribute, QelUint16 type, const void* bytes,
                                            QelSizeT length, QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructAddress(QelStunAttribute* attribute, QelUint16 type,
                                                   const QelSocketAddress* address, QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructXorAddress(QelStunAttribute* attribute, QelUint16 type,
                                                      const QelSocketAddress* address,
                                                      const QelDataBuffer* transactionBuffer, QelAllocator* allocator);
// A null reason takes the standard phrase; a length of -1 reads up to the NUL.
QelStunAttribute* QelStunAttributeConstructErrorCode(QelStunAttribute* attribute, QelUint16 code, const char* reason,
                                                     QelInt reasonLength, QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructUnknownAttributes(QelStunAttribute* attribute,
                                                             const QelVector_QelUint16* types, QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructPriority(QelStunAttribute* attribute, QelUint value,
                                                    QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructConnectionId(QelStunAttribute* attribute, QelUint value,
                                                        QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructIceControlled(QelStunAttribute* attribute, QelUint64 tieBreaker,
                                                         QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructIceControlling(QelStunAttribute* attribute, QelUint64 tieBreaker,
                                                          QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructReservationToken(QelStunAttribute* attribute, QelUint64 token,
                                                            QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructChannelNumber(QelStunAttribute* attribute, QelUint16 channel,
                                                         QelAllocator* allocator);
// 17 UDP, 6 TCP.
QelStunAttribute* QelStunAttributeConstructRequestedTransport(QelStunAttribute* attribute, QelUint8 protocol,
                                                              QelAllocator* allocator);
// 1 IPv4, 2 IPv6.
QelStunAttribute* QelStunAttributeConstructRequestedAddressFamily(QelStunAttribute* attribute, QelUint8 family,
                                                                  QelAllocator* allocator);
QelStunAttribute* QelStunAttributeConstructEvenPort(QelStunAttribute* attribute, QelBool reserveNext,
                                                    QelAllocator* allocator);
// Whole seconds, rounded up; durations of 2^32 s or more fail.
QelStunAttribute* QelStunAttributeConstructLifetime(QelStunAttribute* attribute, QelTime duration,
                                                    QelAllocator* allocator);
// Shares the data.
QelStunAttribute* QelStunAttributeConstructData(QelStunAttribute* attribute, const QelDataBuffer* data,
                                                QelAllocator* allocator);
// Exactly 20 bytes.
QelStunAttribute* QelStunAttributeConstructMessageIntegrity(QelStunAttribute* attribute, const QelUint8* mac,
                                                            QelSizeT length, QelAllocator* allocator);
// Shares the value, copies the parsed value.
QelStunAttribute* QelStunAttributeConstructCopy(QelStunAttribute* attribute, const QelStunAttribute* other);
QelStunAttribute* QelStunAttributeAssign(QelStunAttribute* attribute, const QelStunAttribute* other);
void QelStunAttributeDestruct(QelStunAttribute* attribute);

// Whether the codec knows the attribute type (every type above and the four
// classic address and change attributes 0x0002-0x0005).
QelBool QelStunAttributeIsKnown(QelUint16 type);
// An unknown type below 0x8000: a message carrying one cannot be understood
// (a request is refused with 420, a response fails).
QelBool QelStunAttributeIsUnknownComprehensionRequired(QelUint16 type);

// Typed views of the parsed value; null when the type has no value of that kind.
const QelSocketAddress* QelStunAttributeGetAddress(const QelStunAttribute* attribute);
const QelStunErrorCode* QelStunAttributeGetErrorCode(const QelStunAttribute* attribute);
const QelVector_QelUint16* QelStunAttributeGetUnknownAttributes(const QelStunAttribute* attribute);
const QelBool* QelStunAttributeGetBool(const QelStunAttribute* attribute);
const QelUint8* QelStunAttributeGetUint8(const QelStunAttribute* attribute);
const QelUint16* QelStunAttributeGetUint16(const QelStunAttribute* attribute);
const QelUint* QelStunAttributeGetUint32(const QelStunAttribute* attribute);
const QelUint64* QelStunAttributeGetUint64(const QelStunAttribute* attribute);

// Messages.
// A new transaction ID from the secure random source. Fails for a method with
// bits of 0xC110 or a class with bits of 0xFEEF.
QelStunMessage* QelStunMessageConstruct(QelStunMessage* message, QelUint16 method, QelUint16 messageClass,
                                        QelAllocator* allocator);
// A success or error response sharing the request's transaction buffer.
QelStunMessage* QelStunMessageConstructResponse(QelStunMessage* response, QelUint16 messageClass,
                                                const QelStunMessage* request, QelAllocator* allocator);
// Parses a packet. Null for anything that is not a STUN message or a
// malformed non-request. A malformed request gives its error response with
// *sendErrorResponse set.
QelStunMessage* QelStunMessageConstructFromBuffer(QelStunMessage* message, const QelDataBuffer* packet,
                                                  QelBool requireCookie, QelBool* sendErrorResponse,
                                                  QelAllocator* allocator);
void QelStunMessageDestruct(QelStunMessage* message);
// The whole message into `out` (its content discarded).
QelBool QelStunMessageSerialize(const QelStunMessage* message, QelDataBuffer* out, QelAllocator* allocator);
QelBool QelStunMessageAddMessageIntegrity(QelStunMessage* message, const QelUint8* key, QelSizeT keyLength,
                                          QelAllocator* allocator);
// Checks the last MESSAGE-INTEGRITY over the packet the message was parsed from.
QelBool QelStunMessageCheckMessageIntegrity(const QelStunMessage* message, const QelDataBuffer* packet,
                                            const QelUint8* key, QelSizeT keyLength,
                                            QelBool allowErrorResponseWithoutIntegrity);
// Appends FINGERPRINT over everything before it: the last attribute to add.
QelBool QelStunMessageAddFingerprint(QelStunMessage* message, QelAllocator* allocator);
// Checks a FINGERPRINT over the packet the message was parsed from: true
// without one, false when it is not the last attribute or does not match.
QelBool QelStunMessageCheckFingerprint(const QelStunMessage* message, const QelDataBuffer* packet);
// Drops the last MESSAGE-INTEGRITY and what follows it, FINGERPRINT excepted.
void QelStunMessageRemoveAttributesAfterIntegrity(QelStunMessage* message);
const QelStunAttribute* QelStunMessageFindMessageIntegrity(const QelStunMessage* message);
QelBool QelStunMessageHasMagicCookie(const QelStunMessage* message);
// "request", "indication", "success response", "error response".
const char* QelStunMessageClassName(QelUint16 messageType);
// Four big-endian words as "%08lx" joined by "-"; returns the full length (35).
QelSizeT QelStunTransactionIdToString(const QelDataBuffer* transactionBuffer, char* text, QelSizeT size);

// Helpers: an address from 4 or 16 bytes (scope id 0), and rounding up.
QelBool QelStunSocketAddressFromBytes(QelSocketAddress* address, const QelUint8* bytes, QelSizeT length,
                                      QelUint16 port);
QelSizeT QelStunRoundUp(QelSizeT value, QelSizeT multiple);
