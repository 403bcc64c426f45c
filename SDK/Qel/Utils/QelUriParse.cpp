// Splitting a URI text into its parts. The text is never copied: every part
// is a view of it until the parts are decoded into the URI.
#include "Utils/QelUri.h"

#include "Utils/Private/QelUriParts.h"
#include "Utils/Private/QelUtilsNumbers.h"

#include <string_view>

namespace {

// Cuts a piece at the first occurrence of a separator: the piece keeps what
// stands before it, and what follows it is returned (empty when the
// separator does not occur).
std::string_view Cut(std::string_view* piece, std::string_view separator) {
  const std::size_t at = piece->find(separator);
  if (at == std::string_view::npos) return {};
  const std::string_view after = piece->substr(at + separator.size());
  *piece = piece->substr(0, at);
  return after;
}

// Cuts the port text off a host. A host in brackets is an IPv6 address: the
// host is what the brackets enclose and the port follows "]:"; an unclosed
// bracket runs to the end.
std::string_view CutPort(std::string_view* host) {
  if (host->empty() || host->front() != '[') return Cut(host, ":");
  const std::size_t close = host->find(']');
  if (close == std::string_view::npos) {
    host->remove_prefix(1);
    return {};
  }
  const std::string_view after = host->substr(close + 1);
  *host = host->substr(1, close - 1);
  return after.empty() || after.front() != ':' ? std::string_view() : after.substr(1);
}

}  // namespace

QelUri* QelUriConstructCStr(QelUri* uri, const char* text, QelAllocator* allocator) {
  qel::uri::Parts parts{};
  std::string_view remaining = text;
  parts.fragment = Cut(&remaining, "#");
  parts.query = Cut(&remaining, "?");
  std::string_view rest = Cut(&remaining, "://");
  std::string_view portText;
  if (!rest.empty()) {
    parts.path = Cut(&rest, "/");
    parts.parameters = Cut(&rest, ";");
    const std::string_view hostPart = Cut(&rest, "@");
    if (hostPart.empty()) {
      parts.host = rest;  // "user@" with nothing behind names a host
    } else {
      parts.user = rest;
      parts.host = hostPart;
    }
    portText = CutPort(&parts.host);
    Cut(&parts.user, ":");  // the password is dropped here
  } else {
    parts.path = Cut(&remaining, ":");  // "mailto:someone"; a text without ":" is all scheme
  }
  parts.scheme = remaining;
  QelSizeT consumed;
  parts.port = QelReadDecimalUint_(portText.data(), portText.size(), &consumed);
  return qel::uri::ConstructFromParts(uri, parts, allocator);
}
