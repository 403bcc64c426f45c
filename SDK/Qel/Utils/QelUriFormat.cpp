// Writing a URI's parts back as text, raw or percent-encoded. Separators are
// always written raw.
#include "Utils/QelUri.h"

#include "Os/QelCStr.h"
#include "Utils/Private/QelUriParts.h"
#include "Utils/QelTextCursor.h"

#include <algorithm>

namespace {

bool HasColon(const QelString* host) { return QelStringFindChar(host, 0, ':') != QEL_STRING_NOT_FOUND; }

// Appends to a string, remembering the first failure; once one append has
// failed the others do nothing.
class Writer {
 public:
  Writer(QelString* out, bool encode) : out_(out), encode_(encode) {}

  bool ok() const { return ok_; }

  Writer& Raw(std::string_view text) {
    ok_ = ok_ && QelStringAppendCStrLen(out_, text.data(), text.size()) != nullptr;
    return *this;
  }

  Writer& Part(const QelString* part, bool keepColons = false) {
    ok_ = ok_ && (encode_ ? qel::uri::AppendEncoded(out_, part, keepColons) : QelStringAppend(out_, part) != nullptr);
    return *this;
  }

  // An IPv6 host goes in brackets, its colons unencoded.
  Writer& Host(const QelString* host) {
    if (!HasColon(host)) return Part(host);
    return Raw("[").Part(host, true).Raw("]");
  }

  Writer& Port(QelUint port) {
    ok_ = ok_ && QelStringAppendPrintf(out_, ":%u", port) != nullptr;
    return *this;
  }

  // separator name ["=" value], the "=" only for a value.
  Writer& Pair(std::string_view separator, const QelPair_QelString__QelString* pair) {
    Raw(separator).Part(&pair->first);
    return pair->second.length != 0 ? Raw("=").Part(&pair->second) : *this;
  }

  Writer& Authority(const QelUri* uri) {
    if (uri->user.length != 0) Part(&uri->user).Raw("@");
    Host(&uri->host);
    return uri->port != 0 ? Port(uri->port) : *this;
  }

  Writer& PathQueryFragment(const QelUri* uri, QelSizeT firstSegment) {
    const QelVector_QelUriPathSegment* segments = &uri->pathSegments;
    const QelUriPathSegment* first = segments->begin + std::min(firstSegment, QelUriGetPathSegmentCount(uri));
    if (uri->host.length != 0 && first != segments->end) Raw("/");
    for (const QelUriPathSegment* segment = first; segment != segments->end; ++segment) {
      if (segment != first) Raw("/");
      Part(&segment->name);
      for (const auto* pair = segment->parameters.begin; pair != segment->parameters.end; ++pair) Pair(";", pair);
    }
    const QelVector_QelPair_QelString__QelString* query = &uri->queryParameters;
    for (const auto* pair = query->begin; pair != query->end; ++pair) Pair(pair == query->begin ? "?" : "&", pair);
    if (uri->fragment.length != 0) Raw("#").Part(&uri->fragment);
    return *this;
  }

 private:
  QelString* out_;
  bool encode_;
  bool ok_ = true;
};

}  // namespace

QelBool QelUriFormat_(const QelUri* uri, QelString* out, QelBool encode) {
  QelStringClear(out);
  Writer writer(out, encode);
  if (uri->scheme.length != 0) writer.Part(&uri->scheme).Raw(":");
  if (uri->host.length != 0) writer.Raw("//");
  writer.Authority(uri);
  const QelVector_QelPair_QelString__QelString* parameters = &uri->parameters;
  for (const auto* pair = parameters->begin; pair != parameters->end; ++pair) writer.Pair(";", pair);
  return writer.PathQueryFragment(uri, 0).ok();
}

QelBool QelUriAppendPathQueryFragment(const QelUri* uri, QelSizeT firstSegment, QelString* out, QelBool encode) {
  return Writer(out, encode).PathQueryFragment(uri, firstSegment).ok();
}

QelSizeT QelUriAppendPath(const QelUri* uri, QelString* out, QelBool encode) {
  Writer writer(out, encode);
  const QelVector_QelUriPathSegment* segments = &uri->pathSegments;
  for (const QelUriPathSegment* segment = segments->begin; segment != segments->end; ++segment) {
    if (segment != segments->begin) writer.Raw("/");
    writer.Part(&segment->name);
  }
  return writer.ok() ? QelUriGetPathSegmentCount(uri) : 0;
}

QelString* QelUriToString(const QelUri* uri, QelString* out, QelBool useStoredText) {
  if (useStoredText) return QelStringAssign(out, &uri->text);
  return QelUriFormat_(uri, out, false) ? out : nullptr;
}

QelBool QelUriFormat(const QelUri* uri, QelString* out, QelBool useStoredText) {
  if (useStoredText) return QelStringAppend(out, &uri->text) != nullptr;
  return QelUriFormat_(uri, out, false);
}

const QelString* QelUriGetHostPort(QelUri* uri) {
  if (uri->hostPortValid == 0) {
    QelString text;
    QelStringConstructDefault(&text, uri->allocator);
    if (!Writer(&text, false).Host(&uri->host).Port(uri->port).ok()) {
      QelStringDestruct(&text);
      return nullptr;
    }
    QelStringSwap(&uri->hostPort, &text);
    QelStringDestruct(&text);
    uri->hostPortValid = 1;
  }
  return &uri->hostPort;
}

QelString* QelUriGetAuthority(const QelUri* uri, QelString* out) {
  QelStringClear(out);
  return Writer(out, false).Authority(uri).ok() ? out : nullptr;
}

QelSizeT QelUriPrintAuthority(const QelUri* uri, char* buffer, QelSizeT capacity) {
  QelTextCursor cursor{buffer, capacity, 0};
  if (uri->user.length != 0) QelTextCursorPrintf(&cursor, "%s@", QelStringCStr(&uri->user));
  if (HasColon(&uri->host)) {
    QelTextCursorPrintf(&cursor, "[%s]", QelStringCStr(&uri->host));
  } else {
    QelTextCursorPrintf(&cursor, "%s", QelStringCStr(&uri->host));
  }
  if (uri->port != 0) QelTextCursorPrintf(&cursor, ":%u", uri->port);
  return cursor.position;
}

QelSizeT QelUriPrint(const QelUri* uri, char* buffer, QelSizeT capacity) {
  const int length = QelSnprintf(buffer, capacity, "%s", QelStringCStr(&uri->text));
  return length > 0 ? static_cast<QelSizeT>(length) : 0;
}
