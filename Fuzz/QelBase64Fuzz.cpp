// Base64 arrives from peers: authentication challenges, pre-shared keys, data
// URIs. Any text must decode or be refused without writing beyond
// 3 * (length / 4) bytes, the C-text and the counted decoders must agree, and
// a decoded text must encode back to itself except for unused low bits of its
// last digit. Any bytes must survive encoding and decoding in both alphabets'
// encoders.
#include "QelFuzzHeap.h"
#include "Utils/QelBase64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Encode(const void* bytes, std::size_t count, bool urlSafe) {
  std::string text(QelBase64EncodedLength(count) + 1, '\0');
  text.resize(QelBase64Encode(bytes, count, text.data(), urlSafe));
  return text;
}

// Exactly the room the decoder may use, so that a write beyond it is caught.
bool Decode(const std::string& text, std::string* bytes) {
  std::vector<char> room(text.size() / 4 * 3);
  QelSizeT length = 0;
  if (!QelBase64Decode(text.c_str(), room.data(), &length)) return false;
  bytes->assign(room.data(), length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* input = reinterpret_cast<const char*>(data);
  const std::string text(input, strnlen(input, size));

  std::string decoded;
  const bool valid = Decode(text, &decoded);
  QelString appended;
  QelStringConstructCStr(&appended, "x", QelFuzzHeap());
  const bool counted = QelBase64DecodeAppend(input, size, &appended);
  if (text.size() == size) {
    Check(counted == valid);
    if (valid) Check(std::string(QelStringCStr(&appended) + 1, appended.length - 1) == decoded);
  } else {
    Check(!counted);  // a NUL inside the counted text is not a digit
  }
  if (!counted) Check(appended.length == 1 && QelStringCStr(&appended)[1] == '\0');
  QelStringDestruct(&appended);

  if (valid) {
    const std::string again = Encode(decoded.data(), decoded.size(), false);
    Check(again.size() == text.size());
    const std::size_t digits = text.find('=') == std::string::npos ? text.size() : text.find('=');
    Check(digits == 0 || again.compare(0, digits - 1, text, 0, digits - 1) == 0);
    Check(again.compare(digits, std::string::npos, text, digits, std::string::npos) == 0);
    std::string twice;
    Check(Decode(again, &twice) && twice == decoded);
  }

  const std::string standard = Encode(data, size, false);
  std::string roundTrip;
  Check(Decode(standard, &roundTrip) && roundTrip == std::string(input, size));
  std::string urlSafe = Encode(data, size, true);
  for (char& c : urlSafe) c = c == '-' ? '+' : c == '_' ? '/' : c;
  Check(urlSafe == standard);
  return 0;
}
