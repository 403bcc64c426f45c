// Address-part preparation on any code points: every operation must finish
// without fault on arbitrary units (negative ones and surrogates included),
// and on Unicode 7.0 text normalization must match ICU, be idempotent, agree
// with the quick check, and give the same result in place.
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelStringPrep.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Three little-endian bytes per code point.
constexpr std::size_t kBytesPerCodePoint = 3;

struct Wide {
  QelWideString s;
  explicit Wide(const std::u32string& text = {}) {
    if (QelWideStringConstructUtf32CStrLen(&s, reinterpret_cast<const QelInt*>(text.data()), text.size(),
                                           QelFuzzCheckedHeap()) == nullptr) {
      std::abort();
    }
  }
  ~Wide() { QelWideStringDestruct(&s); }
  std::u32string text() const {
    return s.length == 0 ? std::u32string() : std::u32string(reinterpret_cast<const char32_t*>(s.buffer), s.length);
  }
};

using Operation = QelBool (*)(QelWideString*, const QelWideString*);

std::u32string Applied(Operation operation, const std::u32string& text) {
  Wide in(text);
  Wide out;
  if (!operation(&out.s, &in.s)) std::abort();
  Wide inPlace(text);
  if (!operation(&inPlace.s, &inPlace.s) || inPlace.text() != out.text()) std::abort();
  return out.text();
}

bool InUnicode7(UChar32 c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  UVersionInfo age;
  u_charAge(c, age);
  return age[0] < 7 || (age[0] == 7 && age[1] == 0);
}

std::u32string IcuNormalized(const UNormalizer2* normalizer, const std::u32string& text) {
  std::u16string in;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      in += static_cast<char16_t>(U16_LEAD(c));
      in += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      in += static_cast<char16_t>(c);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(in.data()),
                                          static_cast<int32_t>(in.size()), nullptr, 0, &status);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                   reinterpret_cast<UChar*>(out.data()), length, &status);
  if (U_FAILURE(status)) std::abort();
  std::u32string result;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(out.data(), i, length, c);
    result += static_cast<char32_t>(c);
  }
  return result;
}

void RunEverything(const std::u32string& text) {
  Applied(QelStringPrepNodeMap, text);
  Applied(QelStringPrepResourceMap, text);
  Applied(QelStringPrepNormalize, text);
  Applied(QelStringPrepDecompose, text);
  Wide checked(text);
  QelStringPrepQuickCheck(&checked.s);
  QelStringPrepNodeCheck(&checked.s, QelStringPrepLocalpartForbidden);
  QelStringPrepResourceCheck(&checked.s, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any 32-bit units.
  std::u32string units(size / 4, U'\0');
  std::memcpy(units.data(), data, units.size() * 4);
  RunEverything(units);

  // Unicode 7.0 text against the oracle.
  std::u32string text;
  for (std::size_t i = 0; i + kBytesPerCodePoint <= size; i += kBytesPerCodePoint) {
    const UChar32 c = static_cast<UChar32>((data[i] | data[i + 1] << 8 | data[i + 2] << 16) % 0x110000);
    if (InUnicode7(c)) text += static_cast<char32_t>(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  static const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  static const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (nfc == nullptr || nfd == nullptr) std::abort();

  const std::u32string composed = Applied(QelStringPrepNormalize, text);
  if (composed != IcuNormalized(nfc, text)) std::abort();
  if (Applied(QelStringPrepNormalize, composed) != composed) std::abort();
  if (Applied(QelStringPrepDecompose, text) != IcuNormalized(nfd, text)) std::abort();
  Wide quick(text);
  const QelUint answer = QelStringPrepQuickCheck(&quick.s);
  if (answer == QEL_STRINGPREPQUICKCHECK_Yes && composed != text) std::abort();
  if (answer == QEL_STRINGPREPQUICKCHECK_No && composed == text) std::abort();
  RunEverything(text);
  return 0;
}
