// Text from peers passes through the encoding converters: any bytes must be
// either rejected or converted, and well-formed text must survive a round
// trip through UTF-16 and code points unchanged.
#include "Os/QelUtf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The NUL-terminated converters see the input up to its first NUL byte.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

  QelSizeT units = 0;
  if (!QelUtf8ToUtf16(text.c_str(), nullptr, 0, &units)) return 0;
  std::vector<char16_t> wide(units + 1);
  if (!QelUtf8ToUtf16(text.c_str(), wide.data(), wide.size(), &units)) std::abort();

  QelSizeT bytes = 0;
  if (!QelUtf16ToUtf8(wide.data(), nullptr, 0, &bytes)) std::abort();
  std::vector<char> back(bytes + 1);
  if (!QelUtf16ToUtf8(wide.data(), back.data(), back.size(), &bytes)) std::abort();
  if (std::strcmp(back.data(), text.c_str()) != 0) std::abort();

  QelSizeT points = 0;
  std::vector<QelInt> codes(text.size() + 1);
  if (!QelUtf8LenToUtf32(text.data(), text.size(), codes.data(), codes.size(), &points)) std::abort();
  codes.resize(points + 1);
  codes[points] = 0;
  QelSizeT wideAgain = 0;
  if (!QelUtf32ToUtf16(codes.data(), nullptr, 0, &wideAgain)) std::abort();
  return 0;
}
