#include "Xmpp/Private/QelXmppIqIds.h"

#include "Crypto/QelHmacSha1.h"
#include "Os/QelRandom.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr QelSizeT kIqIdsTagBytes = 8;

bool IqIdsIsServer(const QelXmppIqIds* ids, const QelString* party) {
  return party == nullptr || QelStringIsEmpty(party) ||
         (!QelStringIsEmpty(&ids->bare) && QelStringEqual(party, &ids->bare)) || QelStringEqual(party, &ids->domain);
}

// The tag's hexadecimal text (with a terminator) for the number and party.
bool IqIdsTag(const QelXmppIqIds* ids, const char* number, QelSizeT numberLength, const QelString* party,
              char hex[2 * kIqIdsTagBytes + 1]) {
  const bool server = IqIdsIsServer(ids, party);
  QelHmacSha1 hmac;
  QelHmacSha1Construct(&hmac, ids->key, sizeof ids->key);
  const char separator = '\0';
  QelUint8 mac[kIqIdsTagBytes];
  bool ok = QelHmacSha1Update(&hmac, number, numberLength) && QelHmacSha1Update(&hmac, &separator, 1) &&
            (server || QelHmacSha1Update(&hmac, QelStringCStr(party), QelStringLength(party))) &&
            QelHmacSha1Final(&hmac, mac, sizeof mac);
  QelHmacSha1Destruct(&hmac);
  for (QelSizeT i = 0; ok && i < sizeof mac; ++i) std::snprintf(hex + 2 * i, 3, "%02x", mac[i]);
  return ok;
}

}  // namespace

QelXmppIqIds* QelXmppIqIdsConstruct(QelXmppIqIds* ids, QelAllocator* allocator) {
  if (!QelRandomGetBytes(ids->key, sizeof ids->key)) return nullptr;
  QelStringConstructDefault(&ids->bare, allocator);
  QelStringConstructDefault(&ids->domain, allocator);
  return ids;
}

void QelXmppIqIdsDestruct(QelXmppIqIds* ids) {
  std::memset(ids->key, 0, sizeof ids->key);
  QelStringDestruct(&ids->domain);
  QelStringDestruct(&ids->bare);
}

QelBool QelXmppIqIdsSetAccount(QelXmppIqIds* ids, const char* bare, const char* domain) {
  return QelStringAssignCStr(&ids->bare, bare != nullptr ? bare : "") != nullptr &&
         QelStringAssignCStr(&ids->domain, domain != nullptr ? domain : "") != nullptr;
}

QelBool QelXmppIqIdsWrite(const QelXmppIqIds* ids, QelUint number, const QelString* to, QelString* id) {
  char decimal[16];
  const int length = std::snprintf(decimal, sizeof decimal, "%u", number);
  char tag[2 * kIqIdsTagBytes + 1];
  return IqIdsTag(ids, decimal, static_cast<QelSizeT>(length), to, tag) &&
         QelStringAssignCStr(id, decimal) != nullptr && QelStringAppendChar(id, '-') != nullptr &&
         QelStringAppendCStr(id, tag) != nullptr;
}

QelUint QelXmppIqIdsCheck(const QelXmppIqIds* ids, const QelString* id, const QelString* from) {
  if (id == nullptr) return 0;
  const char* text = QelStringCStr(id);
  const QelSizeT length = QelStringLength(id);
  QelSizeT digits = 0;
  unsigned long long number = 0;
  while (digits < length && digits < 11 && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + static_cast<unsigned long long>(text[digits] - '0');
    ++digits;
  }
  // One spelling per number: no leading zeros, nothing past 32 bits.
  if (digits == 0 || text[0] == '0' || number > 0xffffffffULL || length != digits + 1 + 2 * kIqIdsTagBytes ||
      text[digits] != '-') {
    return 0;
  }
  char tag[2 * kIqIdsTagBytes + 1];
  if (!IqIdsTag(ids, text, digits, from, tag)) return 0;
  // Compared in full, whatever differs first.
  unsigned char differs = 0;
  for (QelSizeT i = 0; i < 2 * kIqIdsTagBytes; ++i)
    differs |= static_cast<unsigned char>(tag[i] ^ text[digits + 1 + i]);
  return differs == 0 ? static_cast<QelUint>(number) : 0;
}
