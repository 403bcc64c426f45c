// UTF-32 texts in and out of QelWideString for the address-preparation tests.
#pragma once

#include "Utils/QelWideString.h"

#include <cstdio>
#include <string>

namespace qel::test {

struct WideText {
  QelWideString s;
  bool constructed;

  WideText(QelAllocator* allocator, const std::u32string& text)
      : constructed(QelWideStringConstructUtf32CStrLen(&s, reinterpret_cast<const QelInt*>(text.data()), text.size(),
                                                       allocator) != nullptr) {}
  ~WideText() { QelWideStringDestruct(&s); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  std::u32string text() const { return Text(&s); }
  static std::u32string Text(const QelWideString* string) {
    if (string->length == 0) return {};
    return std::u32string(reinterpret_cast<const char32_t*>(string->buffer), string->length);
  }
};

// "U+0041 U+0301" for failure messages.
inline std::string Hex(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    char unit[16];
    std::snprintf(unit, sizeof unit, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

}  // namespace qel::test
