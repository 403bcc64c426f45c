#include "Xmpp/Private/QelXmppHostMetaDiscovery.h"

#include "Os/QelLog.h"
#include "Xml/Bindings/QelHostMeta.h"
#include "Xmpp/Private/QelXmppLog.h"

namespace {

using Discovery = QelXmppHostMetaDiscovery;

constexpr QelInt kHostMetaDiscoveryHttpsPort = 443;
constexpr QelInt kHostMetaDiscoveryStatusOk = 200;
// What the HTTP connection sets when the server could not be reached.
constexpr QelInt kHostMetaDiscoveryStatusUnreachable = 503;

void HostMetaDiscoveryEndExchange(Discovery* d) {
  if (!d->exchanging) return;
  d->exchanging = false;
  if (d->handle != nullptr) QelHttpClientCloseConnection(&d->client, d->handle);
  d->handle = nullptr;
  QelHttpResponseDestruct(&d->response);
  QelHttpRequestDestruct(&d->request);
}

// The records are ours again when this runs; nothing reads them after the
// outcome, which may start the next look-up.
void HostMetaDiscoveryOnResponse(QelHttpClient*, QelHttpRequest*, QelHttpResponse* response, QelHttpConnectionHandle,
                                 void* data) {
  auto* d = static_cast<Discovery*>(data);
  d->reported.store(true);
  const QelInt status = response != nullptr ? QelHttpResponseGetStatusCode(response) : 0;
  const bool lost = response == nullptr || status == kHostMetaDiscoveryStatusUnreachable;
  QelString href;
  QelStringConstructDefault(&href, d->allocator);
  QelUri endpoint;
  bool found = false;
  if (status == kHostMetaDiscoveryStatusOk && QelHttpResponseGetBodySize(response) != 0 &&
      QelXmppHostMetaFindWebSocket(reinterpret_cast<const char*>(QelHttpResponseGetBody(response)),
                                   QelHttpResponseGetBodySize(response), &href, d->allocator)) {
    found = QelUriConstructCStr(&endpoint, QelStringCStr(&href), d->allocator) != nullptr;
  }
  if (!found) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "No XMPP WebSocket endpoint at %s (HTTP status %d)",
            QelUriGetCStr(&d->uri), static_cast<int>(status));
  }
  d->outcome(d->owner, found ? &endpoint : nullptr, !found && lost);
  if (found) QelUriDestruct(&endpoint);
  QelStringDestruct(&href);
}

}  // namespace

QelXmppHostMetaDiscovery* QelXmppHostMetaDiscoveryConstruct(QelXmppHostMetaDiscovery* d, const QelUri* server,
                                                            QelTransport* transport, const QelTransportAddress* local,
                                                            QelXmppHostMetaOutcome outcome, void* owner,
                                                            QelAllocator* allocator) {
  d->allocator = allocator;
  d->outcome = outcome;
  d->owner = owner;
  d->exchanging = false;
  d->handle = nullptr;
  d->reported.store(false);
  if (QelUriConstructCopy(&d->uri, server) == nullptr) return nullptr;
  const bool located =
      QelUriGetPathSegmentCount(&d->uri) != 0 ||
      (QelUriAppendPathSegment(&d->uri, ".well-known") != 0 && QelUriAppendPathSegment(&d->uri, "host-meta") != 0);
  if (!located ||
      QelHttpClientConstruct(&d->client, transport, local, HostMetaDiscoveryOnResponse, d, allocator) == nullptr) {
    QelUriDestruct(&d->uri);
    return nullptr;
  }
  return d;
}

void QelXmppHostMetaDiscoveryDestruct(QelXmppHostMetaDiscovery* d) {
  // The client's connections close first, so no response arrives while the
  // records go.
  QelHttpClientDestruct(&d->client);
  if (d->exchanging) {
    QelHttpResponseDestruct(&d->response);
    QelHttpRequestDestruct(&d->request);
  }
  QelUriDestruct(&d->uri);
}

QelBool QelXmppHostMetaDiscoveryStart(QelXmppHostMetaDiscovery* d) {
  HostMetaDiscoveryEndExchange(d);
  if (QelHttpRequestConstruct(&d->request, QelUriGetCStr(&d->uri), "GET", d->allocator) == nullptr) return false;
  if (QelHttpResponseConstruct(&d->response, d->allocator) == nullptr) {
    QelHttpRequestDestruct(&d->request);
    return false;
  }
  d->exchanging = true;
  d->reported.store(false);
  const QelInt port = d->uri.port != 0 ? static_cast<QelInt>(d->uri.port) : kHostMetaDiscoveryHttpsPort;
  if (QelHttpClientOpenConnection(&d->client, QelStringCStr(&d->uri.host), port, &d->handle) &&
      QelHttpClientSendRequest(&d->client, d->handle, &d->request, &d->response)) {
    return true;
  }
  if (d->reported.load()) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Could not request %s", QelUriGetCStr(&d->uri));
  return false;
}

QelBool QelXmppHostMetaFindWebSocket(const char* text, QelSizeT length, QelString* href, QelAllocator* allocator) {
  QelString document;
  if (QelStringConstructCStrLen(&document, text, length, allocator) == nullptr) return false;
  QelHostMetaXrdType* xrd = QelHostMetaXrdTypeConstructFromXmlString(QelStringCStr(&document), 0, allocator);
  QelStringDestruct(&document);
  if (xrd == nullptr) return false;
  const QelVector_QelHostMetaLinkType* links = QelHostMetaXrdTypeContentGetLink(QelHostMetaXrdTypeGetContent(xrd));
  bool found = false;
  for (const QelHostMetaLinkType* link = links != nullptr ? links->begin : nullptr;
       links != nullptr && link != links->end; ++link) {
    const QelHostMetaLinkTypeAttributes* attributes = QelHostMetaLinkTypeGetAttributes(link);
    const QelString* rel = QelHostMetaLinkTypeAttributesGetRel(attributes);
    if (rel == nullptr || !QelStringEqualCStr(rel, "urn:xmpp:alt-connections:websocket")) continue;
    const QelString* value = QelHostMetaLinkTypeAttributesGetHref(attributes);
    found = value != nullptr && !QelStringIsEmpty(value) && QelStringAssign(href, value) != nullptr;
    break;
  }
  QelHostMetaXrdTypeDelete(xrd);
  return found;
}
