// Tenant tokens and create tokens.
#include "Api/Private/ZoketUserImpl.h"
#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"

#include <cstring>
#include <string_view>

namespace {

// A signed decimal number that fills the whole field and fits 64 bits.
bool ZoketUserTokenParseNumber(std::string_view text, QelInt64* number) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  QelUint64 magnitude = 0;
  const QelUint64 limit = negative ? QelUint64{1} << 63 : (QelUint64{1} << 63) - 1;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const QelUint64 digit = static_cast<QelUint64>(c - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  *number = negative ? static_cast<QelInt64>(0 - magnitude) : static_cast<QelInt64>(magnitude);
  return true;
}

}  // namespace

QelBool ZoketUserDecodeToken(const char* token, QelInt64* number, QelString* userId, QelAllocator* allocator) {
  if (token == nullptr || number == nullptr || userId == nullptr) return false;
  // Tokens often come without their padding; the decoder wants it, so it is
  // put back (a length of 1 past a whole group is no Base64 at all).
  const QelSizeT length = std::strlen(token);
  if (length % 4 == 1) return false;
  QelString padded;
  if (QelStringConstructCStr(&padded, token, allocator) == nullptr) return false;
  bool ok = true;
  for (QelSizeT pad = (4 - length % 4) % 4; ok && pad > 0; --pad) ok = QelStringAppendCStr(&padded, "=") != nullptr;
  QelString decoded;
  if (ok && QelStringConstructDefault(&decoded, allocator) != nullptr) {
    ok = QelBase64DecodeAppend(QelStringCStr(&padded), QelStringLength(&padded), &decoded);
    // The fields are read only within the decoded bytes, never up to a
    // terminator that the token itself does not carry.
    std::string_view rest(QelStringCStr(&decoded), ok ? QelStringLength(&decoded) : 0);
    std::string_view fields[3];
    QelSizeT count = 0;
    while (ok && count < 3) {
      const QelSizeT end = rest.find('\0');
      fields[count++] = rest.substr(0, end);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    QelInt64 value = 0;
    ok = ok && count == 3 && !fields[1].empty() && ZoketUserTokenParseNumber(fields[2], &value) &&
         QelStringAssignCStrLen(userId, fields[1].data(), fields[1].size()) != nullptr;
    if (ok) *number = value;
    QelStringDestruct(&decoded);
  } else {
    ok = false;
  }
  QelStringDestruct(&padded);
  return ok;
}

bool ZoketUserMakeCreateToken(QelString* token) {
  QelUint8 bytes[15];
  if (!QelRandomGetBytes(bytes, sizeof bytes)) return false;
  char text[QelBase64EncodedLength(sizeof bytes) + 1];
  QelBase64Encode(bytes, sizeof bytes, text, false);
  return QelStringAssignCStr(token, text) != nullptr;
}

bool ZoketUserTakeCreateToken(const char* given, QelAllocator* allocator, std::string* token) {
  if (given != nullptr && given[0] != '\0') {
    *token = given;
    return true;
  }
  QelString made;
  if (QelStringConstructCStr(&made, "", allocator) == nullptr) return false;
  const bool ok = ZoketUserMakeCreateToken(&made);
  if (ok) *token = QelStringCStr(&made);
  QelStringDestruct(&made);
  return ok;
}
