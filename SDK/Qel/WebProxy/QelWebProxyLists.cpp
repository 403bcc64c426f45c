#include "WebProxy/QelWebProxyLists.h"

#include "Utils/QelStringMatch.h"

#include <string_view>

namespace {

constexpr QelUint kMaxPort = 65535;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ';'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.';
}

// Reads text from the front of `rest`.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}
  bool AtEnd() const { return rest_.empty(); }
  bool AtSeparatorOrEnd() const { return rest_.empty() || IsSeparator(rest_.front()); }
  void SkipSeparators() {
    while (!rest_.empty() && IsSeparator(rest_.front())) rest_.remove_prefix(1);
  }
  bool Take(std::string_view token) {
    if (rest_.substr(0, token.size()) != token) return false;
    rest_.remove_prefix(token.size());
    return true;
  }
  // A run of word characters, or a bracketed literal in which ":" counts as
  // a word character too; empty when the bracket is not closed.
  std::string_view Word() {
    const bool bracketed = !rest_.empty() && rest_.front() == '[';
    QelSizeT n = bracketed ? 1 : 0;
    while (n < rest_.size() && (IsWordChar(rest_[n]) || (bracketed && rest_[n] == ':'))) ++n;
    if (bracketed) {
      if (n == rest_.size() || rest_[n] != ']') return {};
      ++n;
    }
    const std::string_view word = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return word;
  }
  // A ":" and decimal digits, when the ":" is followed by a digit; false
  // leaves the reader where it was.
  bool Port(QelUint* port) {
    if (rest_.size() < 2 || rest_[0] != ':' || !IsDigit(rest_[1])) return false;
    QelSizeT n = 1;
    QelUint value = 0;
    for (; n < rest_.size() && IsDigit(rest_[n]); ++n) {
      value = value * 10 + static_cast<QelUint>(rest_[n] - '0');
      if (value > kMaxPort) value = kMaxPort + 1;  // stays out of range, never wraps
    }
    rest_.remove_prefix(n);
    *port = value;
    return true;
  }
  // Everything up to the next separator.
  std::string_view Entry() {
    QelSizeT n = 0;
    while (n < rest_.size() && !IsSeparator(rest_[n])) ++n;
    const std::string_view entry = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return entry;
  }

 private:
  std::string_view rest_;
};

bool AppendProxy(QelVector_QelWebProxyAddress* proxies, std::string_view scheme, std::string_view host, QelUint port) {
  QelAllocator* allocator = proxies->allocator;
  QelString address;
  if (QelStringConstructCStrLen(&address, scheme.data(), scheme.size(), allocator) == nullptr) return false;
  bool built = scheme.empty() || QelStringAppendCStrLen(&address, "://", 3) != nullptr;
  built = built && QelStringAppendCStrLen(&address, host.data(), host.size()) != nullptr;
  QelWebProxyAddress entry;
  built = built && QelWebProxyAddressConstruct(&entry, &address, static_cast<QelUint16>(port), nullptr, nullptr,
                                               allocator) != nullptr;
  QelStringDestruct(&address);
  if (!built) return false;
  built = QelVector_QelWebProxyAddressPushBack(proxies, &entry);
  QelWebProxyAddressDestruct(&entry);
  return built;
}

// One proxy entry: schemes given with "=" or "://" (the last one counts),
// then the host and an optional port.
bool ParseProxy(Reader* reader, QelVector_QelWebProxyAddress* proxies) {
  std::string_view scheme;
  std::string_view word = reader->Word();
  while (!word.empty() && (reader->Take("=") || reader->Take("://"))) {
    scheme = word;
    word = reader->Word();
  }
  if (word.empty()) return false;
  QelUint port = 0;
  if (reader->Port(&port) && port > kMaxPort) return false;
  if (!reader->AtSeparatorOrEnd()) return false;
  return AppendProxy(proxies, scheme, word, port);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (QelSizeT i = 0; i < a.size(); ++i) {
    if (!QelCharEqual(a[i], b[i], true)) return false;
  }
  return true;
}

std::string_view View(const QelString* text) { return {QelStringCStr(text), QelStringLength(text)}; }

// One bypass entry against the URI; false also when the entry is malformed.
bool BypassEntryMatches(std::string_view entry, const QelUri* uri, QelAllocator* allocator) {
  const QelSizeT schemeEnd = entry.find("://");
  if (schemeEnd != std::string_view::npos) {
    if (!EqualIgnoringCase(entry.substr(0, schemeEnd), View(&uri->scheme))) return false;
    entry.remove_prefix(schemeEnd + 3);
  }
  entry = entry.substr(0, entry.find('/'));
  std::string_view pattern = entry;
  std::string_view portText;
  if (entry.size() > 1 && entry.front() == '[') {
    const QelSizeT close = entry.find(']');
    if (close == std::string_view::npos) return false;
    pattern = entry.substr(1, close - 1);  // the URI keeps IPv6 hosts without brackets
    portText = entry.substr(close + 1);
  } else {
    const QelSizeT colon = entry.find(':');
    pattern = entry.substr(0, colon);
    portText = colon == std::string_view::npos ? std::string_view() : entry.substr(colon);
  }
  if (!portText.empty()) {
    Reader reader(portText);
    QelUint port = 0;
    if (!reader.Port(&port) || !reader.AtEnd() || port != uri->port) return false;
  }
  QelString patternText;
  if (QelStringConstructCStrLen(&patternText, pattern.data(), pattern.size(), allocator) == nullptr) return false;
  const bool matches =
      QelStringMatchPattern(&patternText, QEL_STRING_MATCH_IGNORE_CASE | QEL_STRING_MATCH_LITERAL_QUESTION, &uri->host);
  QelStringDestruct(&patternText);
  return matches;
}

}  // namespace

QelBool QelWebProxyListParse_(const char* list, QelSizeT length, QelVector_QelWebProxyAddress* proxies) {
  Reader reader({list, length});
  for (reader.SkipSeparators(); !reader.AtEnd(); reader.SkipSeparators()) {
    if (!ParseProxy(&reader, proxies)) return false;
  }
  return true;
}

QelBool QelWebProxyBypassMatches_(const QelUri* uri, const char* list, QelSizeT length, QelAllocator* allocator) {
  Reader reader({list, length});
  for (reader.SkipSeparators(); !reader.AtEnd(); reader.SkipSeparators()) {
    if (BypassEntryMatches(reader.Entry(), uri, allocator)) return true;
  }
  return false;
}
