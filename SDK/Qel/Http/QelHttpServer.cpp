#include "Http/QelHttpServer.h"

#include "Http/Private/QelHttpHeadText.h"
#include "Http/Private/QelHttpLog.h"

QelHttpServer* QelHttpServerConstruct(QelHttpServer* server, QelTransport* transport, const QelTransportAddress* local,
                                      QelHttpServerRequestHandler handler, void* userData, QelAllocator* allocator) {
  server->allocator = allocator;
  server->userData = userData;
  server->handler = handler;
  return QelHttpEndpointConstruct(&server->endpoint, transport, local, allocator, server,
                                  QelHttpServerRequestReceived) != nullptr
             ? server
             : nullptr;
}

void QelHttpServerDestruct(QelHttpServer* server) { QelHttpEndpointDestruct(&server->endpoint); }

void QelHttpServerRequestReceived(QelHttpRequest* request, QelHttpResponse* response, void* owner,
                                  QelHttpConnection* connection) {
  auto* server = static_cast<QelHttpServer*>(owner);
  server->handler(server, request, response, server->userData);
  // HTTP/1.1's default persistence is not assumed: only an explicit request
  // keeps the connection.
  const char* persistence = QelHttpRequestGetHeader(request, "connection");
  const bool keepAlive = persistence != nullptr && qel::http::EqualIgnoringCase(persistence, "keep-alive");
  // A connection that ends says so, and is released after this exchange:
  // its transport sends what is queued before it closes, so that a client
  // reading to the end of the stream gets the whole answer and then the end.
  QelHttpResponseAddHeader(response, "Connection", keepAlive ? "Keep-Alive" : "close");
  QelHttpConnectionSendResponse(connection);
  if (!keepAlive) {
    connection->state = QEL_HTTPMESSAGE_STATE_Closing;
    QEL_HTTP_LOG(QEL_LOGLEVEL_Info, ServerCategory, "QelHttpServerConnectionClosed");
  }
}
