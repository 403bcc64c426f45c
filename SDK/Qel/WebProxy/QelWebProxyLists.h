// The two list grammars of proxy settings.
//
// A proxy list holds entries separated by any mix of blanks, tabs, line feeds
// and ";", each [<scheme>=][<scheme>://]<host>[:<port>], where a host is a run
// of letters, digits, "-" and "." or a bracketed IPv6 literal. A bypass list
// holds entries [<scheme>://]<host pattern>[:<port>][/...] with the same
// separators; "*" in a host pattern stands for any run of characters.
#pragma once

#include "Utils/QelUri.h"
#include "WebProxy/QelWebProxyAddress.h"

// Appends one entry per proxy to `proxies` (no user name or password): the
// host, or scheme "://" host when a scheme was given, and the port (0 when
// none). False when the list does not follow the grammar, a port is above
// 65535, or memory runs out; entries appended before that stay.
QelBool QelWebProxyListParse_(const char* list, QelSizeT length, QelVector_QelWebProxyAddress* proxies);

// Whether the first entry that matches the URI exists: its scheme absent or
// equal to the URI's ignoring case, its pattern matching the URI's host
// ignoring ASCII case ("?" is an ordinary character), and its port absent or
// equal to the URI's (0 when the URI names none). Entries that do not follow
// the grammar match nothing.
QelBool QelWebProxyBypassMatches_(const QelUri* uri, const char* list, QelSizeT length, QelAllocator* allocator);
