// The record of an xmpp URI (xmpp:[user@]host[:port][/resource]), through
// which the signalling stack names its listeners and its own address. The
// URI parser sees such a text as the scheme "xmpp" with the path segments
// "user@host:port" and the resource's segments; this record reads them.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"

// The port a client reaches when the URI names none.
constexpr QelInt QEL_XMPP_URI_DEFAULT_PORT = 5222;

struct QelXmppUri {
  QelAllocator* allocator;
  QelUri uri;
  QelString user;  // empty when absent
  QelString host;
  QelInt port;         // 0: none given
  QelString resource;  // the path after the first segment, empty when absent
};

// Builds "xmpp:" [user "@"] host [":" port] (the port when not 0) and parses
// it into the record's uri; the resource stays empty. Null on failure.
QelXmppUri* QelXmppUriConstruct(QelXmppUri* uri, const char* user, const char* host, QelInt port,
                                QelAllocator* allocator);
// Parses the text and reads its parts; null, with everything undone, when the
// text is no xmpp URI.
QelXmppUri* QelXmppUriConstructFromText(QelXmppUri* uri, const char* text, QelAllocator* allocator);
// Reads user, host, port (5222 when none is written) and resource from the
// parsed uri. False for another scheme or a URI without a first segment.
QelBool QelXmppUriParse(QelXmppUri* uri);
// The record's uri written back as text into out.
QelBool QelXmppUriFormat(const QelXmppUri* uri, QelString* out);
QelXmppUri* QelXmppUriAssign(QelXmppUri* uri, const QelXmppUri* source);
QelXmppUri* QelXmppUriConstructCopy(QelXmppUri* uri, const QelXmppUri* source);
void QelXmppUriDestruct(QelXmppUri* uri);
