// The HTTP server: listens on a local address and hands each received request,
// with a response to fill, to one handler on the network thread. Only a
// request that asks for keep-alive keeps its connection open.
#pragma once

#include "Http/QelHttpEndpoint.h"

struct QelHttpServer;

// Fills the response: status, content type and body, extra headers. The
// records are freed by the connection after the exchange.
typedef void (*QelHttpServerRequestHandler)(QelHttpServer* server, QelHttpRequest* request, QelHttpResponse* response,
                                            void* userData);

struct QelHttpServer {
  QelAllocator* allocator;
  void* userData;
  QelHttpEndpoint endpoint;
  QelHttpServerRequestHandler handler;
};

QelHttpServer* QelHttpServerConstruct(QelHttpServer* server, QelTransport* transport, const QelTransportAddress* local,
                                      QelHttpServerRequestHandler handler, void* userData, QelAllocator* allocator);
void QelHttpServerDestruct(QelHttpServer* server);
// The endpoint's callback for every complete request: handler, then answer.
void QelHttpServerRequestReceived(QelHttpRequest* request, QelHttpResponse* response, void* owner,
                                  QelHttpConnection* connection);
