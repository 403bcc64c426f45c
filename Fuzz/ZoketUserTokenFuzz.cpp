// Tenant tokens come from the page and from the service: any text must decode
// or be refused without reading past what it decodes to. A token that
// decodes must be Base64 (padded or not) of at least three NUL-separated
// fields whose second is the user id and whose third is the whole signed
// decimal number returned.
#include "Api/ZoketUser.h"
#include "QelFuzzHeap.h"
#include "Utils/QelBase64.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* input = reinterpret_cast<const char*>(data);
  const std::string text(input, strnlen(input, size));
  QelString id;
  QelStringConstructCStr(&id, "unchanged", QelFuzzHeap());
  QelInt64 number = 7;
  const bool decoded = ZoketUserDecodeToken(text.c_str(), &number, &id, QelFuzzHeap());
  if (!decoded) {
    Check(std::strcmp(QelStringCStr(&id), "unchanged") == 0 && number == 7);
  } else {
    // The reference reading: pad, decode, split.
    std::string padded = text;
    while (padded.size() % 4 != 0) padded += '=';
    QelString bytes;
    QelStringConstructDefault(&bytes, QelFuzzHeap());
    Check(QelBase64DecodeAppend(padded.c_str(), padded.size(), &bytes));
    const std::string plain(QelStringCStr(&bytes), bytes.length);
    QelStringDestruct(&bytes);
    const std::size_t first = plain.find('\0');
    Check(first != std::string::npos);
    const std::size_t second = plain.find('\0', first + 1);
    Check(second != std::string::npos);
    const std::string user = plain.substr(first + 1, second - first - 1);
    const std::string digits = plain.substr(second + 1, plain.find('\0', second + 1) - second - 1);
    Check(!user.empty() && user == std::string(QelStringCStr(&id), id.length));
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    Check(errno == 0 && !digits.empty() && *end == '\0' && digits.find_first_of(" \t\n\v\f\r+") == std::string::npos);
    Check(value == number);
  }
  QelStringDestruct(&id);
  return 0;
}
