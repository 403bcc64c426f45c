// The look-up of a server's XMPP WebSocket endpoint through its host-meta
// document (XEP-0156): one GET over HTTPS, whose document names the endpoint
// in the first Link of the WebSocket connection method.
#pragma once

#include "Http/QelHttpClient.h"
#include "Http/QelHttpRequest.h"
#include "Http/QelHttpResponse.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"

#include <atomic>

// Once per look-up, on the network thread: the endpoint found, or null; then
// `lost` tells a server that could not be reached from a document that names
// no endpoint.
typedef void (*QelXmppHostMetaOutcome)(void* owner, const QelUri* endpoint, QelBool lost);

struct QelXmppHostMetaDiscovery {
  QelHttpClient client;
  QelUri uri;  // the document's address
  QelHttpRequest request;
  QelHttpResponse response;
  QelHttpConnectionHandle handle;
  QelBool exchanging;  // the records and the handle belong to a look-up
  // The look-up's outcome ran: a request that fails at once is reported
  // while it is being sent.
  std::atomic<bool> reported;
  QelXmppHostMetaOutcome outcome;
  void* owner;
  QelAllocator* allocator;
};

// The document of the server at `server` ("https://host[:port][/path]"; a
// URI without a path gets /.well-known/host-meta), fetched over `transport`
// from `local` (which carries the TLS settings). Null, nothing kept, on failure.
QelXmppHostMetaDiscovery* QelXmppHostMetaDiscoveryConstruct(QelXmppHostMetaDiscovery* discovery, const QelUri* server,
                                                            QelTransport* transport, const QelTransportAddress* local,
                                                            QelXmppHostMetaOutcome outcome, void* owner,
                                                            QelAllocator* allocator);
// No outcome runs once this returns.
void QelXmppHostMetaDiscoveryDestruct(QelXmppHostMetaDiscovery* discovery);
// Starts a look-up; false when the request cannot be sent (no outcome then;
// one that fails while it is sent is reported by its outcome).
// Not while another one runs.
QelBool QelXmppHostMetaDiscoveryStart(QelXmppHostMetaDiscovery* discovery);

// The href of the document's first Link whose rel is the WebSocket
// connection method; false when the text is no host-meta document or names none.
QelBool QelXmppHostMetaFindWebSocket(const char* text, QelSizeT length, QelString* href, QelAllocator* allocator);
