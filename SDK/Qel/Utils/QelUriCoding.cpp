#include "Utils/QelUriCoding.h"

#include "Utils/Private/QelUriParts.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<bool, 256> kUnreserved = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
  }
  return table;
}();

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

namespace qel::uri {

bool AppendDecoded(QelString* out, std::string_view text) {
  // Runs without escapes are appended whole.
  while (!text.empty()) {
    const std::size_t special = std::min(text.find_first_of("%+"), text.size());
    if (QelStringAppendCStrLen(out, text.data(), special) == nullptr) return false;
    text.remove_prefix(special);
    if (text.empty()) break;
    char c = text[0];
    std::size_t used = 1;
    if (c == '+') {
      c = ' ';
    } else if (text.size() >= 3 && HexValue(text[1]) >= 0 && HexValue(text[2]) >= 0) {
      c = static_cast<char>(HexValue(text[1]) << 4 | HexValue(text[2]));
      used = 3;
    }
    if (QelStringAppendChar(out, c) == nullptr) return false;
    text.remove_prefix(used);
  }
  return true;
}

bool AppendEncoded(QelString* out, const QelString* string, bool keepColons) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char* text = QelStringCStr(string);
  for (QelSizeT i = 0; i < string->length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kUnreserved[byte] || (keepColons && byte == ':')) {
      if (QelStringAppendChar(out, text[i]) == nullptr) return false;
    } else {
      const char escape[3] = {'%', kDigits[byte >> 4], kDigits[byte & 15]};
      if (QelStringAppendCStrLen(out, escape, 3) == nullptr) return false;
    }
  }
  return true;
}

bool AppendPair(QelVector_QelPair_QelString__QelString* list, std::string_view name, std::string_view value) {
  // A pair of unset strings costs no allocation to copy in; it is filled in
  // place, and taken out again when that fails.
  QelPair_QelString__QelString unset;
  QelStringConstructDefault(&unset.first, list->allocator);
  QelStringConstructDefault(&unset.second, list->allocator);
  if (!QelVector_QelPair_QelString__QelStringPushBack(list, &unset)) return false;
  QelPair_QelString__QelString* pair = QelVector_QelPair_QelString__QelStringBack(list);
  if (AppendDecoded(&pair->first, name) && AppendDecoded(&pair->second, value)) return true;
  QelVector_QelPair_QelString__QelStringPopBack(list);
  return false;
}

bool AppendParameter(QelVector_QelPair_QelString__QelString* list, std::string_view piece) {
  const std::size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return AppendPair(list, piece, {});
  return AppendPair(list, piece.substr(0, equals), piece.substr(equals + 1));
}

bool AppendParameters(QelVector_QelPair_QelString__QelString* list, std::string_view text) {
  return ForEachPiece(text, kParameterDelimiters,
                      [list](std::string_view piece) { return AppendParameter(list, piece); });
}

const QelPair_QelString__QelString* FindPair(const QelVector_QelPair_QelString__QelString* list, const char* name) {
  for (const QelPair_QelString__QelString* pair = list->begin; pair != list->end; ++pair) {
    if (QelStringEqualCStr(&pair->first, name)) return pair;
  }
  return nullptr;
}

}  // namespace qel::uri

QelBool QelUriAppendEncoded_(QelString* out, const QelString* string) {
  return qel::uri::AppendEncoded(out, string, false);
}

QelBool QelUriAppendDecoded_(QelString* out, const char* text) { return qel::uri::AppendDecoded(out, text); }

QelString* QelUriStringConstructDecoded_(QelString* string, const char* text, QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  if (qel::uri::AppendDecoded(string, text)) return string;
  QelStringDestruct(string);
  return nullptr;
}

QelPair_QelString__QelString* QelUriPairConstructDecoded_(QelPair_QelString__QelString* pair, const char* name,
                                                          const char* value, QelAllocator* allocator) {
  if (QelUriStringConstructDecoded_(&pair->first, name, allocator) == nullptr) return nullptr;
  if (QelUriStringConstructDecoded_(&pair->second, value, allocator) != nullptr) return pair;
  QelStringDestruct(&pair->first);
  return nullptr;
}
