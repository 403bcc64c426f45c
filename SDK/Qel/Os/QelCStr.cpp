#include "Os/QelCStr.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr unsigned char FoldToLower(unsigned char c) { return IsAsciiUpper(c) ? c + ('a' - 'A') : c; }

// The host process may switch LC_NUMERIC; numbers in our texts always use the
// C notation. The locale object is made once, safely across threads. glibc
// answers "C" with its static object, so this cannot fail in practice; the
// fallback keeps parsing working if it ever does.
locale_t NumericCLocale() {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return cLocale;
}

// Runs one run-time parser so that a range error shows only in the flag and
// the thread's error number is zero afterwards.
template <class Parse>
auto ParseWithRangeFlag(QelBool* outOfRange, Parse parse) {
  errno = 0;
  auto value = parse();
  if (outOfRange != nullptr) {
    *outOfRange = errno == ERANGE;
  }
  errno = 0;
  return value;
}

}  // namespace

int QelSnprintf(char* buffer, QelSizeT size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = QelVsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

// glibc's formatter already has C99 semantics and knows the z modifier. It
// consumes a copy so that the caller may format the same list again, as the
// string code does when it measures first.
int QelVsnprintf(char* buffer, QelSizeT size, const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  int result = std::vsnprintf(buffer, size, format, copy);
  va_end(copy);
  return result;
}

int QelCStrCompareNoCase(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (true) {
    unsigned char l = FoldToLower(*left++);
    unsigned char r = FoldToLower(*right++);
    if (l != r || l == '\0') {
      return static_cast<int>(l) - static_cast<int>(r);
    }
  }
}

QelSizeT QelCStrCopyBounded(char* destination, const char* source, QelSizeT size) {
  QelSizeT length = std::strlen(source);
  if (size > 0) {
    QelSizeT copied = length < size ? length : size - 1;
    std::memcpy(destination, source, copied);
    destination[copied] = '\0';
  }
  return length;
}

QelSizeT QelCStrAppendBounded(char* destination, const char* source, QelSizeT size) {
  QelSizeT used = strnlen(destination, size);
  if (used == size) {
    return size + std::strlen(source);
  }
  return used + QelCStrCopyBounded(destination + used, source, size - used);
}

QelFloat32 QelCStrToFloat32(const char* text, char** end, QelBool* outOfRange) {
  return ParseWithRangeFlag(outOfRange, [&] {
    locale_t c = NumericCLocale();
    return c != static_cast<locale_t>(0) ? strtof_l(text, end, c) : std::strtof(text, end);
  });
}

QelFloat64 QelCStrToFloat64(const char* text, char** end, QelBool* outOfRange) {
  return ParseWithRangeFlag(outOfRange, [&] {
    locale_t c = NumericCLocale();
    return c != static_cast<locale_t>(0) ? strtod_l(text, end, c) : std::strtod(text, end);
  });
}

char* QelCStrToUpper(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    *c = QelCharToUpper(*c);
  }
  return text;
}

char* QelCStrToLower(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    *c = QelCharToLower(*c);
  }
  return text;
}

char QelCharToUpper(char c) {
  auto byte = static_cast<unsigned char>(c);
  return IsAsciiLower(byte) ? static_cast<char>(byte - ('a' - 'A')) : c;
}

char QelCharToLower(char c) { return static_cast<char>(FoldToLower(static_cast<unsigned char>(c))); }

char* QelWCStrToAsciiCStr(char* destination, const char16_t* text, QelSizeT size) {
  if (size == 0) {
    return destination;
  }
  char* out = destination;
  for (QelSizeT examined = 0; examined < size - 1 && text[examined] != u'\0'; ++examined) {
    if (text[examined] < 0x80) {
      *out++ = static_cast<char>(text[examined]);
    }
  }
  *out = '\0';
  return destination;
}
