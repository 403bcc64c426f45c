#include "Http/QelHttpClient.h"

namespace {

// The handle is read under the endpoint's lock: a close on another thread
// may be taking the record out of the list, and the owner then gets none.
void ExchangeFinished(QelHttpRequest* request, QelHttpResponse* response, void* owner, QelHttpConnection* connection) {
  auto* client = static_cast<QelHttpClient*>(owner);
  QelHttpConnectionHandle handle = nullptr;
  {
    qel::MutexLock lock(&connection->endpoint->lock);
    handle = connection->handle;
  }
  client->callback(client, request, response, handle, client->userData);
}

}  // namespace

QelHttpClient* QelHttpClientConstruct(QelHttpClient* client, QelTransport* transport, const QelTransportAddress* local,
                                      QelHttpClientResponseCallback callback, void* userData, QelAllocator* allocator) {
  client->allocator = allocator;
  client->userData = userData;
  client->callback = callback;
  return QelHttpEndpointConstruct(&client->endpoint, transport, local, allocator, client, ExchangeFinished) != nullptr
             ? client
             : nullptr;
}

void QelHttpClientDestruct(QelHttpClient* client) { QelHttpEndpointDestruct(&client->endpoint); }

QelBool QelHttpClientOpenConnection(QelHttpClient* client, const char* host, QelInt port,
                                    QelHttpConnectionHandle* handle) {
  return QelHttpEndpointOpenConnection(&client->endpoint, handle, host, port);
}

QelBool QelHttpClientSendRequest(QelHttpClient* client, QelHttpConnectionHandle handle, QelHttpRequest* request,
                                 QelHttpResponse* response) {
  if (request == nullptr || response == nullptr) return false;
  return QelHttpEndpointSendRequest(&client->endpoint, handle, request, response);
}

void QelHttpClientCloseConnection(QelHttpClient* client, QelHttpConnectionHandle handle) {
  QelHttpEndpointCloseConnection(&client->endpoint, handle);
}
