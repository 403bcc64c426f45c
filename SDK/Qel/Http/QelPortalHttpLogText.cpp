#include "Http/Private/QelPortalHttpLogText.h"
#include "Http/Private/QelHttpHeadText.h"

namespace qel::http {

namespace {

constexpr std::string_view kMask = "******";
constexpr std::string_view kSecretWords[] = {"password", "pin", "token", "secret"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NamesSecret(std::string_view name) {
  for (std::string_view word : kSecretWords) {
    for (QelSizeT at = 0; at + word.size() <= name.size(); ++at) {
      if (EqualIgnoringCase(name.substr(at, word.size()), word)) return true;
    }
  }
  return false;
}

bool IsNameChar(char c) {
  const char lower = Lower(c);
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// The local name of an XML start tag at `at` ("<" already seen), or empty.
std::string_view StartTagLocalName(std::string_view text, QelSizeT at) {
  QelSizeT end = at + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  std::string_view name = text.substr(at + 1, end - at - 1);
  if (const QelSizeT colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

}  // namespace

// XML: the text of an element whose local name names a secret, up to the next
// "<". JSON: the string value of a key that names a secret.
bool MaskSecrets(std::string_view text, QelString* out) {
  QelStringClear(out);
  QelSizeT copied = 0;
  auto copyUpTo = [&](QelSizeT end) {
    const bool ok = end == copied || QelStringAppendCStrLen(out, text.data() + copied, end - copied) != nullptr;
    copied = end;
    return ok;
  };
  for (QelSizeT at = 0; at < text.size(); ++at) {
    QelSizeT valueStart = std::string_view::npos;
    QelSizeT valueEnd = std::string_view::npos;
    if (text[at] == '<' && NamesSecret(StartTagLocalName(text, at))) {
      const QelSizeT close = text.find('>', at);
      if (close == std::string_view::npos || text[close - 1] == '/') continue;
      valueStart = close + 1;
      valueEnd = text.find('<', valueStart);
    } else if (text[at] == '"') {
      const QelSizeT keyEnd = text.find('"', at + 1);
      if (keyEnd == std::string_view::npos) break;
      QelSizeT colon = keyEnd + 1;
      while (colon < text.size() && (text[colon] == ' ' || text[colon] == '\t')) ++colon;
      if (colon < text.size() && text[colon] == ':' && NamesSecret(text.substr(at + 1, keyEnd - at - 1))) {
        QelSizeT quote = colon + 1;
        while (quote < text.size() && (text[quote] == ' ' || text[quote] == '\t')) ++quote;
        if (quote < text.size() && text[quote] == '"') {
          valueStart = quote + 1;
          valueEnd = valueStart;
          while (valueEnd < text.size() && text[valueEnd] != '"') valueEnd += text[valueEnd] == '\\' ? 2 : 1;
        }
      }
      if (valueStart == std::string_view::npos) at = keyEnd;
    }
    if (valueStart == std::string_view::npos) continue;
    if (valueEnd == std::string_view::npos || valueEnd > text.size()) valueEnd = text.size();
    if (!copyUpTo(valueStart) || QelStringAppendCStrLen(out, kMask.data(), kMask.size()) == nullptr) return false;
    copied = valueEnd;
    at = valueEnd;  // the "<" of the closing tag, or the closing quote
  }
  return copyUpTo(text.size());
}

}  // namespace qel::http
