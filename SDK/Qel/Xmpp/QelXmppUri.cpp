#include "Xmpp/QelXmppUri.h"

namespace {

void XmppUriConstructFields(QelXmppUri* uri, QelAllocator* allocator) {
  uri->allocator = allocator;
  QelStringConstructDefault(&uri->user, allocator);
  QelStringConstructDefault(&uri->host, allocator);
  uri->port = 0;
  QelStringConstructDefault(&uri->resource, allocator);
}

void XmppUriDestructFields(QelXmppUri* uri) {
  QelStringDestruct(&uri->resource);
  QelStringDestruct(&uri->host);
  QelStringDestruct(&uri->user);
}

// Leading blanks skipped, reading stops at the first non-digit; no digits
// read as 0. Values beyond a port's range are not ports either.
QelInt XmppUriReadPort(const char* text, const char* end) {
  while (text != end && *text == ' ') ++text;
  QelInt value = 0;
  for (; text != end && *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 65535) return 0;
  }
  return value;
}

}  // namespace

QelBool QelXmppUriParse(QelXmppUri* uri) {
  if (!QelStringEqualCStr(&uri->uri.scheme, "xmpp") || QelUriGetPathSegmentCount(&uri->uri) == 0) return false;
  const QelString* first = QelUriGetPathSegment(&uri->uri, 0);
  const char* text = QelStringCStr(first);
  const char* end = text + QelStringLength(first);
  const QelSizeT at = QelStringFindChar(first, 0, '@');
  if (at != QEL_STRING_NOT_FOUND) {
    if (QelStringAssignCStrLen(&uri->user, text, at) == nullptr) return false;
    text += at + 1;
  }
  const char* colon = text;
  while (colon != end && *colon != ':') ++colon;
  if (QelStringAssignRange(&uri->host, text, colon) == nullptr) return false;
  uri->port = colon != end ? XmppUriReadPort(colon + 1, end) : QEL_XMPP_URI_DEFAULT_PORT;
  QelStringClear(&uri->resource);
  return QelUriAppendPathQueryFragment(&uri->uri, 1, &uri->resource, false);
}

QelXmppUri* QelXmppUriConstructFromText(QelXmppUri* uri, const char* text, QelAllocator* allocator) {
  if (QelUriConstructCStr(&uri->uri, text, allocator) == nullptr) return nullptr;
  XmppUriConstructFields(uri, allocator);
  if (!QelXmppUriParse(uri)) {
    QelXmppUriDestruct(uri);
    return nullptr;
  }
  return uri;
}

QelXmppUri* QelXmppUriConstruct(QelXmppUri* uri, const char* user, const char* host, QelInt port,
                                QelAllocator* allocator) {
  QelString text;
  if (QelStringConstructCStr(&text, "xmpp:", allocator) == nullptr) return nullptr;
  bool ok = true;
  if (user != nullptr && *user != '\0') ok = QelStringAppendPrintf(&text, "%s@", user) != nullptr;
  ok = ok && QelStringAppendCStr(&text, host != nullptr ? host : "") != nullptr;
  if (ok && port != 0) ok = QelStringAppendPrintf(&text, ":%d", port) != nullptr;
  ok = ok && QelUriConstructCStr(&uri->uri, QelStringCStr(&text), allocator) != nullptr;
  QelStringDestruct(&text);
  if (!ok) return nullptr;
  XmppUriConstructFields(uri, allocator);
  if (QelStringAssignCStr(&uri->user, user != nullptr ? user : "") == nullptr ||
      QelStringAssignCStr(&uri->host, host != nullptr ? host : "") == nullptr) {
    QelXmppUriDestruct(uri);
    return nullptr;
  }
  uri->port = port;
  return uri;
}

QelBool QelXmppUriFormat(const QelXmppUri* uri, QelString* out) { return QelUriFormat(&uri->uri, out, false); }

QelXmppUri* QelXmppUriConstructCopy(QelXmppUri* uri, const QelXmppUri* source) {
  if (QelUriConstructCopy(&uri->uri, &source->uri) == nullptr) return nullptr;
  XmppUriConstructFields(uri, source->allocator);
  if (QelXmppUriAssign(uri, source) == nullptr) {
    QelXmppUriDestruct(uri);
    return nullptr;
  }
  return uri;
}

QelXmppUri* QelXmppUriAssign(QelXmppUri* uri, const QelXmppUri* source) {
  if (uri == source) return uri;
  if (QelUriAssign(&uri->uri, &source->uri) == nullptr || QelStringAssign(&uri->user, &source->user) == nullptr ||
      QelStringAssign(&uri->host, &source->host) == nullptr ||
      QelStringAssign(&uri->resource, &source->resource) == nullptr) {
    return nullptr;
  }
  uri->port = source->port;
  return uri;
}

void QelXmppUriDestruct(QelXmppUri* uri) {
  XmppUriDestructFields(uri);
  QelUriDestruct(&uri->uri);
}
