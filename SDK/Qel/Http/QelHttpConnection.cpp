// Connection records and the client's sending, connect and failure paths.
#include "Http/Private/QelHttpConnectionPrivate.h"
#include "Http/QelHttpEndpoint.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelDataBuffer.h"

#include <new>

namespace {

constexpr QelInt kStatusServiceUnavailable = 503;

// Hands a failed exchange back: 503 on the response, then the callback. The
// exchange is forgotten first, since its records are the caller's again.
void ReportFailure(QelHttpConnection* connection, QelHttpRequest* request, QelHttpResponse* response) {
  if (response != nullptr) QelHttpResponseSetStatusCode(response, kStatusServiceUnavailable);
  connection->callback(request, response, connection->owner, connection);
}

// Writes the request and passes it to the transport; on failure reports 503
// at once (with the connection lock held: it is recursive).
void SendRequest(QelHttpConnection* connection) {
  QelString text;
  QelStringConstructDefault(&text, connection->allocator);
  // Waiting for the answer before it can arrive: the network thread may read
  // it before the send returns here.
  connection->state = QEL_HTTPMESSAGE_STATE_RequestSent;
  const bool sent =
      QelHttpRequestFormat(connection->request, &text) &&
      QelTransportConnectionSend(connection->transportConnection, QelStringCStr(&text), QelStringLength(&text));
  QelStringDestruct(&text);
  if (sent) return;
  connection->state = QEL_HTTPMESSAGE_STATE_Idle;
  QelHttpRequest* request = connection->request;
  QelHttpResponse* response = connection->response;
  connection->request = nullptr;
  connection->response = nullptr;
  ReportFailure(connection, request, response);
}

// Everything of the current exchange but the received bytes.
void ForgetExchange(QelHttpConnection* connection) {
  // A server connection's records are its own; a client's belong to the caller.
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) {
    if (connection->request != nullptr) {
      QelHttpRequestDestruct(connection->request);
      QelAllocatorDeallocate(connection->allocator, connection->request, sizeof(QelHttpRequest));
    }
    if (connection->response != nullptr) {
      QelHttpResponseDestruct(connection->response);
      QelAllocatorDeallocate(connection->allocator, connection->response, sizeof(QelHttpResponse));
    }
  }
  connection->request = nullptr;
  connection->response = nullptr;
  connection->state = QEL_HTTPMESSAGE_STATE_Idle;
  connection->contentLength = 0;
  connection->bodyReceived = 0;
  connection->bodyStart = 0;
  connection->bodyUntilClose = false;
  connection->chunked = false;
  connection->chunkState = QEL_HTTPCHUNK_STATE_SizeLine;
  connection->chunkPosition = 0;
  connection->chunkSize = 0;
}

}  // namespace

QelHttpConnection* QelHttpConnectionConstruct_(QelHttpConnection* connection, QelHttpEndpoint* endpoint, QelInt role,
                                               QelInt transportState) {
  if (QelMutexConstruct(&connection->lock) == nullptr) return nullptr;
  connection->allocator = endpoint->allocator;
  connection->owner = endpoint->owner;
  connection->callback = endpoint->callback;
  connection->handle = nullptr;
  connection->role = role;
  connection->transportConnection = nullptr;
  connection->socket = endpoint->socket;
  QelStringConstructDefault(&connection->receiveBuffer, endpoint->allocator);
  connection->request = nullptr;
  connection->response = nullptr;
  connection->transportState = transportState;
  connection->endpoint = endpoint;
  new (&connection->callbackThread) std::atomic<QelThreadId>(0);
  connection->releaseDeferred = false;
  QelHttpConnectionReset_(connection);
  return connection;
}

void QelHttpConnectionDestruct_(QelHttpConnection* connection) {
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) QelHttpConnectionReset_(connection);
  QelStringDestruct(&connection->receiveBuffer);
  QelMutexDestruct(&connection->lock);
}

void QelHttpConnectionReset_(QelHttpConnection* connection) {
  ForgetExchange(connection);
  QelStringClear(&connection->receiveBuffer);
}

void QelHttpConnectionResetKeeping_(QelHttpConnection* connection, QelSizeT consumed) {
  ForgetExchange(connection);
  QelStringErase(&connection->receiveBuffer, 0, consumed);
}

QelBool QelHttpConnectionSetExchange_(QelHttpConnection* connection, QelHttpRequest* request,
                                      QelHttpResponse* response) {
  qel::MutexLock lock(&connection->lock);
  if (connection->request != nullptr || connection->response != nullptr) return false;
  switch (connection->transportState) {
    case QEL_HTTPTRANSPORT_STATE_Connected:
      connection->request = request;
      connection->response = response;
      SendRequest(connection);
      return true;
    case QEL_HTTPTRANSPORT_STATE_Connecting:
      connection->request = request;
      connection->response = response;
      return true;
    default: return false;
  }
}

void QelHttpConnectionConnected_(QelHttpConnection* connection, QelTransportConnection* transportConnection) {
  qel::MutexLock lock(&connection->lock);
  connection->transportConnection = transportConnection;
  connection->transportState = QEL_HTTPTRANSPORT_STATE_Connected;
  if (connection->request != nullptr && connection->response != nullptr) SendRequest(connection);
}

void QelHttpConnectionFailed_(QelHttpConnection* connection) {
  // Closed for new exchanges first: the owner, told of an answer that ran
  // until the close, may ask for the next one at once, from the callback or
  // from its own thread, and must be refused rather than sent into the close.
  QelInt oldTransportState;
  {
    qel::MutexLock lock(&connection->lock);
    oldTransportState = connection->transportState;
    connection->transportState = QEL_HTTPTRANSPORT_STATE_Closed;
  }
  // The end of an answer that runs until the close, delivered before the
  // exchange state is marked closing.
  QelHttpConnectionFinishAtClose_(connection);
  QelHttpRequest* request;
  QelHttpResponse* response;
  bool report;
  {
    qel::MutexLock lock(&connection->lock);
    const QelInt oldState = connection->state;
    connection->state = QEL_HTTPMESSAGE_STATE_Closing;
    request = connection->request;
    response = connection->response;
    if (response != nullptr) QelHttpResponseSetStatusCode(response, kStatusServiceUnavailable);
    connection->request = nullptr;
    connection->response = nullptr;
    // An exchange whose head is in, or was forgotten after a bad head, is
    // not reported: the caller's own timer gives up on it.
    report = oldState == QEL_HTTPMESSAGE_STATE_RequestSent || oldTransportState != QEL_HTTPTRANSPORT_STATE_Connected;
  }
  if (report) ReportFailure(connection, request, response);
}

QelBool QelHttpConnectionSendResponse(QelHttpConnection* connection) {
  QelDataBuffer text;
  QelDataBufferConstruct(&text, 0, connection->allocator);
  const bool sent = QelHttpResponseFormat(connection->response, &text) &&
                    QelTransportConnectionSend(connection->transportConnection, text.data, text.length);
  QelDataBufferDestruct(&text);
  return sent;
}
