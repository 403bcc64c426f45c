// The HTTP client: sends requests to servers over a stream transport (TCP, or
// TLS for "https") and reports each response through one callback.
#pragma once

#include "Http/QelHttpEndpoint.h"

struct QelHttpClient;

// Once per exchange, on the network thread (or on the caller's thread when a
// send on a connected connection fails at once). Status 503 set by the
// connection means the request could not be sent or the connection failed; a
// connect that fails before any request was handed over reports null records.
typedef void (*QelHttpClientResponseCallback)(QelHttpClient* client, QelHttpRequest* request, QelHttpResponse* response,
                                              QelHttpConnectionHandle handle, void* userData);

struct QelHttpClient {
  QelAllocator* allocator;
  void* userData;
  QelHttpEndpoint endpoint;
  QelHttpClientResponseCallback callback;
};

QelHttpClient* QelHttpClientConstruct(QelHttpClient* client, QelTransport* transport, const QelTransportAddress* local,
                                      QelHttpClientResponseCallback callback, void* userData, QelAllocator* allocator);
void QelHttpClientDestruct(QelHttpClient* client);
QelBool QelHttpClientOpenConnection(QelHttpClient* client, const char* host, QelInt port,
                                    QelHttpConnectionHandle* handle);
// False when either record is null; both stay the caller's.
QelBool QelHttpClientSendRequest(QelHttpClient* client, QelHttpConnectionHandle handle, QelHttpRequest* request,
                                 QelHttpResponse* response);
void QelHttpClientCloseConnection(QelHttpClient* client, QelHttpConnectionHandle handle);
