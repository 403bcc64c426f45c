// SCIP endpoint names: "scip:" [user "@"] host [":" port] [";transport=" name].
// The parsed fields are kept beside the generic URI, which always matches
// them; the transport name is the address type a transport plug-in is
// registered under, through which a peer's URI becomes a transport address.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Utils/QelUri.h"

struct QelScipUri {
  QelAllocator* allocator;
  QelUri uri;
  QelString user;  // may be empty
  QelString host;
  QelUint port;         // 0: not given
  QelString transport;  // may be empty
};

// Null user and transport stand for empty ones. Null on failure, with
// whatever was built undone.
QelScipUri* QelScipUriConstruct(QelScipUri* uri, const char* user, const char* host, QelUint port,
                                const char* transport, QelAllocator* allocator);
// Null when the URI is not a SCIP URI (or memory runs out).
QelScipUri* QelScipUriConstructFromUri(QelScipUri* uri, const QelUri* source, QelAllocator* allocator);
QelScipUri* QelScipUriConstructCopy(QelScipUri* uri, const QelScipUri* source);
// Keeps the target's allocator; null when a step fails.
QelScipUri* QelScipUriAssign(QelScipUri* uri, const QelScipUri* source);
void QelScipUriDestruct(QelScipUri* uri);
const char* QelScipUriGetHost(const QelScipUri* uri);

// The transport registered under the URI's transport name goes to *transport
// (null when none is); the address is that transport's reading of
// "host:port". Null when no transport is registered or the address cannot be
// made.
QelTransportAddress* BuildAddressFromScipUri(QelTransportAddress* address, const QelScipUri* uri,
                                             QelTransport** transport, QelAllocator* allocator);
QelTransportAddress* BuildAddressFromUri(QelTransportAddress* address, const QelUri* uri, QelTransport** transport,
                                         QelAllocator* allocator);
