// STUN error codes and their standard reason phrases.
#include "Ice/QelStunMessage.h"

namespace {

struct Phrase {
  QelUint16 code;
  const char* text;
};

constexpr Phrase kPhrases[] = {
    {300, "Try Alternate"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {420, "Unknown Attribute"},
    {430, "Stale Credentials"},
    {431, "Integrity Check Failure"},
    {432, "Missing Username"},
    {433, "Use TLS"},
    {434, "Missing Realm"},
    {435, "Missing Nonce"},
    {436, "Unknown Username"},
    {437, "Allocation Mismatch"},
    {438, "Stale Nonce"},
    {440, "Address Family not Supported"},
    {441, "Wrong Credentials"},
    {442, "Unsupported Transport Protocol"},
    {443, "Peer Address Family Mismatch"},
    {446, "Connection Already Exists"},
    {447, "Connection Timeout or Failure"},
    {486, "Allocation Quota Reached"},
    {487, "Role Conflict"},
    {500, "Server Error"},
    {508, "Insufficient Capacity"},
    {600, "Global Failure"},
};

const char* FindPhrase(QelUint16 code) {
  for (const Phrase& phrase : kPhrases)
    if (phrase.code == code) return phrase.text;
  return nullptr;
}

}  // namespace

QelStunErrorCode* QelStunErrorCodeConstruct(QelStunErrorCode* error, QelUint16 code, const QelDataBuffer* reason) {
  if (code < 300 || code > 699) return nullptr;
  error->code = code;
  QelDataBufferConstructCopy(&error->reason, reason);
  return error;
}

void QelStunErrorCodeDestruct(QelStunErrorCode* error) { QelDataBufferDestruct(&error->reason); }

QelUint16 QelStunErrorCodeGetClassCode(QelUint16 code) {
  switch (code / 100) {
    case 3: return 300;
    case 4: return 400;
    case 6: return 600;
    default: return 500;
  }
}

const char* QelStunErrorCodeGetReasonPhrase(QelUint16 code) {
  const char* phrase = FindPhrase(code);
  return phrase != nullptr ? phrase : FindPhrase(QelStunErrorCodeGetClassCode(code));
}
