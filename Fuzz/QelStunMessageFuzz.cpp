// Every UDP packet and stream message that reaches a STUN endpoint is parsed
// by this codec. Any input must parse or be refused without reading past
// it; a malformed request must become a well-formed error response; a parsed
// message must come back equal from its serialized form; and a message signed
// after parsing must pass its own integrity check, which the original passes
// only under the key it was signed with.
#include "Ice/QelIce.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The short-term password of the RFC 5769 samples among the seeds.
constexpr char kKey[] = "VOkJxbRl1RmTxUk/WvJxBt";
const QelUint8* Key() { return reinterpret_cast<const QelUint8*>(kKey); }
constexpr QelSizeT kKeyLength = sizeof kKey - 1;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameAttributes(const QelStunMessage* a, const QelStunMessage* b) {
  if (QelVector_QelStunAttributeSize(&a->attributes) != QelVector_QelStunAttributeSize(&b->attributes)) return false;
  for (QelSizeT i = 0; i < QelVector_QelStunAttributeSize(&a->attributes); ++i) {
    const QelStunAttribute* x = a->attributes.begin + i;
    const QelStunAttribute* y = b->attributes.begin + i;
    if (x->type != y->type || !QelDataBufferEqual(&x->value, &y->value)) return false;
  }
  return true;
}

// Serializes the message and parses the bytes again into `again`.
bool RoundTrip(const QelStunMessage* message, QelDataBuffer* bytes, QelStunMessage* again) {
  if (!QelStunMessageSerialize(message, bytes, QelFuzzHeap())) return false;
  QelBool answer = false;
  Check(QelStunMessageConstructFromBuffer(again, bytes, true, &answer, QelFuzzHeap()) != nullptr);
  Check(!answer);
  return true;
}

void CheckErrorResponse(const QelStunMessage* response) {
  Check((response->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_ERROR_RESPONSE);
  Check(QelVector_QelStunAttributeSize(&response->attributes) == 1);
  const QelStunErrorCode* error = QelStunAttributeGetErrorCode(response->attributes.begin);
  Check(error != nullptr && (error->code == 400 || error->code == 500));
  QelDataBuffer bytes;
  QelDataBufferConstruct(&bytes, 0, QelFuzzHeap());
  QelStunMessage again;
  Check(RoundTrip(response, &bytes, &again));
  Check(SameAttributes(response, &again));
  QelStunMessageDestruct(&again);
  QelDataBufferDestruct(&bytes);
}

bool HasFingerprint(const QelStunMessage* message) {
  for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
    if (a->type == QEL_STUN_ATTRIBUTE_FINGERPRINT) return true;
  }
  return false;
}

void CheckParsed(QelStunMessage* message, const QelDataBuffer* packet) {
  const bool signedWithKey = QelStunMessageCheckMessageIntegrity(message, packet, Key(), kKeyLength, false);
  if (signedWithKey) Check(QelStunMessageFindMessageIntegrity(message) != nullptr);
  // Any input: the check reads only inside the packet, and passes without FINGERPRINT.
  const bool fingerprintHolds = QelStunMessageCheckFingerprint(message, packet);
  if (!HasFingerprint(message)) Check(fingerprintHolds);

  QelDataBuffer bytes;
  QelDataBufferConstruct(&bytes, 0, QelFuzzHeap());
  QelStunMessage again;
  if (RoundTrip(message, &bytes, &again)) {
    Check(SameAttributes(message, &again));
    QelStunMessageDestruct(&again);
  }

  QelStunMessageRemoveAttributesAfterIntegrity(message);
  if (QelStunMessageAddMessageIntegrity(message, Key(), kKeyLength, QelFuzzHeap())) {
    Check(RoundTrip(message, &bytes, &again));
    Check(QelStunMessageCheckMessageIntegrity(&again, &bytes, Key(), kKeyLength, false));
    Check(!QelStunMessageCheckMessageIntegrity(&again, &bytes, Key(), kKeyLength - 1, false));
    QelStunMessageDestruct(&again);
  }
  if (!HasFingerprint(message) && QelStunMessageAddFingerprint(message, QelFuzzHeap())) {
    Check(RoundTrip(message, &bytes, &again));
    Check(QelStunMessageCheckFingerprint(&again, &bytes));
    QelStunMessageDestruct(&again);
  }
  QelDataBufferDestruct(&bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelStunInitialize();
  Check(started);
  QelDataBuffer packet;
  Check(QelDataBufferConstruct(&packet, size, QelFuzzHeap()) != nullptr);
  if (size != 0) std::memcpy(packet.data, data, size);
  packet.length = static_cast<QelUint>(size);
  packet.bitPosition = packet.length * 8;

  QelStunMessage record;
  QelBool answer = false;
  QelStunMessage* message = QelStunMessageConstructFromBuffer(&record, &packet, true, &answer, QelFuzzHeap());
  if (message != nullptr) {
    if (answer)
      CheckErrorResponse(message);
    else
      CheckParsed(message, &packet);
    QelStunMessageDestruct(message);
  } else {
    Check(!answer);
  }
  QelDataBufferDestruct(&packet);
  return 0;
}
